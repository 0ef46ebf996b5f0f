// Test helper: exits with 1 when the desktop's screen-reader setting is on, else 0.

#include "ScreenReader.h"

int main() {
    return pvplatform::DesktopScreenReaderEnabled() ? 1 : 0;
}
