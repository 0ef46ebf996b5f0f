/*
 * Draws each picture with wxDC calls on a 24 x 24 bitmap whose background is one reserved colour,
 * then turns that colour into the mask. DrawPreferencesIcon prepares the bitmap and picks one
 * drawing function; those functions paint only the shape and rely on the cleared background.
 */
#include "PVPreferencesIcons.h"

#include <wx/dcmemory.h>

namespace {

// Pixels of exactly this colour become transparent, so no picture may paint with it.
const wxColour kTransparent(255, 0, 255);
const wxColour kInk(40, 60, 100);
const wxColour kBlue(50, 110, 200);
const wxColour kGreen(40, 150, 70);
const wxColour kOrange(230, 130, 30);
const wxColour kPaper(245, 245, 240);

void DrawConnections(wxDC& dc) {
    // The lines come first so that the circles cover their ends.
    dc.SetPen(wxPen(kInk, 2));
    dc.DrawLine(6, 17, 12, 7);
    dc.DrawLine(12, 7, 18, 17);
    dc.DrawLine(6, 17, 18, 17);
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(kBlue));
    dc.DrawCircle(12, 6, 4);
    dc.SetBrush(wxBrush(kGreen));
    dc.DrawCircle(5, 18, 4);
    dc.SetBrush(wxBrush(kOrange));
    dc.DrawCircle(19, 18, 4);
}

void DrawAccount(wxDC& dc) {
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(kBlue));
    // The box reaches down to y = 31, below the bitmap, but an arc from 0 to 180 degrees is its
    // upper half, y 13 to 22.
    dc.DrawEllipticArc(3, 13, 18, 18, 0, 180);
    dc.SetBrush(wxBrush(wxColour(240, 200, 160)));
    dc.DrawCircle(12, 8, 5);
}

void DrawTransfers(wxDC& dc) {
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(kGreen));
    const wxPoint up[] = {{7, 2}, {13, 9}, {9, 9}, {9, 21}, {5, 21}, {5, 9}, {1, 9}};
    dc.DrawPolygon(7, up);
    dc.SetBrush(wxBrush(kBlue));
    // The first arrow turned half round about (12, 12): its tip (7, 2) becomes (24 - 7, 24 - 2) =
    // (17, 22).
    const wxPoint down[] = {{17, 22}, {23, 15}, {19, 15}, {19, 3}, {15, 3}, {15, 15}, {11, 15}};
    dc.DrawPolygon(7, down);
}

void DrawSound(wxDC& dc) {
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(kInk));
    const wxPoint speaker[] = {{2, 9}, {7, 9}, {13, 3}, {13, 21}, {7, 15}, {2, 15}};
    dc.DrawPolygon(6, speaker);
    dc.SetPen(wxPen(kOrange, 2));
    // Without the transparent brush the arcs would be filled as pie slices.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawEllipticArc(10, 7, 8, 10, -60, 60);
    dc.DrawEllipticArc(9, 3, 13, 18, -60, 60);
}

void DrawInterface(wxDC& dc) {
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(2, 3, 20, 18);
    dc.SetBrush(wxBrush(kBlue));
    dc.DrawRectangle(2, 3, 20, 5);
    dc.SetBrush(wxBrush(kGreen));
    dc.DrawRectangle(5, 11, 6, 3);
    dc.SetBrush(wxBrush(kOrange));
    dc.DrawRectangle(5, 16, 12, 2);
}

void DrawPlay(wxDC& dc) {
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(kGreen));
    const wxPoint triangle[] = {{6, 3}, {20, 12}, {6, 21}};
    dc.DrawPolygon(3, triangle);
}

void DrawStop(wxDC& dc) {
    dc.SetPen(wxPen(kInk, 1));
    dc.SetBrush(wxBrush(wxColour(200, 50, 50)));
    dc.DrawRectangle(5, 5, 14, 14);
}

}  // namespace

wxBitmap DrawPreferencesIcon(PVPreferencesIcon icon) {
    wxBitmap bitmap(24, 24, 24);
    {
        // The inner block ends the memory DC, which deselects the bitmap before the mask is made
        // from it.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kTransparent));
        dc.Clear();
        switch (icon) {
            case PVPreferencesIcon::Connections:
                DrawConnections(dc);
                break;
            case PVPreferencesIcon::Account:
                DrawAccount(dc);
                break;
            case PVPreferencesIcon::Transfers:
                DrawTransfers(dc);
                break;
            case PVPreferencesIcon::Sound:
                DrawSound(dc);
                break;
            case PVPreferencesIcon::Interface:
                DrawInterface(dc);
                break;
            case PVPreferencesIcon::Play:
                DrawPlay(dc);
                break;
            case PVPreferencesIcon::Stop:
                DrawStop(dc);
                break;
        }
    }
    // The bitmap takes ownership of the mask.
    bitmap.SetMask(new wxMask(bitmap, kTransparent));
    return bitmap;
}
