/*
 * Joins a row of buttons, a search field and one replaceable file browser in a framed pane. Clicks
 * arrive in OnButton and go on to the current browser; typed text passes through a short timer
 * before it becomes the browser's filter. The history menu and its handler share m_historyentries,
 * which ties menu ids to paths. CreateBrowser destroys the browser and has m_maker build another,
 * so what must survive a change of view is taken out first in SwitchView and put back afterwards.
 */
#include "PVFileBrowserPanel.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include "PVBrowserHost.h"
#include "PVBrowserPictures.h"
#include "PVDnDDropTarget.h"
#include "PVFileBrowser.h"
#include "PVFileBrowserRemote.h"

namespace {

// Draws a small triangle pointing down on magenta, then makes the magenta transparent through the
// mask. The inner block ends the memory DC first, because a bitmap must not be given a mask while
// it is still selected into a DC.
wxBitmap HistoryPicture(bool enabled) {
    wxBitmap bitmap(10, 20, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        const wxColour ink = enabled ? *wxBLACK : wxColour(170, 170, 170);
        dc.SetPen(wxPen(ink));
        dc.SetBrush(wxBrush(ink));
        const wxPoint triangle[] = {{1, 8}, {9, 8}, {5, 13}};
        dc.DrawPolygon(3, triangle);
    }
    bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
    return bitmap;
}

// Weighs red, green and blue by their usual share of brightness. The weights add up to 1, so white
// stays white, while pure red (255, 0, 0) becomes a grey of about 76.
wxBitmap Greyed(const wxBitmap& bitmap) {
    return wxBitmap(bitmap.ConvertToImage().ConvertToGreyscale(0.299, 0.587, 0.114));
}

constexpr int kHistoryPicture = -1;

// A button of the tool row. The toolkit's usual button padding made the
// local row of twelve too wide for half of a 1180-pixel window, so that it
// wrapped; a small padding keeps it on one line.
class ToolRowButton : public wxBitmapButton {
public:
    ToolRowButton(wxWindow* parent, wxWindowID id, const wxBitmap& bitmap)
        : wxBitmapButton(parent, id, bitmap, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                         wxDefaultValidator, "button") {
        GTKApplyCssStyle("* { padding: 2px 3px; }");
        // The best size may have been computed with the toolkit's padding, so it is dropped and
        // taken anew once the style is in place; otherwise the button could keep its wide size.
        InvalidateBestSize();
        SetInitialSize();
    }
};

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(PVFileBrowserPanel, wxPanel)
    EVT_BUTTON(wxID_ANY, PVFileBrowserPanel::OnButton)
    EVT_MENU_RANGE(ID_PANEL_HISTORY_FIRST, ID_PANEL_HISTORY_LAST, PVFileBrowserPanel::OnHistoryJump)
    EVT_TEXT(ID_PANEL_SEARCH, PVFileBrowserPanel::OnSearchChanged)
    EVT_TIMER(ID_PANEL_SEARCHTIMER, PVFileBrowserPanel::OnSearchTimer)
wxEND_EVENT_TABLE()
    // clang-format on

    PVFileBrowserPanel::PVFileBrowserPanel(wxWindow* parent, bool local, const wxString& keyprefix,
                                           uint32_t allowed, BrowserMaker maker, PVBrowserHost& host)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
              wxGetTranslation(local ? "Local" : "Remote") + " browser control"),
      m_local(local),
      m_allowedbits(allowed),
      m_keyprefix(keyprefix),
      m_searchtimer(this, ID_PANEL_SEARCHTIMER),
      m_maker(std::move(maker)),
      m_host(&host) {
    m_boxsizer = new wxStaticBoxSizer(wxVERTICAL, this, wxGetTranslation(local ? "Local" : "Remote"));
    // One column and two rows: the tool row at its natural height, and the browser in row 1, which
    // takes the extra height. Items fill the grid in the order they are added, so the tool row
    // goes in before CreateBrowser adds the browser.
    m_gridsizer = new wxFlexGridSizer(2, 1, 0, 0);
    m_gridsizer->AddGrowableCol(0);
    m_gridsizer->AddGrowableRow(1);
    BuildToolRow();
    m_gridsizer->Add(m_toolrowsizer, 0, wxEXPAND);
    CreateBrowser(ReportViewWanted());
    m_browser->CreateColumns(false);
    m_boxsizer->Add(m_gridsizer, 1, wxEXPAND);
    SetSizer(m_boxsizer);
    // The tool row's wrap sizer learns its width only while it is laid out:
    // after the panel grows (a window started narrow and maximized), a
    // second pass gives the row the height of the lines it has now, or an
    // empty band would stay above the list.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Layout();
        Layout();
        event.Skip(false);
    });
}

