#include <wx/wx.h>

#include "pvbuildconfig.h"

// The application object. For now it opens the main window only.
class CPVTrovel : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Parcelvia Trovel", wxPoint(50, 50), wxSize(740, 540));
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(CPVTrovel);
