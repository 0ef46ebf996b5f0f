/*
 * Builds all the preference pages at once, keeps them in m_pages and lets the grid sizer hold one
 * of them at a time beside the list. CreateControls measures each page in that place, has long
 * check box labels broken when FitPreferencesWidth asks for it, and gives the grid the largest
 * size as its minimum so that switching pages does not resize the dialog. Selecting a row swaps
 * pages through DetachCurrentPage and AttachPage. On OK, Validate runs over the pages before
 * TransferDataFromWindow saves them and flushes the settings.
 */
#include "PVPreferencesDlg.h"

#include <wx/checkbox.h>
#include <wx/confbase.h>
#include <wx/display.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/textwrapper.h>

#include <algorithm>

#include "PVDebugLog.h"
#include "PVPreferencesHost.h"
#include "PVPreferencesPageAccount.h"
#include "PVPreferencesPageConnections.h"
#include "PVPreferencesPageInterface.h"
#include "PVPreferencesPageSound.h"
#include "PVPreferencesPageTransfer.h"
#include "PVPreferencesWidth.h"

namespace {

// The pages in display order; the image of each page has its index.
const PVPreferencesPageFactory kPageFactories[CPVPreferencesDlg::kPageCount] = {
    &CPVPreferencesPageConnections::Create, &CPVPreferencesPageAccount::Create,
    &CPVPreferencesPageTransfer::Create,    &CPVPreferencesPageSound::Create,
    &CPVPreferencesPageInterface::Create,
};

void ShowItems(CPVPreferencesPage* page, bool show) {
    page->ShowItems(show);
}

// Around the page list and the page beside it, and around the grid of both.
constexpr int kItemBorder = 5;
constexpr int kGridBorder = 10;

// A text broken into lines no wider than a width, as a window draws it.
class LineBreaker : public wxTextWrapper {
public:
    // The text gathers in m_text and is not cleared, so an object serves for one call;
    // WrapLongCheckBoxes makes a fresh one for each label.
    wxString Break(wxWindow* window, const wxString& text, int width) {
        Wrap(window, text, width);
        return m_text;
    }

protected:
    void OnOutputLine(const wxString& line) override { m_text += line; }
    void OnNewLine() override { m_text += '\n'; }

private:
    wxString m_text;
};

}  // namespace

