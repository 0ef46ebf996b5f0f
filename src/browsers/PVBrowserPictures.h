#pragma once

// The browsers' pictures, drawn at run time: the 24 x 24 file-type pictures
// of the image list and the 20 x 20 pictures of the panel's tool row.

#include <wx/bitmap.h>

// One of the built-in file-type pictures (PVFileTypeIcon), with a mask.
wxBitmap DrawFileTypePicture(int index);

// Pictures of the panel's tool row.
enum class PVToolPicture { Back, Forward, Up, Home, Desktop, Documents, Choose, Refresh, NewFolder, View };
wxBitmap DrawToolPicture(PVToolPicture picture, bool enabled);