PVFileBrowserPanel::~PVFileBrowserPanel() {
    m_searchtimer.Stop();
}

// Without a settings store, or without a stored view, the answer is the report view. A stored view
// other than "report" is overruled when ExtendedVoiceover is set; BuildToolRow then leaves out the
// switch button as well.
bool PVFileBrowserPanel::ReportViewWanted() const {
    const wxConfigBase* config = m_host->Services().settings.Store();
    if (config == nullptr) {
        return true;
    }
    const wxString view = config->Read(m_local ? "LastLocalView" : "LastRemoteView", "report");
    return view == "report" || config->ReadBool("ExtendedVoiceover", false);
}

// The picture is drawn in its enabled form and the disabled one is derived from it, so
// EnableControls and UpdateHistoryButtons need no picture handling of their own. The gap puts 4
// pixels before a button and so separates the groups in the row.
void PVFileBrowserPanel::AddButton(int id, int picture, const wxString& tip, bool gap) {
    const wxBitmap bitmap = picture == kHistoryPicture
                                ? HistoryPicture(true)
                                : DrawToolPicture(static_cast<PVToolPicture>(picture), true);
    auto* button = new ToolRowButton(this, id, bitmap);
    button->SetBitmapDisabled(Greyed(bitmap));
    const wxString text = wxGetTranslation(tip);
    button->SetToolTip(text);
    button->SetLabel(text);
    button->SetHelpText(text);
    button->SetName(text);
    m_toolrowsizer->Add(button, 0, gap ? wxLEFT : 0, gap ? 4 : 0);
}

