/*
 * Draws the file-type and tool pictures with plain device-context shapes on fixed pixel
 * coordinates. Both public functions go through Picture, which fills a bitmap with a key colour,
 * lets a callback draw on it and then makes the remaining key-coloured pixels transparent.
 * File-type pictures start from a shared shape (folder, page or drive) in many cases and lay
 * details over it, so later steps cover earlier ones. Pen and brush stay selected in the context
 * from one step to the next, which several pictures rely on.
 */
#include "PVBrowserPictures.h"

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "PVFileTypeSource.h"

namespace {

// The key colour for transparency: a pixel drawn in exactly this magenta becomes a hole, so no
// visible part of a picture may use it.
const wxColour kMaskColour(255, 0, 255);

// A bitmap of the given size whose mask-coloured pixels are transparent.
template <typename Draw>
wxBitmap Picture(int size, Draw draw) {
    // At 24 bits a pixel there is no alpha channel; transparency comes from the mask alone.
    wxBitmap bitmap(size, size, 24);
    {
        // The inner block ends the context's life and so releases the bitmap before the mask is
        // computed from it. A bitmap still selected into a context may not be readable on every
        // platform.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kMaskColour));
        dc.Clear();
        draw(dc);
    }
    // The bitmap takes ownership of the mask, so it is not deleted here.
    bitmap.SetMask(new wxMask(bitmap, kMaskColour));
    return bitmap;
}

// The tab covers rows 5 to 8 and the body starts at row 7, so the body must come second to hide
// the tab's lower edge. The body's fill is left selected.
void Folder(wxDC& dc, const wxColour& fill) {
    dc.SetPen(wxPen(wxColour(150, 110, 20)));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(2, 5, 9, 4);
    dc.DrawRectangle(2, 7, 20, 14);
}

void Page(wxDC& dc) {
    dc.SetPen(wxPen(wxColour(110, 110, 110)));
    dc.SetBrush(wxBrush(wxColour(250, 250, 250)));
    // The top right corner is cut from (15, 1) to (20, 6); the two lines below draw the folded
    // flap inside that cut.
    const wxPoint outline[] = {{4, 1}, {15, 1}, {20, 6}, {20, 22}, {4, 22}};
    dc.DrawPolygon(5, outline);
    dc.DrawLine(15, 1, 15, 6);
    dc.DrawLine(15, 6, 20, 6);
}

// Leaves its grey pen selected, and the CD-ROM picture outlines its disc with it. The brush is
// changed at the end, so a caller that fills further shapes has to set its own.
void Drive(wxDC& dc, const wxColour& fill) {
    dc.SetPen(wxPen(wxColour(70, 70, 70)));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRoundedRectangle(1, 7, 22, 11, 2);
    dc.SetBrush(wxBrush(wxColour(60, 200, 60)));
    dc.DrawRectangle(17, 13, 3, 2);
}

// Draws an arrow centred on column x. With x = 12 and up, the head runs from (8, 14) and (16, 14)
// to the tip at (12, 9), and the shaft fills columns 11 to 13 from row 14 down. Pointing down, the
// tip is at row 20, the base at row 15 and the shaft starts at row 10.
void Arrow(wxDC& dc, const wxColour& colour, bool up, int x) {
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    const int tip = up ? 9 : 20;
    const int base = up ? 14 : 15;
    const wxPoint head[] = {{x - 4, base}, {x + 4, base}, {x, tip}};
    dc.DrawPolygon(3, head);
    dc.DrawRectangle(x - 1, up ? 14 : 10, 3, 5);
}

void DrawBuiltIn(wxDC& dc, int index) {
    switch (index) {
        case ftWarning: {
            dc.SetPen(wxPen(wxColour(160, 120, 0)));
            dc.SetBrush(wxBrush(wxColour(255, 210, 0)));
            const wxPoint triangle[] = {{12, 2}, {22, 21}, {2, 21}};
            dc.DrawPolygon(3, triangle);
            // The exclamation mark, a bar from row 8 and a dot from row 17, has to follow the
            // triangle, whose fill would cover it.
            dc.SetBrush(*wxBLACK_BRUSH);
            dc.SetPen(*wxBLACK_PEN);
            dc.DrawRectangle(11, 8, 2, 7);
            dc.DrawRectangle(11, 17, 2, 2);
            break;
        }
        case ftDriveFixed:
            Drive(dc, wxColour(180, 180, 180));
            break;
        case ftDriveCDROM:
            Drive(dc, wxColour(200, 200, 200));
            dc.SetBrush(wxBrush(wxColour(220, 220, 255)));
            dc.DrawCircle(8, 12, 5);
            dc.DrawCircle(8, 12, 1);
            break;
        case ftDriveNetwork:
            Drive(dc, wxColour(90, 140, 220));
            dc.SetPen(wxPen(wxColour(40, 40, 40), 2));
            // The drive's body ends at row 17, so this stem starts right below it and leads down
            // to the cable line at row 22.
            dc.DrawLine(12, 18, 12, 22);
            dc.DrawLine(5, 22, 19, 22);
            break;
        case ftDriveRemovable:
            dc.SetPen(wxPen(wxColour(150, 80, 0)));
            dc.SetBrush(wxBrush(wxColour(255, 150, 30)));
            dc.DrawRectangle(3, 5, 18, 15);
            dc.DrawLine(3, 9, 21, 9);
            break;
        case ftFolder:
            Folder(dc, wxColour(250, 210, 80));
            break;
        case ftFolderUp:
            Folder(dc, wxColour(250, 210, 80));
            dc.SetPen(wxPen(wxColour(20, 150, 20), 2));
            // Without a transparent brush the arc would be filled as a pie slice over the folder.
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            // Arcs run counter-clockwise from the first point to the second around the third, so
            // this is the upper half of a circle of radius 4 about (12, 18). Its right end, at
            // column 16, is where the arrow stands.
            dc.DrawArc(16, 18, 8, 18, 12, 18);
            Arrow(dc, wxColour(20, 150, 20), true, 16);
            break;
        case ftFolderShared:
            Folder(dc, wxColour(250, 210, 80));
            Arrow(dc, wxColour(30, 80, 220), true, 12);
            break;
        case ftFolderBusiness:
            Folder(dc, wxColour(250, 210, 80));
            Arrow(dc, wxColour(20, 150, 20), false, 12);
            break;
        case ftFolderBusinessShared:
            Folder(dc, wxColour(250, 210, 80));
            // Centred on 8 and 16, the two heads span columns 4 to 12 and 12 to 20, so they meet
            // without hiding each other.
            Arrow(dc, wxColour(30, 80, 220), true, 8);
            Arrow(dc, wxColour(20, 150, 20), false, 16);
            break;
        case ftVideo:
            Page(dc);
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(wxBrush(wxColour(60, 60, 60)));
            dc.DrawCircle(12, 14, 5);
            dc.SetBrush(*wxWHITE_BRUSH);
            // The four holes sit 3 pixels above, below, left and right of the reel's centre (12,
            // 14).
            dc.DrawCircle(12, 11, 1);
            dc.DrawCircle(12, 17, 1);
            dc.DrawCircle(9, 14, 1);
            dc.DrawCircle(15, 14, 1);
            break;
        case ftAudio:
            Page(dc);
            dc.SetPen(wxPen(wxColour(30, 30, 120), 2));
            dc.DrawLine(14, 8, 14, 17);
            dc.DrawLine(14, 8, 18, 10);
            dc.SetBrush(wxBrush(wxColour(30, 30, 120)));
            dc.DrawEllipse(9, 15, 6, 4);
            break;
        case ftArchive:
            Page(dc);
            dc.SetPen(wxPen(wxColour(90, 90, 90)));
            // Zip teeth: y takes 3, 5 and so on to 19, with a left tooth on row y and a right one
            // on the row below. The slider is drawn after the loop to lie over the teeth.
            for (int y = 3; y < 20; y += 2) {
                dc.DrawLine(10, y, 12, y);
                dc.DrawLine(12, y + 1, 14, y + 1);
            }
            dc.SetBrush(wxBrush(wxColour(200, 160, 40)));
            dc.DrawRectangle(10, 15, 5, 4);
            break;
        case ftDiscImage:
            dc.SetPen(wxPen(wxColour(100, 100, 100)));
            dc.SetBrush(wxBrush(wxColour(205, 215, 235)));
            dc.DrawCircle(12, 12, 10);
            // Filling with the key colour punches the disc's centre hole, because Picture turns
            // these pixels transparent along with the background.
            dc.SetBrush(wxBrush(kMaskColour));
            dc.DrawCircle(12, 12, 2);
            break;
        case ftImage:
            Page(dc);
            // The transparent pen stays in force for the sky, the hill and the sun, so none of
            // them gets an outline.
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxColour(120, 190, 250)));
            dc.DrawRectangle(6, 8, 12, 10);
            dc.SetBrush(wxBrush(wxColour(40, 150, 40)));
            {
                const wxPoint hill[] = {{6, 18}, {11, 12}, {18, 18}};
                dc.DrawPolygon(3, hill);
            }
            dc.SetBrush(wxBrush(wxColour(255, 220, 0)));
            dc.DrawCircle(15, 11, 2);
            break;
        case ftText:
            Page(dc);
            dc.SetTextForeground(wxColour(200, 0, 0));
            // The font size is in points, so the letter's size in pixels can vary with the
            // display's resolution while the page stays the same.
            dc.SetFont(wxFont(wxFontInfo(10).Bold()));
            dc.DrawText("A", 8, 7);
            break;
        case ftProgram:
            Page(dc);
            dc.SetPen(wxPen(wxColour(70, 70, 70)));
            dc.SetBrush(wxBrush(wxColour(150, 150, 160)));
            dc.DrawCircle(10, 11, 4);
            dc.DrawCircle(15, 17, 3);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawCircle(10, 11, 1);
            break;
        case ftPDF:
            Page(dc);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(wxColour(200, 20, 20)));
            dc.DrawRectangle(5, 12, 15, 7);
            dc.SetTextForeground(*wxWHITE);
            dc.SetFont(wxFont(wxFontInfo(5).Bold()));
            dc.DrawText("PDF", 6, 12);
            break;
        default:
            // An index without a case of its own, ftAny among them, gets the bare page, so the
            // caller still receives a usable picture.
            Page(dc);
            break;
    }
}