wxBEGIN_EVENT_TABLE(CPVPreferencesDlg, wxDialog)
    EVT_LIST_ITEM_SELECTED(CPVPreferencesDlg::kPageListId, CPVPreferencesDlg::OnPageSelected)
        wxEND_EVENT_TABLE()

            CPVPreferencesDlg::CPVPreferencesDlg(wxWindow* parent, PVPreferencesHost& host)
    : wxDialog(parent, wxID_ANY, _("User preferences"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_host(host) {
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_host.Services().dialogs.Add();
    CreateControls();
    Centre(wxBOTH);
}

CPVPreferencesDlg::~CPVPreferencesDlg() {
    m_host.Services().dialogs.Remove();
    // The grid sizer would free the page's sizer a second time.
    DetachCurrentPage();
    // The controls are children of the dialog and are destroyed later, by the base class, so the
    // pages go while their controls still exist.
    for (auto& page : m_pages) {
        page.reset();
    }
}

void CPVPreferencesDlg::CreateControls() {
    auto* topsizer = new wxBoxSizer(wxVERTICAL);
    m_gridsizer = new wxFlexGridSizer(1, 2, 0, 0);
    m_gridsizer->AddGrowableCol(1);
    m_gridsizer->AddGrowableRow(0);

    m_pagelist = new wxListCtrl(this, kPageListId, wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxSUNKEN_BORDER,
                                wxDefaultValidator, "listCtrl");
    m_pagelist->InsertColumn(0, wxEmptyString, wxLIST_FORMAT_LEFT, m_pagelist->GetSize().GetWidth() - 5);
    m_gridsizer->Add(m_pagelist, 0, wxEXPAND | wxALL, kItemBorder);

    topsizer->Add(m_gridsizer, 1, wxEXPAND | wxALL, kGridBorder);
    wxSizer* buttons = CreateStdDialogButtonSizer(wxOK | wxCANCEL);
    wxASSERT_MSG(buttons != nullptr, "buttonSizer");
    if (buttons != nullptr) {
        topsizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    }
    SetSizer(topsizer);
    topsizer->SetSizeHints(this);

    auto* images = new wxImageList(24, 24, true);
    for (int i = 0; i < kPageCount; ++i) {
        m_pages[static_cast<size_t>(i)] = kPageFactories[i](this, m_host);
        // Check box events travel up from the control to the dialog, which passes them to the page
        // by control id, so an id bound by one page must not be used by another.
        m_pages[static_cast<size_t>(i)]->ConnectEvents(this);
        images->Add(m_pages[static_cast<size_t>(i)]->GetBitmap());
    }
    // AssignImageList hands the images over to the list control, which deletes them.
    m_pagelist->AssignImageList(images, wxIMAGE_LIST_SMALL);

    // The rows first, so that the list has the width it keeps when the pages
    // are measured beside it: at its first width (400 pixels) the dialog
    // came out some 240 pixels wider than its pages need.
    for (int i = 0; i < kPageCount; ++i) {
        m_pagelist->InsertItem(i, m_pages[static_cast<size_t>(i)]->GetName(), i);
    }
    m_pagelist->SetColumnWidth(0, wxLIST_AUTOSIZE);
    const int listWidth = m_pagelist->GetColumnWidth(0) + 30;
    m_pagelist->SetMinSize(wxSize(listWidth, -1));
    m_pagelist->SetMaxSize(wxSize(listWidth, -1));

    wxSize largest = MeasurePages(true);
    // Four item borders are the left and right ones of the list and of the page: a list of 150
    // pixels takes 150 + 4 * 5 = 170 of the grid before any page content.
    const PVPreferencesWidth width =
        FitPreferencesWidth(largest.GetWidth(), listWidth + 4 * kItemBorder, GridRoom());
    if (width.wrapAt > 0) {
        WrapLongCheckBoxes(width.wrapAt);
        largest = MeasurePages(false);
    }

    // Attached before its row is selected: the selection event for row 0 then finds this page
    // current and OnPageSelected leaves it alone.
    AttachPage(m_pages[0].get());
    m_pagelist->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);

    m_gridsizer->SetMinSize(wxSize(largest.GetWidth() + width.extra, largest.GetHeight()));
    Fit();
    SetMinSize(GetSize());
}

// Puts each page into the grid as if selected, fits the dialog and keeps the largest width and
// height separately, so 500 x 300 and 400 x 350 give 500 x 350. Each page is detached and hidden
// again, so no page is attached on return.
wxSize CPVPreferencesDlg::MeasurePages(bool log) {
    int maxWidth = 0;
    int maxHeight = 0;
    for (int i = 0; i < kPageCount; ++i) {
        CPVPreferencesPage* page = m_pages[static_cast<size_t>(i)].get();
        if (log) {
            m_host.Services().logs.Debug().Printf("Adding page %i\n", i);
        }
        m_gridsizer->Add(page, 0, wxEXPAND | wxALL, kItemBorder);
        ShowItems(page, true);
        Fit();
        Layout();
        const wxSize size = m_gridsizer->GetSize();
        maxWidth = std::max(maxWidth, size.GetWidth());
        maxHeight = std::max(maxHeight, size.GetHeight());
        if (log) {
            m_host.Services().logs.Debug().Printf("New max size %i,%i\n", maxWidth, maxHeight);
        }
        m_gridsizer->Detach(page);
        ShowItems(page, false);
    }
    return wxSize(maxWidth, maxHeight);
}

int CPVPreferencesDlg::GridRoom() const {
    // The dialog has not been centred yet when this runs, so its parent, if there is one, tells
    // the screen; a window on no screen falls back to display 0. A client area 1920 wide with a 16
    // pixel frame leaves 1920 - 16 - 2 * 10 = 1884.
    const wxWindow* anchor = GetParent() != nullptr ? GetParent() : this;
    const int index = wxDisplay::GetFromWindow(anchor);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0U : static_cast<unsigned>(index)).GetClientArea();
    const int frame = GetSize().GetWidth() - GetClientSize().GetWidth();
    return area.GetWidth() - frame - 2 * kGridBorder;
}