void PVFileBrowserPanel::BuildToolRow() {
    const wxConfigBase* config = m_host->Services().settings.Store();
    const bool voiceover = config != nullptr && config->ReadBool("ExtendedVoiceover", false);
    // The row wraps in a narrow pane (the main window's left half): the
    // search field then goes below the buttons instead of over them.
    m_toolrowsizer = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
    AddButton(wxID_BACKWARD, static_cast<int>(PVToolPicture::Back), "Go to the previous folder in history",
              false);
    AddButton(ID_PANEL_BACK_HISTORY, kHistoryPicture, "Show backwards history", false);
    AddButton(wxID_FORWARD, static_cast<int>(PVToolPicture::Forward), "Go to the next folder in history",
              false);
    AddButton(ID_PANEL_FORWARD_HISTORY, kHistoryPicture, "Show forward history", false);
    AddButton(wxID_UP, static_cast<int>(PVToolPicture::Up), "Go to the parent folder", true);
    AddButton(ID_PANEL_NEWFOLDER, static_cast<int>(PVToolPicture::NewFolder), "Create a new folder", true);
    AddButton(wxID_REFRESH, static_cast<int>(PVToolPicture::Refresh), "Refresh current folder view", true);
    AddButton(wxID_HOME, static_cast<int>(PVToolPicture::Home), "Go to home folder", true);
    // The eight buttons above serve both kinds. A local panel adds these three and, with the view
    // switch, reaches twelve; a remote one has nine.
    if (m_local) {
        AddButton(ID_PANEL_DESKTOP, static_cast<int>(PVToolPicture::Desktop), "Go to the Desktop folder",
                  true);
        AddButton(ID_PANEL_DOCUMENTS, static_cast<int>(PVToolPicture::Documents),
                  "Go to the user documents folder", true);
        AddButton(ID_PANEL_CHOOSE, static_cast<int>(PVToolPicture::Choose), "Open a folder browser", true);
    }
    if (!voiceover) {
        AddButton(ID_PANEL_VIEW, static_cast<int>(PVToolPicture::View), "Switch the browser view", true);
    }
    // The label and the field sit in a sizer of their own, so they wrap together, and the stretch
    // spacer pushes them to the right end. Being nested, they are not among the row's direct
    // windows, which is why EnableControls handles them separately.
    auto* search = new wxBoxSizer(wxHORIZONTAL);
    search->AddStretchSpacer();
    m_searchlabel = new wxStaticText(this, wxID_ANY, wxGetTranslation("Search:"), wxDefaultPosition,
                                     wxDefaultSize, 0, "staticText");
    search->Add(m_searchlabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_searchtext = new wxTextCtrl(this, ID_PANEL_SEARCH, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "text");
    m_searchtext->SetHelpText(wxGetTranslation("Search files"));
    m_searchtext->SetName(wxGetTranslation("Search files"));
    search->Add(m_searchtext, 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_toolrowsizer->Add(search, 1, wxEXPAND);
}

// Replaces the browser, or makes the first one. Destroy deletes a child window at once, so the
// destructor of a remote browser has stored its folder and path before m_maker builds the next
// one, whose constructor reads them. Pointers to the old browser or to items it still owned are
// dead after this call.
void PVFileBrowserPanel::CreateBrowser(bool report) {
    Freeze();
    if (m_browser != nullptr) {
        m_gridsizer->Detach(m_browser);
        m_browser->Destroy();
        m_browser = nullptr;
    }
    m_browser = m_maker(this, m_allowedbits | ALLOW_EDITLABELS, report, m_keyprefix);
    const wxString name = wxGetTranslation(m_local ? "Local browser" : "Remote browser");
    m_browser->SetName(name);
    // Text always; files only where a drop of local files means an upload.
    m_browser->SetDropTarget(new PVDnDDropTarget(m_browser, true, !m_local, m_host->Services().logs));
    m_browser->SetHelpText(name);
    m_browser->SetPathLabelSizer(m_boxsizer);
    m_gridsizer->Add(m_browser, 1, wxEXPAND);
    Layout();
    Thaw();
}

void PVFileBrowserPanel::Populate(bool history) {
    if (m_browser != nullptr) {
        m_browser->Populate(history);
    }
}

void PVFileBrowserPanel::ClearItems() {
    if (m_browser != nullptr) {
        m_browser->ClearItems(false);
    }
}

void PVFileBrowserPanel::FocusList() {
    if (m_browser != nullptr) {
        m_browser->SetFocus();
    }
}

// The cast goes by the browser's real kind; with a local browser, or none at all, the log line is
// the whole effect.
void PVFileBrowserPanel::EnterSharedFolder(const wxString& folderId) {
    if (auto* remote = dynamic_cast<PVFileBrowserRemote*>(m_browser)) {
        remote->EnterSharedFolder(folderId);
        return;
    }
    m_host->Services().logs.DebugLine("A shared folder (" + folderId +
                                      ") can only be entered in the remote browser.\n");
}

// Enabling first turns on all the buttons, then UpdateHistoryButtons switches off those with
// nowhere to go. After disabling, that step has to be left out, or it could turn some of them on
// again.
void PVFileBrowserPanel::EnableControls(bool enable) {
    for (wxSizerItem* item : m_toolrowsizer->GetChildren()) {
        if (wxWindow* window = item->GetWindow()) {
            window->Enable(enable);
        }
    }
    m_searchlabel->Enable(enable);
    m_searchtext->Enable(enable);
    if (enable) {
        UpdateHistoryButtons();
    }
}

void PVFileBrowserPanel::UpdateHistoryButtons() {
    if (m_browser == nullptr) {
        return;
    }
    const bool back = !m_browser->GetHistoryEntries(true).empty();
    const bool forward = !m_browser->GetHistoryEntries(false).empty();
    const auto enable = [this](int id, bool on) {
        if (wxWindow* window = FindWindow(id)) {
            window->Enable(on);
        }
    };
    enable(wxID_BACKWARD, back);
    enable(ID_PANEL_BACK_HISTORY, back);
    enable(wxID_FORWARD, forward);
    enable(ID_PANEL_FORWARD_HISTORY, forward);
    enable(wxID_UP, !m_browser->IsRoot());
}

// Call it with a browser in place; OnButton checks that first. An empty history gives null and
// leaves m_historyentries as it was.
std::unique_ptr<wxMenu> PVFileBrowserPanel::BuildHistoryMenu(bool back) {
    const std::vector<wxString> entries = m_browser->GetHistoryEntries(back);
    if (entries.empty()) {
        return nullptr;
    }
    auto menu = std::make_unique<wxMenu>(wxGetTranslation("History"));
    m_historyentries.clear();
    // At most ten entries fit the id range 16000 to 16009. The menu shows the display form, while
    // the same index in m_historyentries keeps the unchanged path: the fourth entry has id 16003
    // and index 3.
    for (size_t i = 0; i < entries.size() && i < 10; ++i) {
        menu->Append(ID_PANEL_HISTORY_FIRST + static_cast<int>(i), m_browser->GetPathDisplayName(entries[i]));
        m_historyentries.push_back(entries[i]);
    }
    return menu;
}

void PVFileBrowserPanel::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == ID_PANEL_NEWFOLDER) {
        if (m_browser != nullptr) {
            wxCommandEvent none;
            m_browser->OnNewFolder(none);
        }
        return;
    }
    if (m_browser == nullptr) {
        return;
    }
    switch (id) {
        case wxID_REFRESH:
            m_browser->Populate(false);
            break;
        case wxID_HOME:
            m_browser->GoHome();
            break;
        case ID_PANEL_DOCUMENTS:
            m_browser->GoDocuments();
            break;
        case ID_PANEL_DESKTOP:
            m_browser->GoDesktop();
            break;
        case wxID_FORWARD:
            m_browser->HistoryForward();
            break;
        case wxID_BACKWARD:
            m_browser->HistoryBack();
            break;
        case ID_PANEL_BACK_HISTORY:
        case ID_PANEL_FORWARD_HISTORY:
            if (auto menu = BuildHistoryMenu(id == ID_PANEL_BACK_HISTORY)) {
                PopupMenu(menu.get());
            }
            break;
        case wxID_UP:
            m_browser->GoParent();
            break;
        case ID_PANEL_CHOOSE:
            m_browser->BrowseForFolder();
            break;
        case ID_PANEL_VIEW:
            SwitchView();
            break;
        default:
            event.Skip();
            break;
    }
}

