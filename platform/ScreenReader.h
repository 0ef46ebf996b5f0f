#pragma once

namespace pvplatform {

// The desktop's "screen reader enabled" setting (GNOME's
// org.gnome.desktop.a11y.applications screen-reader-enabled), read through
// GIO when it is present; false wherever it cannot be read.
bool DesktopScreenReaderEnabled();

}  // namespace pvplatform