// Looks only at the page's direct items: a nested sizer's item has no window, so check boxes
// inside it are skipped. With an item 400 wide whose text takes 370, 30 is beside the text, so a
// limit of 300 breaks the label at 270.
void CPVPreferencesDlg::WrapLongCheckBoxes(int widest) {
    for (const auto& page : m_pages) {
        for (wxSizerItem* item : page->GetChildren()) {
            auto* box = dynamic_cast<wxCheckBox*>(item->GetWindow());
            if (box == nullptr || item->CalcMin().GetWidth() <= widest) {
                continue;
            }
            // What the box and its border take besides the text.
            const int besideText =
                item->CalcMin().GetWidth() - box->GetTextExtent(box->GetLabelText()).GetWidth();
            box->SetLabel(LineBreaker().Break(box, box->GetLabelText(), widest - besideText));
            box->InvalidateBestSize();
        }
    }
}

void CPVPreferencesDlg::AttachPage(CPVPreferencesPage* page) {
    m_currentpage = page;
    m_gridsizer->Add(page, 0, wxEXPAND | wxALL, kItemBorder);
    ShowItems(page, true);
}

// Detach takes the page out of the grid without deleting it, since m_pages owns it. The controls
// are hidden too because, as children of the dialog, they would otherwise stay on screen.
void CPVPreferencesDlg::DetachCurrentPage() {
    if (m_currentpage != nullptr && m_gridsizer != nullptr) {
        ShowItems(m_currentpage, false);
        m_gridsizer->Detach(m_currentpage);
    }
    m_currentpage = nullptr;
}

void CPVPreferencesDlg::OnPageSelected(wxListEvent& event) {
    const long index = event.GetIndex();
    if (index >= 0 && index < kPageCount && m_pages[static_cast<size_t>(index)].get() != m_currentpage) {
        DetachCurrentPage();
        AttachPage(m_pages[static_cast<size_t>(index)].get());
        Refresh();
        Layout();
        Update();
    }
    event.Skip();
}

bool CPVPreferencesDlg::Validate() {
    m_host.Services().logs.Debug().Printf("Preferences: validating data\n");
    bool valid = true;
    // Every page is asked, so that each failing page says why.
    for (int i = 0; i < kPageCount; ++i) {
        m_host.Services().logs.Debug().Printf("Validating page %i\n", i);
        // The page's Validate stands left of && so that an earlier failure cannot skip it.
        valid = m_pages[static_cast<size_t>(i)]->Validate() && valid;
    }
    return valid;
}

// Runs after every page's Validate has returned true, which the Account and Connections pages
// need: they save the values captured there. The settings are flushed once, after the last page.
bool CPVPreferencesDlg::TransferDataFromWindow() {
    m_host.Services().logs.Debug().Printf("Preferences: saving settings\n");
    for (int i = 0; i < kPageCount; ++i) {
        m_host.Services().logs.Debug().Printf("Saving config from page %i\n", i);
        m_pages[static_cast<size_t>(i)]->SaveConfig();
    }
    m_host.Services().settings.Flush();
    return true;
}

int ShowPreferencesDialog(wxWindow* parent, PVPreferencesHost& host) {
    CPVPreferencesDlg dialog(parent, host);
    return dialog.ShowModal();
}