// The event table passes on ids from ID_PANEL_HISTORY_FIRST upward, so the subtraction does not go
// below zero; the size check rejects a position beyond the menu built last.
void PVFileBrowserPanel::OnHistoryJump(wxCommandEvent& event) {
    const size_t position = static_cast<size_t>(event.GetId() - ID_PANEL_HISTORY_FIRST);
    if (m_browser != nullptr && position < m_historyentries.size()) {
        m_browser->HistoryJump(m_historyentries[position]);
    }
}

// Restarts the wait with every change, so the list is filtered once typing pauses for 200 ms:
// changes at 0, 100 and 150 ms lead to one filtering at about 350 ms.
void PVFileBrowserPanel::OnSearchChanged(wxCommandEvent&) {
    m_searchtimer.Stop();
    m_searchtimer.StartOnce(200);
}

void PVFileBrowserPanel::OnSearchTimer(wxTimerEvent&) {
    if (m_browser == nullptr) {
        return;
    }
    const wxString text = m_searchtext->GetValue();
    m_searchtext->SetForegroundColour(text.empty() ? *wxBLACK : *wxRED);
    m_searchtext->Refresh();
    m_browser->SetSearchFilter(text);
    m_browser->ApplyFilter();
}

void PVFileBrowserPanel::SwitchView() {
    if (m_browser == nullptr) {
        return;
    }
    wxWindow* top = m_host->GetTopWindow();
    if (top != nullptr) {
        top->Disable();
    }
    const bool report = !m_browser->IsReportView();
    // A listing that was still running would never end in the new browser:
    // it lists its folder again instead of keeping the partial items.
    const bool wasBusy = m_browser->IsBusy();
    const wxString folder = m_browser->GetCurrentFolder();
    const wxString displayPath = m_browser->GetDisplayPath();
    std::vector<wxString> enteredNames = m_browser->GetModel().GetEnteredNames();
    // TakeItems hands over ownership, so the items outlive the browser that CreateBrowser
    // destroys. The folder, path and names above are copies for the same reason.
    PVFileBrowserItemList items = m_browser->TakeItems();
    CreateBrowser(report);
    if (!folder.empty()) {
        m_browser->SetCurrentFolder(folder);
        m_browser->SetDisplayPath(displayPath, std::move(enteredNames));
    }
    if (!wasBusy) {
        m_browser->AppendItems(std::move(items));
    }
    // The new browser knows nothing of the text in the search field, so it is handed over before a
    // new listing can start.
    m_browser->SetSearchFilter(m_searchtext->GetValue());
    m_host->SetLastControl(m_browser);
    if (top != nullptr) {
        top->Enable();
    }
    m_browser->CreateColumns(true);
    // The folder is listed again without a history entry, because the user has not moved.
    if (wasBusy) {
        m_browser->Populate(false);
    }
    // The back and forward lists belong to the browser and are not carried over here, so the
    // buttons must be set from the new one.
    UpdateHistoryButtons();
}
