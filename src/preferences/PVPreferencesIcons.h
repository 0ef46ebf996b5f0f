#pragma once

// The dialog's own 24 x 24 pictures, drawn when they are first needed.

#include <wx/bitmap.h>

enum class PVPreferencesIcon { Connections, Account, Transfers, Sound, Interface, Play, Stop };

// A 24 x 24 bitmap with a mask.
wxBitmap DrawPreferencesIcon(PVPreferencesIcon icon);
