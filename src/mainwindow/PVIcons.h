#pragma once

// The program's own pictures, kept as raw pixel records and turned into
// bitmaps by GetBitmap. They are drawn by the program itself the first time
// they are asked for and stay in memory until it ends.

#include <wx/bitmap.h>

#include <cstdint>

struct PVEmbeddedImage {
    uint32_t width;
    uint32_t height;
    uint32_t bytes_per_pixel;         // 3 or 4
    const unsigned char* pixel_data;  // width × height × 3 bytes: red, green, blue
    const unsigned char* alpha_data;  // width × height bytes; with 4 bytes per pixel
};

// A bitmap over the record's pixels: with 4 bytes per pixel the alpha plane
// is its opacity, with 3 black is transparent. Any other depth throws.
wxBitmap GetBitmap(const PVEmbeddedImage* gimg);

namespace pvicons {

// The tool pictures, 46 × 38.
const PVEmbeddedImage* Connect();
const PVEmbeddedImage* Disconnect();
const PVEmbeddedImage* Start();
const PVEmbeddedImage* Stop();
const PVEmbeddedImage* Add();
const PVEmbeddedImage* Delete();
const PVEmbeddedImage* Preferences();
const PVEmbeddedImage* SpeedControl();
const PVEmbeddedImage* Feedback();
const PVEmbeddedImage* Upgrade();
// 16 × 16, three colours.
const PVEmbeddedImage* Bugreport();
// The frame's icon, 32 × 32.
const PVEmbeddedImage* FrameIcon();
// The URL row's buttons, 24 × 24.
const PVEmbeddedImage* AddLink();
const PVEmbeddedImage* AddSeveralLinks();
// The tool bar's background band, 1000 × 65.
const PVEmbeddedImage* ToolBarBand();

}  // namespace pvicons