// Pen and brush start in the same ink, which gives solid shapes; the outline pictures swap in a
// transparent brush first. There is no default case: a value added to the enum without a case here
// yields a fully transparent picture.
void DrawTool(wxDC& dc, PVToolPicture picture, const wxColour& ink) {
    dc.SetPen(wxPen(ink, 2));
    dc.SetBrush(wxBrush(ink));
    switch (picture) {
        case PVToolPicture::Back: {
            const wxPoint head[] = {{3, 10}, {10, 3}, {10, 17}};
            dc.DrawPolygon(3, head);
            dc.DrawRectangle(10, 8, 7, 4);
            break;
        }
        case PVToolPicture::Forward: {
            const wxPoint head[] = {{17, 10}, {10, 3}, {10, 17}};
            dc.DrawPolygon(3, head);
            dc.DrawRectangle(3, 8, 7, 4);
            break;
        }
        case PVToolPicture::Up: {
            const wxPoint head[] = {{10, 2}, {3, 9}, {17, 9}};
            dc.DrawPolygon(3, head);
            dc.DrawRectangle(8, 9, 4, 9);
            break;
        }
        case PVToolPicture::Home: {
            const wxPoint roof[] = {{10, 2}, {2, 10}, {18, 10}};
            dc.DrawPolygon(3, roof);
            dc.DrawRectangle(5, 10, 10, 8);
            break;
        }
        case PVToolPicture::Desktop:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(2, 3, 16, 11);
            dc.DrawLine(10, 14, 10, 17);
            dc.DrawLine(6, 17, 14, 17);
            break;
        case PVToolPicture::Documents:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(4, 2, 12, 16);
            dc.DrawLine(7, 7, 13, 7);
            dc.DrawLine(7, 11, 13, 11);
            break;
        case PVToolPicture::Choose:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(2, 6, 16, 11);
            dc.DrawLine(2, 4, 8, 4);
            dc.DrawCircle(10, 12, 1);
            break;
        case PVToolPicture::Refresh:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawArc(15, 10, 10, 15, 10, 10);
            dc.DrawArc(5, 10, 10, 5, 10, 10);
            break;
        case PVToolPicture::NewFolder:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(2, 6, 13, 11);
            dc.DrawLine(16, 1, 16, 7);
            dc.DrawLine(13, 4, 19, 4);
            break;
        case PVToolPicture::View:
            // y takes 3, 8 and 13, giving three list rows of a box and a line.
            for (int y = 3; y < 18; y += 5) {
                dc.DrawRectangle(2, y, 3, 3);
                dc.DrawLine(8, y + 1, 18, y + 1);
            }
            break;
    }
}

}  // namespace

wxBitmap DrawFileTypePicture(int index) {
    // The size must equal that of the image list the pictures go into, and the coordinates in
    // DrawBuiltIn assume it.
    return Picture(24, [index](wxDC& dc) { DrawBuiltIn(dc, index); });
}

wxBitmap DrawToolPicture(PVToolPicture picture, bool enabled) {
    // Enabled and disabled pictures have the same shapes and differ only in ink, blue or grey.
    const wxColour ink = enabled ? wxColour(40, 90, 170) : wxColour(170, 170, 170);
    // Capturing ink by reference is sound because Picture calls the function before it returns and
    // does not keep it.
    return Picture(20, [picture, &ink](wxDC& dc) { DrawTool(dc, picture, ink); });
}
