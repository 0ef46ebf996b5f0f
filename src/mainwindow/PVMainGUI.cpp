/*
 * Runs the main window: it builds menus, tool bar, browser panes, transfer list and log, and turns
 * the user's commands into calls on them and on the host. SetConnected switches the whole frame
 * between logged in and logged out, and while connected a one-second timer refreshes the figures
 * and drives the transfer queue. A login runs from OnNew through DoDefaultLogin and StartLogin to
 * OnLoginResult, with m_loginframe marking that one is under way. Closing goes through a count of
 * open dialogs, so that ShutDown does not pull the frame from under a running modal loop.
 */
#include "PVMainGUI.h"

#include <csignal>

#include <wx/bmpbuttn.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/datetime.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/sysopt.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/textfile.h>
#include <wx/tooltip.h>

#include "CodePage.h"
#include "PVAccountInfoDialog.h"
#include "PVAddressBookDialog.h"
#include "PVBrowserPane.h"
#include "PVChosenFiles.h"
#include "PVCloseDecision.h"
#include "PVControlNames.h"
#include "PVDnDDropTarget.h"
#include "PVExternalLink.h"
#include "PVFileBrowserItem.h"
#include "PVFileBrowserLocal.h"
#include "PVFileBrowserPanel.h"
#include "PVFileBrowserRemote.h"
#include "PVFileProperties.h"
#include "PVFolderAddDialog.h"
#include "PVFrameGeometry.h"
#include "PVIcons.h"
#include "PVListBrowsers.h"
#include "PVListCtrl.h"
#include "PVLoginChecks.h"
#include "PVLoginDialog.h"
#include "PVLoginFrame.h"
#include "PVMainWindowHost.h"
#include "PVMessageBox.h"
#include "PVMessageDialog.h"
#include "PVMiscFunctions.h"
#include "PVPreferencesDlg.h"
#include "PVSettingReader.h"
#include "PVSpeedDial.h"
#include "PVStatusTexts.h"
#include "PVTaskbarNotifier.h"
#include "PVToolBar.h"
#include "PVTransferList.h"
#include "PVWebPages.h"
#include "WebBrowser.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

namespace {

// The browser behind one of the frame's panes (null while the pane is hidden
// or is no file browser).
template <typename Browser>
Browser* BrowserOf(PVBrowserPane* pane) {
    // dynamic_cast on a null pane gives null, so a hidden pane needs no test of its own.
    auto* panel = dynamic_cast<PVFileBrowserPanel*>(pane);
    return panel != nullptr ? dynamic_cast<Browser*>(panel->GetBrowser()) : nullptr;
}

}  // namespace

const PVSettings& CPVMainGUI::Settings() const {
    return Host().Services().settings;
}

// Fills the replaceable parts with the real dialogs, browser and tray test. The lambdas capture
// nothing and get their host pointer when called, so the set can be made before a host exists. The
// host pointers themselves are not set here: listHost and browserHost must be filled in before the
// frame is constructed, since creating the list and the panes dereferences them.
PVMainGUIParts PVMainGUIParts::Defaults() {
    PVMainGUIParts parts;
    parts.createList = [](wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                          const wxValidator& validator, const wxString& name,
                          PVTransferListHost* host) -> PVTransferList* {
        return new CPVListCtrl(parent, id, pos, size, style, validator, name, *host);
    };
    parts.createBrowser = [](wxWindow* parent, bool local, const wxString& keyPrefix, long actions,
                             PVBrowserHost* host) -> PVBrowserPane* {
        if (local) {
            return CreateLocalBrowserPane(parent, keyPrefix, actions, *host);
        }
        return CreateRemoteBrowserPanel(parent, keyPrefix, static_cast<uint32_t>(actions), *host);
    };
    parts.webBrowser = pvplatform::CreateDesktopWebBrowser();
    parts.built.accountInfo = true;
    parts.showAccountInfo = [](wxWindow* parent, PVMainWindowHost* host) {
        CPVAccountInfoDialog dialog(host->Services().account.GetAuthInfo(), *host, parent);
        dialog.ShowModal();
    };
    parts.built.preferences = true;
    parts.showPreferences = [](wxWindow* parent, PVPreferencesHost* host) {
        ShowPreferencesDialog(parent, *host);
    };
    parts.built.addressBook = true;
    parts.showAddressBook = [](wxWindow* parent, PVAddressBookHost* host) { OpenAddressBook(parent, *host); };
    parts.chooseFiles = [](wxWindow* parent, wxArrayString& paths) {
        // The working folder holds the debug log and the crash dump: the
        // dialog must not move it. "*" rather than "*.*", which would hide
        // names without a dot here.
        wxFileDialog dialog(
            parent, _("Select the local file(s) that you want to upload to the parcelvia server"),
            wxEmptyString, wxEmptyString, "*", wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST,
            wxDefaultPosition, wxDefaultSize, "filedlg");
        const int answer = dialog.ShowModal();
        // The paths are filled in on OK alone; after any other answer the caller's array stays as
        // it was.
        if (answer == wxID_OK) {
            dialog.GetPaths(paths);
        }
        return answer;
    };
    parts.built.urlRow = true;
    // A function rather than a stored answer, because the desktop's tray can come and go while the
    // program runs.
    parts.trayAvailable = [] { return wxTaskBarIcon::IsAvailable(); };
    parts.chooseFolder = [](wxWindow*, const wxString& id, PVBrowserHost* host) {
        CPVFolderAddDialog dialog(id, true, wxEmptyString, true, true, *host);
        PVFolderChoice choice;
        // The other fields are filled whatever the answer was, so the receiver has to look at
        // result before using them.
        choice.result = dialog.ShowModal();
        choice.includeSubfolders = dialog.GetIncludeSubfolders();
        choice.totalSize = static_cast<int64_t>(dialog.GetTotalSize());
        choice.remember = dialog.GetRememberChoice();
        return choice;
    };
    // A crash of the main thread: the crash handlers report it and end the
    // program with the crash test's code.
    parts.crash = [] { std::raise(SIGSEGV); };
    return parts;
}

// The order of the calls matters. EnableCommand works on the menu bar, the tool bar and the URL
// row, so ApplyUnavailableCommands follows all three. SetLastControl needs the list, and
// SetConnected writes to the status line, both panes and the notebook, so they come after
// CreateLayout. The frame starts in the disconnected state.
CPVMainGUI::CPVMainGUI(const wxString& title, const wxPoint& pos, const wxSize& size, PVMainGUIParts parts)
    : wxFrame(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_FRAME_STYLE, title),
      m_parts(std::move(parts)),
      m_timer(this, pvcmd::kGuiTimer),
      m_basetitle(title) {
    wxIcon icon;
    icon.CopyFromBitmap(GetBitmap(pvicons::FrameIcon()));
    SetIcon(icon);
    const wxString fontDescription = Settings().Text("DefaultFont");
    if (!fontDescription.empty()) {
        wxFont font;
        // A stored description that the toolkit cannot read is ignored and the default font stays.
        // The font is set before any child window exists, so that the children take it over.
        if (font.SetNativeFontInfo(fontDescription)) {
            SetFont(font);
        }
    }
    wxToolTip::SetDelay(1000);
    // This option matters on Windows only, where it keeps the colours of tool bar pictures from
    // being remapped.
    wxSystemOptions::SetOption("msw.remap", 0);
    // Copy and paste use the ordinary clipboard, not the X11 primary selection that follows the
    // mouse.
    wxTheClipboard->UsePrimarySelection(false);
    CreateMenus();
    CreateStatusLine();
    m_toolbar = new CPVToolBar(this, Host());
    SetToolBar(m_toolbar);
    m_toolbar->Realize();
    m_toolbar->DisableItemTools();
    CreateLayout();
    ApplyUnavailableCommands();
    m_toolbar->SetLastControl(&m_list->GetActionTarget());
    EnableTray(Settings().Text("ShowSystemTray", "Yes") == "Yes");
    SetConnected(false);
    LogMessage(_("Parcelvia Trovel is up and running"), false);
    // EnableTray may have started this timer already, but its events are delivered by the event
    // loop, so binding the handler here is early enough.
    m_traywatch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CheckTray(); });
    Bind(wxEVT_SIZE, &CPVMainGUI::OnFrameSize, this);
    // The desktop's toolkit shows the tools' states only once the bar is on
    // screen: they are set again when it is first painted.
    m_toolbar->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
        // Skipped so that the bar still paints itself. The flag limits the refresh to the first
        // paint, and CallAfter moves it out of the paint handler.
        event.Skip();
        if (!m_toolstatesshown) {
            m_toolstatesshown = true;
            CallAfter([this] { m_toolbar->RefreshToolStates(); });
        }
    });
}

CPVMainGUI::~CPVMainGUI() {
    // The timers stop first, so that no tick reaches a frame that is being taken apart. The host
    // is told last, after the tray icon, which was created with that host, has gone.
    m_timer.Stop();
    m_traywatch.Stop();
    m_wndTaskbarNotifier.reset();
    Host().MainWindowGone(this);
}

// ---------------------------------------------------------------------------
// Construction

void CPVMainGUI::CreateMenus() {
    // The part of each label after the tab is the keyboard shortcut, which wxWidgets reads from
    // the text. The ids tie each item to the event table at the end and to the command rules
    // through which EnableCommand switches it.
    m_filemenu = new wxMenu;
    m_filemenu->Append(pvcmd::kNewConnection, _("&New connection...\tCtrl+N"),
                       _("Open a new connection to Parcelvia"));
    m_filemenu->Append(pvcmd::kDisconnect, _("&Disconnect...\tCtrl+D"), _("Closes current connection"));
    m_filemenu->Enable(pvcmd::kDisconnect, false);
    m_filemenu->AppendSeparator();
    m_filemenu->Append(pvcmd::kQuit, _("E&xit\tAlt+X"), _("Exit the program"));

    m_optionsmenu = new wxMenu;
    m_optionsmenu->Append(pvcmd::kPreferences, _("&Preferences...\tF10"), _("Set user preferences"));
    m_optionsmenu->Append(pvcmd::kAccountInfo, _("&Account info..\tF12"),
                          _("Get information about the logged in account."));
    m_optionsmenu->Append(pvcmd::kAddressBook, _("&Open the AddressBook\tF11"),
                          _("Open your account's AddressBook."));
    m_optionsmenu->Append(pvcmd::kChooseFiles, _("&Choose files to upload\tAlt-u"),
                          _("Choose files to upload with the Operating System browser."));
    auto* focus = new wxMenu;
    focus->Append(pvcmd::kFocusLocal, _("Local file view\tAlt+l"), _("Change focus to local file view."));
    focus->Append(pvcmd::kFocusRemote, _("Remote file view\tAlt+r"), _("Change focus to remote file view."));
    focus->Append(pvcmd::kFocusTransfers, _("Transfers\tAlt+t"), _("Change focus to the transfers list."));
    focus->Append(pvcmd::kFocusDownloadField, _("Download field\tAlt+d"),
                  _("Change focus to the download URL field."));
    m_optionsmenu->AppendSubMenu(focus, _("F&ocus"), wxEmptyString);

    auto* help = new wxMenu;
    help->Append(pvcmd::kAbout, _("&About..."), _("Show About dialog"));
    help->Append(pvcmd::kShowChangelog, _("&Show Changelog"), _("Show latest changes to the Trovel"));
    help->Append(pvcmd::kFeedback, _("Send &Feedback"), _("Send feedback about the Trovel to Parcelvia."));
    help->Append(pvcmd::kShowFAQ, _("Show FAQ\tF1"), _("Open a new browser window with the Trovel's FAQ."));

    // The bar takes ownership of the menus, a submenu belongs to its parent menu, and the frame
    // owns the bar; none of them is deleted here.
    auto* bar = new wxMenuBar;
    bar->Append(m_filemenu, _("&File"));
    bar->Append(m_optionsmenu, _("&Options"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);
}

void CPVMainGUI::CreateStatusLine() {
    m_statusbar = CreateStatusBar(5, wxSTB_DEFAULT_STYLE, 0, "status_line");
    // Negative widths are shares of the line, here 27 in all: on 2700 pixels, borders aside, the
    // fields get about 700, 400, 400, 600 and 600.
    const int widths[] = {-7, -4, -4, -6, -6};
    m_statusbar->SetStatusWidths(5, widths);
    SetStatusText(_("Parcelvia GUI up and running"), 0);
    SetStatusText(_("Uploads: "), 1);
    SetStatusText(_("Downloads:"), 2);
}

// Builds the window tree: the main splitter with the upper panel, which holds the URL row and the
// browsers, and the lower panel, which holds the list and the log. The upper one is built first.
void CPVMainGUI::CreateLayout() {
    auto* sizer = new wxFlexGridSizer(1, 1, 3, 0);
    sizer->AddGrowableRow(0);
    sizer->AddGrowableCol(0);
    m_mainsplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, GetClientSize(),
                                          wxSP_3D | wxTAB_TRAVERSAL, _("Main splitter"));
    NameControl(m_mainsplitter, _("Main splitter"));
    auto* upper = new wxPanel(m_mainsplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                              _("Upper panel"));
    NameControl(upper, _("Upper panel"));
    CreateUpperPanel(upper);
    auto* lower = new wxPanel(m_mainsplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
                              _("Lower panel"));
    NameControl(lower, _("Lower panel"));
    m_lowerpanel = lower;
    CreateLowerPanel(lower);
    // A position of 0 puts the sash in the middle for now; RestoreSashPositions moves it to the
    // stored or default place.
    m_mainsplitter->SplitHorizontally(upper, lower, 0);
    // A minimum above 0 also keeps the user from dragging the sash to the edge and so closing one
    // of the halves.
    m_mainsplitter->SetMinimumPaneSize(160);
    sizer->Add(m_mainsplitter, 1, wxEXPAND);
    SetSizer(sizer);
}

void CPVMainGUI::CreateUpperPanel(wxWindow* parent) {
    auto* sizer = new wxFlexGridSizer(2, 1, 0, 0);
    // Row 0 is the URL row and keeps its height; row 1, the browsers, takes whatever height is
    // left.
    sizer->AddGrowableRow(1);
    sizer->AddGrowableCol(0);
    // Creates m_urlsizer, which is added to the sizer below. Coming before the browsers also puts
    // the row ahead of them in the tab order, which follows creation.
    CreateUrlRow(parent);
    const long hideLocal = Settings().Long("HideLocalBrowser", 0);
    m_browsersplitter = new wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_3D,
                                             _("Local and remote browser splitter"));
    NameControl(m_browsersplitter, _("Local and remote browser splitter"));
    // The left window takes a fifth of each change in width: when the frame grows by 100 pixels,
    // the local pane gets 20 and the remote pane 80.
    m_browsersplitter->SetSashGravity(0.2);
    // Sent only while the user drags the sash (a resize sends "changed").
    m_browsersplitter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [this](wxSplitterEvent& event) {
        // The user's own choice ends the wait for the maximized size that RestoreSashPositions may
        // have begun, so that OnFrameSize does not move the sash back to its default.
        m_defaultsashpending = false;
        event.Skip();
    });
    // Both panes are created even when the local one is to be hidden. ShowLocalBrowser can then
    // bring it in later without building it, and SetConnected can fill and clear it meanwhile.
    m_localpane = m_parts.createBrowser(m_browsersplitter, true, wxEmptyString, kLocalBrowserActions,
                                        m_parts.browserHost);
    m_remotepane = m_parts.createBrowser(m_browsersplitter, false, wxEmptyString, kRemoteBrowserActions,
                                         m_parts.browserHost);
    m_browsersplitter->SetMinimumPaneSize(50);
    if (hideLocal != 0) {
        // Hidden explicitly, because the splitter is told of the remote pane alone and would leave
        // this child standing on top of it.
        m_localpane->GetWindow()->Hide();
        m_browsersplitter->Initialize(m_remotepane->GetWindow());
    } else {
        m_browsersplitter->SplitVertically(m_localpane->GetWindow(), m_remotepane->GetWindow(), 0);
    }
    sizer->Add(m_urlsizer, 0, wxEXPAND | wxALL, 2);
    auto* browsers = new wxBoxSizer(wxHORIZONTAL);
    browsers->Add(m_browsersplitter, 1, wxEXPAND);
    sizer->Add(browsers, 1, wxEXPAND);
    parent->SetSizer(sizer);
}

void CPVMainGUI::CreateUrlRow(wxWindow* parent) {
    // One row with 0 columns lets the sizer make as many columns as there are items. Column 1, the
    // text field, takes the spare width.
    m_urlsizer = new wxFlexGridSizer(1, 0, 0, 0);
    m_urlsizer->AddGrowableCol(1);
    m_urlsizer->SetFlexibleDirection(wxHORIZONTAL);
    auto* label = new wxStaticText(parent, wxID_ANY, _("Parcelvia URL:"), wxDefaultPosition, wxDefaultSize, 0,
                                   "staticText");
    m_urlsizer->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
    // wxTE_PROCESS_ENTER makes the Enter key send the event that the table maps to OnUrlDownload,
    // the same handler as the button's.
    m_urltext = new wxTextCtrl(parent, pvcmd::kUrlField, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER, wxDefaultValidator, "text");
    NameControl(m_urltext, _("Parcelvia URL:"));
    m_urlsizer->Add(m_urltext, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    auto makeButton = [&](int id, const PVEmbeddedImage* image, const wxString& text) {
        const wxBitmap bitmap = GetBitmap(image);
        auto* button = new wxBitmapButton(parent, id, bitmap, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                          wxDefaultValidator, "button");
        // One and a half times the picture, or more where the toolkit's
        // button needs it to show the picture whole.
        const wxSize wanted(bitmap.GetWidth() * 3 / 2, bitmap.GetHeight() * 3 / 2);
        const wxSize best = button->GetBestSize();
        // Each side is compared alone. A 24 × 24 picture asks for 36 × 36; with a best size of 40
        // × 34 the button becomes 40 × 36.
        const wxSize size(std::max(wanted.x, best.x), std::max(wanted.y, best.y));
        button->SetMinSize(size);
        button->SetSize(size);
        NameControl(button, text);
        button->SetToolTip(text);
        button->SetLabel(text);
        m_urlsizer->Add(button, 0, wxALIGN_RIGHT);
        return button;
    };
    m_addlinkbutton =
        makeButton(pvcmd::kUrlDownload, pvicons::AddLink(), _("Add this file to download from parcelvia"));
    m_addlinksbutton = makeButton(pvcmd::kMultiDownload, pvicons::AddSeveralLinks(),
                                  _("Add multiple files to download from parcelvia"));
}

// Builds the notebook whose page 0 is the transfer list and page 1 the activity log. SetConnected
// selects the pages by these numbers, so the order of the two AddPage calls must stay.
void CPVMainGUI::CreateLowerPanel(wxWindow* parent) {
    auto* box =
        new wxStaticBox(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    auto* sizer = new wxStaticBoxSizer(box, wxVERTICAL);
    m_notebook = new wxNotebook(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxNB_TOP | wxTAB_TRAVERSAL, _("Transfers and Application Log"));
    NameControl(m_notebook, _("Transfers and Application Log"));
    m_list = m_parts.createList(m_notebook, wxWindow::NewControlId(), wxDefaultPosition, wxDefaultSize,
                                wxLC_REPORT | wxBORDER_SIMPLE | wxWANTS_CHARS, wxDefaultValidator,
                                _("Transfers and log"), m_parts.listHost);
    // The list reaches the browser panes through these functions rather than through pointers, so
    // it need not be told when the local pane is hidden or shown.
    m_list->SetBrowsers(ListBrowsers());
    NameControl(m_list->GetWindow(), _("Transfers"));
    m_notebook->AddPage(m_list->GetWindow(), _("Transfers"), false);
    m_activitylog = new wxTextCtrl(m_notebook, wxWindow::NewControlId(), wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
    NameControl(m_activitylog, _("Activity log"));
    m_notebook->AddPage(m_activitylog, _("Activity Log"), false);
    // A drop anywhere on the lower pane reaches the transfer list.
    PVDropTargetOwner* owner = &m_list->GetDropTargetOwner();
    PVLogs& logs = Host().Services().logs;
    // A window owns and deletes its drop target, so each of the three gets an object of its own;
    // what they share is the owner that receives the drop.
    m_list->GetWindow()->SetDropTarget(new PVDnDDropTarget(owner, true, true, logs));
    m_notebook->SetDropTarget(new PVDnDDropTarget(owner, true, true, logs));
    parent->SetDropTarget(new PVDnDDropTarget(owner, true, true, logs));
    sizer->Add(m_notebook, 1, wxEXPAND);
    parent->SetSizer(sizer);
}

// Commands whose window is missing stay disabled.
void CPVMainGUI::ApplyUnavailableCommands() {
    for (const PVCommandRule& rule : PVCommandTable::Rules()) {
        if (!PVCommandTable::IsAvailable(rule.id, m_parts.built)) {
            EnableCommand(rule.id, false);
        }
    }
}

// Switches one command wherever it appears: menu, tool bar and URL row. A request to enable a
// command whose part was not built is turned into a disable, so callers need not check that
// themselves.
void CPVMainGUI::EnableCommand(int id, bool enable) {
    if (enable && !PVCommandTable::IsAvailable(id, m_parts.built)) {
        enable = false;
    }
    // The item is looked up first because wxMenuBar::Enable asserts on an id it does not hold, and
    // some commands exist only as tools or buttons.
    if (wxMenuBar* bar = GetMenuBar(); bar != nullptr && bar->FindItem(id) != nullptr) {
        bar->Enable(id, enable);
    }
    if (m_toolbar != nullptr) {
        m_toolbar->SetToolEnabled(id, enable);
    }
    // The URL row's controls are plain windows, neither menu items nor tools, and are found by
    // their window id.
    if (id == pvcmd::kUrlField || id == pvcmd::kUrlDownload || id == pvcmd::kMultiDownload) {
        if (wxWindow* control = FindWindow(id)) {
            control->Enable(enable);
        }
    }
}

// ---------------------------------------------------------------------------
// Accessors, sashes, minimizing

PVListBrowsers CPVMainGUI::ListBrowsers() {
    // Makes the functions through which the transfer list asks about the panes. Each looks its
    // browser up when it is called, so the answer follows the current layout. Those that return
    // bool report whether there was such a browser and leave the output argument alone when there
    // was none.
    PVListBrowsers browsers;
    browsers.localFolder = [this](wxString& path) {
        auto* local = BrowserOf<PVFileBrowserLocal>(GetFileBrowserLocal(false));
        if (local != nullptr) {
            path = local->GetCurrentLocalPath();
        }
        return local != nullptr;
    };
    browsers.localItemPath = [this](long row, wxString& path) {
        auto* local = BrowserOf<PVFileBrowserLocal>(GetFileBrowserLocal(false));
        if (local != nullptr) {
            path = local->GetItemLocalPath(row);
        }
        return local != nullptr;
    };
    browsers.remoteFolder = [this](wxString& folderId) {
        auto* remote = BrowserOf<PVFileBrowserRemote>(GetFileBrowserRemote());
        if (remote != nullptr) {
            folderId = remote->GetCurrentFolderID(false);
        }
        return remote != nullptr;
    };
    browsers.remoteIsShared = [this] {
        auto* remote = BrowserOf<PVFileBrowserRemote>(GetFileBrowserRemote());
        // Without a remote browser the answer is "not shared", the same as for a folder of the
        // user's own.
        return remote != nullptr && remote->IsSharedRemote();
    };
    browsers.remoteItemName = [this](const wxString& id) {
        auto* remote = BrowserOf<PVFileBrowserRemote>(GetFileBrowserRemote());
        return remote != nullptr ? remote->FindItemByID(id) : wxString();
    };
    PVBrowserHost* host = m_parts.browserHost;
    // Without a browser host the two functions that open dialogs stay empty, and the list gets
    // just the lookups above.
    if (host == nullptr) {
        return browsers;
    }
    browsers.askUploadProperties = [host](const wxString& path, bool isFile, bool canDownload,
                                          PVUploadProperties& chosen) {
        // The dialog writes its values into this carrier item on OK.
        CPVFileProperties::ItemList items;
        auto carrier = std::make_unique<PVFileBrowserItem>(path);
        carrier->SetOwned(true);
        items.push_back(std::move(carrier));
        CPVFileProperties dialog(items, canDownload, true, isFile, false, *host);
        // On any answer but OK, chosen keeps the values it came with.
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        // The carrier has no fields of its own for some answers, so others are borrowed: the
        // recipients travel in the public URL, the two group choices as bits of the tag, and
        // "don't show again" in the shared flag.
        const PVFileBrowserItem& values = *items.front();
        chosen.description = values.GetDescription();
        chosen.password = values.GetPassword();
        chosen.recipients = values.GetPublicURL();
        chosen.applyToAll = (values.GetTag() & kCarrierApplyToGroup) != 0;
        chosen.oneEmail = (values.GetTag() & kCarrierOneEmail) != 0;
        chosen.dontShowAgain = values.IsShared();
        return true;
    };
    browsers.confirmFolder = [host](const wxString& subject, bool download, bool shared, uint64_t& size,
                                    bool& includeSubfolders) {
        CPVFolderAddDialog dialog(subject, download, wxString(), shared, false, *host);
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        // Both outputs are written on OK alone, after the early return above.
        size = dialog.GetTotalSize();
        includeSubfolders = dialog.GetIncludeSubfolders();
        return true;
    };
    return browsers;
}

// Gives null while the local pane is hidden, unless force asks for it regardless. SetConnected
// forces it so that a hidden pane is filled and emptied like a visible one; the list's lookups do
// not, so a hidden pane does not count as a source or target.
PVBrowserPane* CPVMainGUI::GetFileBrowserLocal(bool force) const {
    return force || m_browsersplitter->IsSplit() ? m_localpane : nullptr;
}

// Puts both sashes at their stored places, or at defaults worked out from the client size. The
// browser sash is left alone while the local pane is hidden, as there is none to place.
void CPVMainGUI::RestoreSashPositions() {
    const wxSize client = GetClientSize();
    m_mainsplitter->SetSashPosition(
        static_cast<int>(Settings().Long("SashPos", DefaultSashPosition(client.GetHeight()))), true);
    if (m_browsersplitter->IsSplit()) {
        m_browsersplitter->SetSashPosition(static_cast<int>(
            Settings().Long("BrowserSashPos", DefaultBrowserSashPosition(client.GetWidth()))));
        // A maximized start gets its final size from the window manager only
        // after this: the default is applied again once the frame is
        // maximized (OnFrameSize), unless the user moves the sash first.
        m_defaultsashpending = !Settings().Has("BrowserSashPos") && Settings().Long("IsMaximized", 1) == 1;
        // No maximized size has been seen yet. OnFrameSize uses this to tell the sizes that come
        // before maximizing from a later return to normal size.
        m_defaultsashmaximized = false;
    }
    if (!IsShown()) {
        // The sash shrank the lower pane before the window was shown, but the
        // notebook's pages keep the larger size they had; asked to fit them
        // into less room, the toolkit complains on the terminal. Shrunk here,
        // they are given the notebook's whole page area when it is shown.
        for (size_t i = 0; i < m_notebook->GetPageCount(); ++i) {
            // The size is a placeholder: the notebook lays its pages out again when it is shown.
            m_notebook->GetPage(i)->SetSize(wxSize(1, 1));
        }
    }
}

void CPVMainGUI::OnFrameSize(wxSizeEvent& event) {
    // The frame's default handling must still run, as it resizes the tool bar, the status line and
    // the sizer's contents.
    event.Skip();
    if (!m_defaultsashpending || !IsShown()) {
        return;
    }
    // With no maximized size seen so far, m_defaultsashmaximized is false and the wait goes on.
    // Once one has been seen, the assignment below clears the pending flag, and later sizes return
    // at the test above.
    if (!IsMaximized()) {
        // Restored from maximized: from now on the sash keeps its gravity.
        m_defaultsashpending = !m_defaultsashmaximized;
        return;
    }
    m_defaultsashmaximized = true;
    // Once the new size is laid out: the splitter's own resizing would move
    // a position set now by its gravity.
    CallAfter([this] {
        // Tested again because this runs later: meanwhile the user may have dragged the sash or
        // hidden the local pane.
        if (m_defaultsashpending && m_browsersplitter->IsSplit()) {
            m_browsersplitter->SetSashPosition(DefaultBrowserSashPosition(GetClientSize().GetWidth()));
        }
    });
}

// Takes the frame away (iconize true) or brings it back. If the tray may be used and the setting
// asks for it, the frame is hidden or shown instead of iconized. doIconize covers the other case:
// the close button passes true, while OnIconize passes false because the window's state has
// already changed by then.
void CPVMainGUI::MinimizeToSystemTray(bool iconize, bool doIconize) {
    if (CanHideToTray() && Settings().Text("MinimizeToSystemTray", "No") == "Yes") {
        if (iconize) {
            Hide();
        } else {
            Show();
            Raise();
        }
    } else if (doIconize) {
        Iconize(iconize);
    }
    // A frame that comes back puts the cursor into the URL field, ready for a link.
    if (!iconize && m_urltext != nullptr && Host().Services().account.IsRunning()) {
        m_urltext->SetFocus();
    }
}

// Needs both an installed icon and a tray that is there right now; without them the user would
// have nothing to click to get a hidden frame back.
bool CPVMainGUI::CanHideToTray() const {
    return m_wndTaskbarNotifier && m_wndTaskbarNotifier->IsIconInstalled() && m_parts.trayAvailable &&
           m_parts.trayAvailable();
}

void CPVMainGUI::EnableTray(bool enable) {
    if (enable) {
        // An icon that is already there is kept. With no tray available yet none is made, and
        // CheckTray makes it once one appears.
        if (!m_wndTaskbarNotifier && m_parts.trayAvailable && m_parts.trayAvailable()) {
            m_wndTaskbarNotifier = std::make_unique<CPVTaskbarNotifier>(Host());
        }
        // Watches for a tray that comes later, or goes while the frame is hidden.
        m_traywatch.Start(2000);
        return;
    }
    // Stopped before the icon goes, so that no later tick creates a new one.
    m_traywatch.Stop();
    if (m_wndTaskbarNotifier) {
        // Nothing else could bring a hidden frame back.
        if (!IsShown()) {
            Iconize(false);
            Show();
            Raise();
        }
        m_wndTaskbarNotifier.reset();
    }
}

// Runs every two seconds while the tray is enabled. A frame hidden in a tray that has gone is
// brought back first, since its icon can no longer be clicked; then a tray that has newly come
// gets its icon, provided the setting still wants one.
void CPVMainGUI::CheckTray() {
    const bool available = m_parts.trayAvailable && m_parts.trayAvailable();
    if (!IsShown() && !available) {
        Iconize(false);
        Show();
        Raise();
    }
    if (!m_wndTaskbarNotifier && available && Settings().Text("ShowSystemTray", "Yes") == "Yes") {
        m_wndTaskbarNotifier = std::make_unique<CPVTaskbarNotifier>(Host());
    }
}

void CPVMainGUI::UpdateTray() {
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::UpdateTray")) {
        return;
    }
    if (m_wndTaskbarNotifier) {
        m_wndTaskbarNotifier->SetTooltip(
            wxString::Format(_("Total Speed:\n Download: %.2fkB/s\n Upload: %.2fkB/s"),
                             app.GetDownloadSpeed(), app.GetUploadSpeed()));
    }
}

void CPVMainGUI::ShowLocalBrowser(bool show) {
    if (show) {
        // Shown before the split, because the pane may have been hidden since the frame was built.
        // The position 0 then puts the sash in the middle.
        m_localpane->GetWindow()->Show();
        m_browsersplitter->SplitVertically(m_localpane->GetWindow(), m_remotepane->GetWindow(), 0);
    } else if (m_browsersplitter->IsSplit()) {
        // Unsplit hides the pane it is given and does not destroy it, so a later call can split it
        // in again.
        m_browsersplitter->Unsplit(m_localpane->GetWindow());
    }
}

// ---------------------------------------------------------------------------
// Connected state, timer, activity log

void CPVMainGUI::SetConnected(bool connected) {
    // Brings the whole frame into one of its two states: commands, panes, notebook page, timer and
    // status line. It is called at start-up, on a login's result and on a disconnect, and talks to
    // no server itself about the session; logging out is left to the caller.
    PVMainWindowHost& app = Host();
    m_connected = connected;
    // A rule without a value for this switch leaves its command as it is; the others are set
    // through EnableCommand.
    for (const PVCommandRule& rule : PVCommandTable::Rules()) {
        if (const auto enabled = PVCommandTable::EnabledAfterSwitch(rule.id, connected, m_parts.built)) {
            EnableCommand(rule.id, *enabled);
        }
    }
    m_localpane->GetWindow()->Enable(connected);
    m_remotepane->GetWindow()->Enable(connected);
    m_notebook->Enable(connected);
    // ChangeSelection sends no page-change events, unlike SetSelection. Connected shows the
    // transfers (0), disconnected the log (1).
    m_notebook->ChangeSelection(connected ? 0 : 1);
    wxString status;
    if (connected) {
        status = _("Logged in as: ") + Settings().Text("UserName");
        GetFileBrowserLocal(true)->Populate(true);
        m_remotepane->Populate(true);
        // With a failed login on record, neither the saved queue nor a pending link is taken up
        // here.
        if (app.GetFailedLoginCount() == 0) {
            // After a disconnect and a new login the rows are still listed:
            // restoring the saved queue again would list them twice.
            if (m_list->GetRowCount() == 0) {
                m_list->Populate();
            } else {
                // The rows are already there, so what remains is a link that was waiting for the
                // login.
                app.QueuePendingLink();
            }
        }
        m_list->UpdateToolbar();
        m_timer.Start(1000);
    } else {
        status = _("Disconnected.");
        GetFileBrowserLocal(true)->ClearItems();
        m_remotepane->ClearItems();
        m_timer.Stop();
        // Clears the figures of the last tick, which nothing would refresh now that the timer is
        // stopped. Field 0 gets the state itself below.
        for (int field = 1; field <= 4; ++field) {
            SetStatusText(wxEmptyString, field);
        }
    }
    SetStatusText(status, 0);
}

// The one-second tick of a connected frame. It gathers the list's counts and the host's speeds
// into texts for title, status line and tray, and then lets the list start or check transfers.
void CPVMainGUI::OnGUITimer(wxTimerEvent&) {
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::OnGUITimer")) {
        return;
    }
    PVTransferSummary uploads;
    uploads.files = m_list->GetTotalUploads();
    uploads.completed = m_list->GetCompletedUploads();
    uploads.active = m_list->GetActiveUploads();
    uploads.speed = app.GetUploadSpeed();
    PVTransferSummary downloads;
    downloads.files = m_list->GetTotalDownloads();
    downloads.completed = m_list->GetCompletedDownloads();
    downloads.active = m_list->GetActiveDownloads();
    downloads.speed = app.GetDownloadSpeed();
    const libpvapi::SessionInfo& figures = app.Services().account.GetAuthInfo().session_info;
    const PVTickTexts texts =
        MakeTickTexts(m_basetitle, uploads, downloads, figures.bandwidth_left, figures.diskspace_left);
    SetTitle(texts.title);
    // Status field 0 holds the login state, so the four texts are shifted by one: fields[0] goes
    // to field 1 and fields[3] to field 4.
    for (int field = 1; field <= 4; ++field) {
        SetStatusText(texts.fields[field - 1], field);
    }
    UpdateTray();
    // A dialog opened by the list runs its own loop, in which further ticks
    // arrive: they must not hand over more work meanwhile.
    if (!m_draining) {
        // Set around both calls: a nested tick still refreshes the texts above but skips this
        // block.
        m_draining = true;
        m_list->ProcessQueue();
        m_list->CheckErroredTransfers();
        m_draining = false;
    }
}

// Sends a message to the debug log, to the activity page with the date and time in front, and on
// request to a message box. The box is modal, so with popup the call returns only when the user
// has dismissed it, and timers and other events run meanwhile.
void CPVMainGUI::LogMessage(const wxString& text, bool popup) {
    Host().Services().logs.DebugPrintf("%s\n", static_cast<const char*>(text.utf8_str()));
    if (m_activitylog != nullptr) {
        m_activitylog->AppendText(wxDateTime::Now().Format("%c: ") + text + "\n");
    }
    if (popup) {
        PVMessageBox(text, _("Trovel message"), wxOK | wxICON_INFORMATION, this);
    }
}

// The gate at the start of most handlers: events may still arrive after the application has
// stopped running. The handler's name goes into the log, so that an ignored command can be traced.
bool CPVMainGUI::IsRunningFor(const char* handler) const {
    if (Host().Services().account.IsRunning()) {
        return true;
    }
    Host().Services().logs.DebugPrintf("MAINGUI: %s ignored! The application is not running.\n", handler);
    return false;
}

// ---------------------------------------------------------------------------
// Login

bool CPVMainGUI::DoDefaultLogin(bool relogin) {
    // Logs in with the credentials in the settings store, where the login dialog has put them.
    // True means that a login was started, not that it succeeded; the outcome comes later through
    // OnLoginResult. The checks run in a fixed order: fields, change of account, character set,
    // and then the start.
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::DoDefaultLogin")) {
        return false;
    }
    // One login at a time: a second one would replace the first one's
    // thread and progress window while its result is still to come.
    if (app.HasLoginThread() || m_loginframe != nullptr) {
        app.Services().logs.DebugPrintf("MAINGUI: %s refused: a login is already running.\n",
                                        "CPVMainGUI::DoDefaultLogin");
        return false;
    }
    wxConfigBase* config = Settings().Store();
    if (config == nullptr) {
        return false;
    }
    const PVLoginCredentials credentials = ReadLoginCredentials(*config);
    enum class Outcome { Started, Refused, KeptPreviousAccount };
    // The lambda gives the many early ends one common way out, so that the clean-up of the stored
    // password below is decided in a single place.
    const Outcome outcome = [&] {
        if (const auto refusal = CheckLoginFields(credentials, relogin)) {
            app.Services().logs.Activity(refusal->text, refusal->popup);
            return Outcome::Refused;
        }
        // Asked for when the address differs from the last one used and there is something to
        // lose, as judged from the rows in the list and the saved queue.
        if (MustConfirmAccountChange(credentials, m_list->GetRowCount(), HasSavedQueue(*config))) {
            const int answer =
                PVMessageBox(_("Logging in with a new email will clear your current queued items "
                               "and saved email message history. Are you sure?"),
                             _("Confirm action"), wxOK | wxCANCEL | wxICON_WARNING, this);
            if (answer != wxOK) {
                // The user keeps the old account. This has an outcome of its own because the
                // password clean-up after the lambda must be left out for it.
                KeepPreviousAccount(*config, credentials.lastUser);
                return Outcome::KeptPreviousAccount;
            }
            // The old account's rows and messages go before the login starts, so they are gone
            // even if that login then fails.
            m_list->ClearQueue();
            ForgetPreviousAccountMessages(*config, credentials.lastUser);
        }
        const pvplatform::CodePage systemCodePage;
        // A code page supplied with the parts takes the place of the system's own. The system one
        // is a local object that outlives the check using it.
        const pvplatform::CodePage& codePage = m_parts.codePage ? *m_parts.codePage : systemCodePage;
        if (const auto refusal = CheckLoginCharset(credentials, codePage)) {
            app.Services().logs.Activity(refusal->text, refusal->popup);
            return Outcome::Refused;
        }
        return StartLogin(credentials, relogin) ? Outcome::Started : Outcome::Refused;
    }();
    // Comes after StartLogin, which was handed the password from the local credentials, so the
    // stored one is no longer needed for this login.
    if (outcome != Outcome::KeptPreviousAccount) {
        ForgetPasswordUnlessSaved(*config);
    }
    return outcome == Outcome::Started;
}

// Logs in with credentials given by the caller instead of the stored ones, and without the checks
// and questions of DoDefaultLogin. The two true arguments make it a silent repeat: the progress
// window stays hidden and LastUserName is not rewritten.
bool CPVMainGUI::DoAutomaticLogin(const wxString& user, const wxString& password) {
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::DoAutomaticLogin")) {
        return false;
    }
    if (app.HasLoginThread() || m_loginframe != nullptr) {
        app.Services().logs.DebugPrintf("MAINGUI: %s refused: a login is already running.\n",
                                        "CPVMainGUI::DoAutomaticLogin");
        return false;
    }
    PVLoginCredentials credentials;
    credentials.user = user;
    credentials.lastUser = user;
    credentials.password = password;
    return StartLogin(credentials, true, true);
}

// The common last step of both logins: it starts the server call, records it, and puts the frame
// into its waiting state. Callers must have made sure that no other login is running, because
// m_loginframe is overwritten here.
bool CPVMainGUI::StartLogin(const PVLoginCredentials& credentials, bool relogin, bool fromMemory) {
    PVMainWindowHost& app = Host();
    if (!relogin) {
        app.Services().logs.Activity(_("Login attempt with Email ") + credentials.user, false);
    }
    CPVAPIThread* worker = nullptr;
    try {
        worker = app.StartLoginCall(credentials.user, credentials.password);
    } catch (const wxString& text) {
        // The host reports a failed start by throwing the message text. Nothing has been recorded
        // or disabled at this point, so the frame stays usable and no result is awaited.
        app.Services().logs.Activity(text, true);
        return false;
    }
    ++m_loginattempts;
    app.RecordLogin(worker, credentials.user, credentials.password);
    // DoDefaultLogin later compares with this name to notice a change of account.
    if (!fromMemory) {
        Settings().Write("LastUserName", credentials.user);
    }
    // Created for a silent login as well, though not shown then: OnLoginResult accepts a result
    // only while this pointer is set.
    m_loginframe = new CPVLoginFrame(this, credentials.user, app);
    if (!relogin) {
        m_loginframe->Show();
    }
    // Remembers whether this login did the disabling. If a modal dialog had already disabled the
    // frame, OnLoginResult must not enable it under that dialog.
    m_logindisabledframe = IsEnabled();
    if (m_logindisabledframe) {
        Disable();
    }
    return true;
}

// Ends the waiting state that StartLogin began. The return value tells whether a login was waiting
// for this result, not whether it succeeded: a failed login also returns true.
bool CPVMainGUI::OnLoginResult(bool success, bool showError) {
    PVMainWindowHost& app = Host();
    // Without a progress window no login is under way here, for instance when a result arrives
    // after DeleteLoginDialog has cleared the pointer. The frame's state is then left as it is.
    if (m_loginframe == nullptr) {
        app.Services().logs.DebugPrintf(
            "Login result without login progress dialog? Ignoring and returning false.\n");
        return false;
    }
    // A frame disabled by something else (a modal dialog) stays so until
    // that ends.
    if (m_logindisabledframe) {
        m_logindisabledframe = false;
        Enable();
    }
    if (app.HasQueuedCalls()) {
        app.Services().logs.DebugPrintf(
            "There are saved functions, so this login comes from a invalid session. Not reporting the result "
            "on standard log.\n");
    } else {
        LogMessage(success ? _("Login successful") : _("Login attempt failed"), false);
    }
    // A failure goes through here too and puts the frame into the disconnected state, even if it
    // was connected before a repeated login.
    SetConnected(success);
    DeleteLoginDialog();
    if (success) {
        return true;
    }
    if (showError) {
        PVMessageBox(_("Authentication failure. Please check your Email/password and try again."),
                     _("Login error"), wxOK, this);
    }
    // After a failure the login dialog is offered again, unless a close is waiting. The command is
    // posted and not called, so this method returns before OnNew opens its modal loop.
    if (!app.Services().dialogs.IsClosePending()) {
        wxCommandEvent again(wxEVT_MENU, kNewConnectionCommand);
        wxPostEvent(GetEventHandler(), again);
    }
    return true;
}

// Removes the progress window of the login that has ended. The window is looked up by name as well
// as by the stored pointer, and the two are compared, so that a pointer to a window already gone
// is noticed and not used.
void CPVMainGUI::DeleteLoginDialog() {
    PVMainWindowHost& app = Host();
    wxWindow* child = FindWindowByName("loginframe", this);
    // FindWindowByName searches all levels below the frame, but the progress window is a direct
    // child, so a deeper match is dropped.
    if (child != nullptr && child->GetParent() != this) {
        child = nullptr;
    }
    const bool match = child != nullptr && child == m_loginframe;
    if (!match) {
        if (m_loginframe == nullptr && child != nullptr) {
            app.Services().logs.DebugPrintf(
                "Login progress dialog pointer is null, but there is a login dialog child.\n");
        } else if (m_loginframe == nullptr) {
            app.Services().logs.DebugPrintf(
                "Login progress dialog pointer is NULL, and so is the child dialog.\n");
        } else if (child != nullptr) {
            app.Services().logs.DebugPrintf(
                "Login progress dialog pointer and child dialog pointer do not match.\n");
        } else {
            app.Services().logs.DebugPrintf(
                "Login progress dialog pointer was found but dialog doesn't exist anymore.\n");
        }
    }
    // The assertion reports a mismatch in debug builds; the clean-up after it runs either way and
    // destroys the window that was really found.
    wxASSERT_MSG(match, "temp && match");
    m_loginframe = nullptr;
    if (child != nullptr) {
        // Destroy on a top-level window takes effect later, at idle time. Taken out of the child
        // list and hidden now, the window can no longer be seen or be found by name in place of
        // the next login's.
        RemoveChild(child);
        child->Hide();
        child->Destroy();
    }
}

// Opens the login dialog and, on OK, starts the login with what the dialog has stored. ShowModal
// runs its own event loop, in which the frame may be closed or this handler may be entered again,
// so the code after it has to check the state anew.
void CPVMainGUI::OnNew(wxCommandEvent&) {
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::OnNew")) {
        return;
    }
    if (app.Services().dialogs.IsClosePending()) {
        app.Services().logs.DebugPrintf("MAINGUI: %s ignored! The main gui is closing.\n",
                                        "CPVMainGUI::OnNew");
        return;
    }
    // Counts the OnNew calls on the stack and is declared first, so its destructor runs last, on
    // each way out. If ShutDown runs with two calls nested, it just sets m_destroylater: the inner
    // return brings the count to 1, the outer one to 0, and then the frame is destroyed, when no
    // call of this method still uses it.
    struct Depth {
        CPVMainGUI& frame;
        explicit Depth(CPVMainGUI& f) : frame(f) { ++frame.m_newdepth; }
        ~Depth() {
            if (--frame.m_newdepth == 0 && frame.m_destroylater) {
                frame.Destroy();
            }
        }
    } depth(*this);
    int answer = wxID_CANCEL;
    {
        // This handler alone destroys the dialog, whoever ended it: once, and
        // with it leaves the count of open dialogs.
        auto dialog = std::make_unique<CPVLoginDialog>(this, app, m_parts.webBrowser);
        // Lets OnQuit and OnCloseWindow end the dialog while its loop runs. They clear the pointer
        // too, but leave the deletion to this block.
        m_logindialog = dialog.get();
        answer = dialog->ShowModal();
        m_logindialog = nullptr;
    }
    if (!app.Services().account.IsRunning()) {
        // The frame was closed meanwhile: the normal exit ends the program.
        app.Services().logs.DebugPrintf("MAINGUI: %s (2) ignored! The application is not running.\n",
                                        "CPVMainGUI::OnNew");
        return;
    }
    // The dialog has written its fields to the store before returning OK, and DoDefaultLogin reads
    // them from there.
    if (answer == wxID_OK) {
        DoDefaultLogin(false);
    }
}

void CPVMainGUI::OnDisconnect(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnDisconnect")) {
        return;
    }
    // The timer and the panes are stopped before the session is given up, so that no tick works on
    // it afterwards. The message comes last because its box holds this handler until it is
    // dismissed.
    SetConnected(false);
    Host().Logout();
    LogMessage(_("You have been disconnected"), true);
}

// ---------------------------------------------------------------------------
// Quit and the close sequence

void CPVMainGUI::OnQuit(wxCommandEvent&) {
    // Asks the host for a close instead of closing directly. If open dialogs stand in the way, the
    // one that belongs to a login is ended here, and any other is left to the user, whose
    // attention is drawn to it.
    PVMainWindowHost& app = Host();
    app.Services().logs.DebugPrintf("MAINGUI: Quitting application.\n");
    if (!app.Services().account.IsRunning() || app.Services().dialogs.IsClosePending()) {
        return;
    }
    // True means that the close event has gone out. Otherwise the request stays pending and the
    // cases below look at what holds it up.
    if (app.RequestClose(true)) {
        app.Services().logs.DebugPrintf("MAINGUI: Close event sent to main GUI.\n");
        return;
    }
    // A count of 1 together with the pointer means that the login dialog is the one open dialog;
    // with a second one open, ending it would not free the way.
    if (app.Services().dialogs.Count() == 1 && m_logindialog != nullptr) {
        // Its owner counts it as closed once its loop has ended; the pending
        // close then happens.
        EndLoginDialog();
        m_logindialog = nullptr;
        app.Services().logs.DebugPrintf(
            "MAINGUI - OnQuit: After closing login dialog, Close event sent to main GUI.\n");
        return;
    }
    if (app.Services().dialogs.Count() == 1 && m_loginframe != nullptr) {
        // A login that may never answer must not hold the quit up: it is
        // given up, and the pending close follows once its window has gone.
        app.Services().logs.DebugPrintf("MAINGUI - OnQuit: Cancelling the running login before closing.\n");
        app.CancelLoginThread();
        return;
    }
    app.Services().logs.DebugPrintf(
        "MAINGUI - OnQuit: Ineffectual close: the application has open dialogs.\n");
    AskForAttention();
}

// Collects the facts, lets DecideClose choose and carries the choice out. Two cases go on to
// ShutDown after the switch; the others return from inside it.
void CPVMainGUI::OnCloseWindow(wxCloseEvent& event) {
    PVMainWindowHost& app = Host();
    app.Services().logs.DebugPrintf("MAINGUI: Close button clicked.\n");
    PVCloseInput input;
    input.running = app.Services().account.IsRunning();
    input.minimizeOnClose = Settings().Text("MinimizeOnClose", "No") == "Yes";
    // A close that cannot be vetoed comes from a forced close or the end of the session, so the
    // decision has to know about it.
    input.canVeto = event.CanVeto();
    input.openDialogs = app.Services().dialogs.Count();
    input.loginDialogOpen = m_logindialog != nullptr;
    switch (DecideClose(input)) {
        case PVCloseAction::Ignore:
            app.Services().logs.DebugPrintf("MAINGUI: %s ignored! The application is not running.\n",
                                            "CPVMainGUI::OnCloseWindow");
            return;
        case PVCloseAction::Minimize:
            MinimizeToSystemTray(true, true);
            // The veto tells the sender that the window stays; here it has just been minimized or
            // hidden.
            event.Veto();
            return;
        case PVCloseAction::Refuse:
            app.Services().logs.DebugPrintf(
                "MAINGUI - OnCloseWindow: Ineffectual close: the application has open dialogs.\n");
            AskForAttention();
            event.Veto();
            return;
        case PVCloseAction::Pending:
            app.Services().logs.DebugPrintf(
                "MAINGUI - OnCloseWindow: Close deferred until the open dialogs are closed.\n");
            AskForAttention();
            // Leaves a request with the host, so that the close is made up for once the dialogs
            // have gone. Until then nothing destroys the frame.
            app.RequestClose(true);
            return;
        case PVCloseAction::EndLoginDialog:
            // OnNew is still on the stack in this case. ShutDown sees that in m_newdepth and
            // leaves the destruction of the frame to it.
            EndLoginDialog();
            m_logindialog = nullptr;
            break;
        case PVCloseAction::Shutdown:
            break;
    }
    ShutDown();
}

// Needs a non-null m_logindialog, which both callers establish first. EndModal just asks the loop
// to end; the dialog is deleted by OnNew when ShowModal has returned there.
void CPVMainGUI::EndLoginDialog() {
    // The session's end may have ended its loop already: a second end would
    // be a failed assertion.
    if (m_logindialog->IsModal()) {
        m_logindialog->EndModal(wxID_CANCEL);
    }
}

void CPVMainGUI::AskForAttention() {
    // The toolkit's request runs the main loop's pending events first; there
    // is none before start-up has finished.
    if (Host().HasMainLoop()) {
        RequestUserAttention(wxUSER_ATTENTION_INFO);
    }
}

// Does the final work in a fixed order: no more ticks or input, the session ended, the settings
// saved, and then the window taken away. Whether the frame is destroyed at once depends on OnNew
// still being active.
void CPVMainGUI::ShutDown() {
    PVMainWindowHost& app = Host();
    app.Services().logs.DebugPrintf("MAINGUI: Shutting down.\n");
    m_timer.Stop();
    Disable();
    app.PrepareShutdown();
    app.Logout();
    // Before Hide, because the saved state includes whether the frame is shown.
    SaveGeometry();
    Hide();
    // Hands the copied data over to the system, so that it can still be pasted after the program
    // has ended.
    wxTheClipboard->Flush();
    // The list saves the queue as the window goes: a join still running
    // must have marked its row finished by then, or the whole file would be
    // restored as an unfinished download and fetched again.
    app.WaitForPartJoins();
    // An OnNew further up the stack still uses this object; its Depth guard destroys the frame
    // when the last such call returns.
    if (m_newdepth > 0) {
        m_destroylater = true;
    } else {
        Destroy();
    }
}

void CPVMainGUI::SaveGeometry() {
    PVMainWindowHost& app = Host();
    PVFrameState state;
    state.shown = IsShown();
    state.iconized = IsIconized();
    state.maximized = IsMaximized();
    // The client area is recorded, not the outer size, while the position is that of the whole
    // window.
    const wxSize client = GetClientSize();
    const wxPoint position = GetPosition();
    state.clientWidth = client.GetWidth();
    state.clientHeight = client.GetHeight();
    state.x = position.x;
    state.y = position.y;
    state.sash = m_mainsplitter->GetSashPosition();
    state.browsersSplit = m_browsersplitter->IsSplit();
    state.browserSash = m_browsersplitter->GetSashPosition();
    if (state.shown && !state.iconized) {
        app.Services().logs.DebugPrintf("saving frame position\n");
    }
    // GeometryToSave decides which values are worth keeping in this state, and just those are
    // written; the others keep what the store had.
    for (const PVConfigValue& value : GeometryToSave(state)) {
        if (value.key == "SashPos") {
            app.Services().logs.DebugPrintf("Saving sash position\n");
        } else if (value.key == "BrowserSashPos") {
            app.Services().logs.DebugPrintf("Saving browser sash position\n");
        }
        Settings().Write(value.key, value.value);
    }
}

void CPVMainGUI::OnIconize(wxIconizeEvent& event) {
    // False, because the window manager has already iconized or restored the frame and another
    // Iconize call would repeat that. What is left to do is hiding to the tray or showing again.
    MinimizeToSystemTray(event.IsIconized(), false);
    event.Skip();
}

// ---------------------------------------------------------------------------
// Commands

void CPVMainGUI::OnAbout(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnAbout")) {
        return;
    }
    PVMessageBox(_("Version ") + PV_VERSION_TEXT + "\n" +
                     _("Copyright (C) Parcelvia. All rights reserved.\nParcelvia and Trovel are names of "
                       "the Parcelvia file-sharing service."),
                 _("About Parcelvia Trovel"), wxOK | wxICON_INFORMATION, this);
}

// Without a browser part nothing happens, and a failure goes to the debug log alone.
void CPVMainGUI::OpenWebPage(const wxString& address) {
    if (m_parts.webBrowser && !m_parts.webBrowser->Open(std::string(address.utf8_str()))) {
        Host().Services().logs.DebugPrintf("MAINGUI: the web browser did not open %s\n",
                                           address.utf8_str().data());
    }
}

void CPVMainGUI::OnFeedback(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnFeedback")) {
        return;
    }
    if (PVMessageBox(
            _("The Trovel will now open a browser window.\n\nYou can then send us feedback about the "
              "Trovel, suggest new features, improvements or report errors."),
            _("Send feedback"), wxOK | wxCANCEL | wxICON_INFORMATION, this) != wxOK) {
        return;
    }
    // The address is built with the program version and the system's description, so the page can
    // receive them.
    OpenWebPage(FeedbackPageAddress(PublicSiteAddress(), PV_VERSION_TEXT, wxGetOsDescription()));
}

void CPVMainGUI::OnUpgrade(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnUpgrade")) {
        return;
    }
    if (PVMessageBox(
            _("The Trovel will now open a browser window.\n\nYou can then choose the premium service "
              "that best suits your needs."),
            _("Upgrade account"), wxOK | wxCANCEL | wxICON_INFORMATION, this) != wxOK) {
        return;
    }
    OpenWebPage(PremiumServicesPageAddress(PublicSiteAddress()));
}

void CPVMainGUI::OnShowFAQ(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnShowFAQ")) {
        return;
    }
    // Worked out before the question, since the message names the address for users whose browser
    // does not open.
    const wxString address = QuestionsPageAddress(PublicSiteAddress());
    if (PVMessageBox(
            _("The Trovel will now open a browser window where you can see the FAQ.\n\nIf the browser "
              "window doesn't open, please open ") +
                address + _(" manually."),
            _("FAQ"), wxOK | wxCANCEL | wxICON_INFORMATION, this) != wxOK) {
        return;
    }
    OpenWebPage(address);
}

void CPVMainGUI::OnShowChangelog(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnShowChangelog")) {
        return;
    }
    ShowChangelog();
}

// Shows Changelog.txt from the program's folder. A missing or unreadable file is logged and no
// dialog appears.
void CPVMainGUI::ShowChangelog() {
    PVMainWindowHost& app = Host();
    // The name is joined on without a separator, so the folder has to come with one at its end.
    const wxString path = app.GetExecutableFolder() + "Changelog.txt";
    if (!wxFileName::FileExists(path)) {
        app.Services().logs.DebugPrintf("MAINGUI: no change log at %s\n",
                                        static_cast<const char*>(path.utf8_str()));
        return;
    }
    wxTextFile file;
    // Keeps wxWidgets from showing its own error message when the file cannot be opened; it stays
    // in force until the method returns.
    wxLogNull quiet;
    // wxConvAuto recognises the encoding from a byte order mark and otherwise tries UTF-8 first.
    if (!file.Open(path, wxConvAuto())) {
        app.Services().logs.DebugPrintf("There was a changelog to be shown but it could not be opened\n");
        return;
    }
    wxString text;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        text += file[i] + "\n";
    }
    CPVMessageDialog dialog(this, _("Changes and news in this release"),
                            _("You're running the Parcelvia Trovel ") + PV_VERSION_TEXT +
                                _(" for the first time\n\nBelow is a list of changes in this release:"),
                            true, text, true, wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString,
                            false, Host().Services().dialogs, Host().Services().settings);
    dialog.ShowModal();
}

void CPVMainGUI::OnPreferences(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnPreferences") || !m_parts.showPreferences) {
        return;
    }
    const long hiddenBefore = Settings().Long("HideLocalBrowser", 0);
    m_parts.showPreferences(this, m_parts.preferencesHost);
    const long hiddenAfter = Settings().Long("HideLocalBrowser", 0);
    // Acts on a change alone. If the value was 1 and is now 0, hiddenBefore != 0 is true and the
    // pane is shown; from 0 to 1 it is false and the pane is hidden. An unchanged value leaves the
    // sash where the user put it.
    if (hiddenAfter != hiddenBefore) {
        ShowLocalBrowser(hiddenBefore != 0);
    }
}

void CPVMainGUI::OnAccountInfo(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnAccountInfo") || !m_parts.showAccountInfo) {
        return;
    }
    m_parts.showAccountInfo(this, m_parts.mainHost);
}

void CPVMainGUI::OnOpenAddressBook(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnOpenAddressBook") || !m_parts.showAddressBook) {
        return;
    }
    m_parts.showAddressBook(this, m_parts.addressBookHost);
}

void CPVMainGUI::OnBrowseLocalFiles(wxCommandEvent&) {
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::OnBrowseLocalFiles")) {
        return;
    }
    // The file dialog does not count itself, so it is counted here. A close requested meanwhile
    // then waits until this handler is done with the list; the matching Remove stands at the end,
    // and no return may come between the two.
    app.Services().dialogs.Add();
    wxArrayString paths;
    const int answer = m_parts.chooseFiles(this, paths);
    if (answer == wxID_OK) {
        const PVChosenFiles chosen = ChosenFilesText(paths);
        for (const wxString& line : chosen.refused) {
            LogMessage(line, false);
        }
        // Empty after a choice in which no file could be accepted. Otherwise all the accepted
        // files go to the list as the text of one item.
        if (!chosen.text.empty()) {
            CPVQueueItem item;
            item.text = chosen.text;
            m_list->QueueItem(item);
        }
    }
    app.Services().dialogs.Remove();
}

void CPVMainGUI::OnForceCrash(wxCommandEvent&) {
    PVMainWindowHost& app = Host();
    // Set before the crash, since nothing after it would run.
    app.SetCrashTestExitCode();
    app.Services().logs.Activity(_("The application was forced to crash"), false);
    app.Services().logs.DebugPrintf("Transfers state: %i(%i) downloads, %i(%i) uploads\n",
                                    m_list->GetTotalDownloads(), m_list->GetActiveDownloads(),
                                    m_list->GetTotalUploads(), m_list->GetActiveUploads());
    // A crash skips the normal way out, in which the queue is saved as the window goes, so it is
    // saved here first.
    m_list->SaveQueue();
    if (m_parts.crash) {
        m_parts.crash();
    }
}

void CPVMainGUI::OnFocusLocalView(wxCommandEvent&) {
    GetFileBrowserLocal(true)->FocusList();
}

void CPVMainGUI::OnFocusRemoteView(wxCommandEvent&) {
    m_remotepane->FocusList();
}

void CPVMainGUI::OnFocusTransfers(wxCommandEvent&) {
    m_list->GetWindow()->SetFocus();
}

void CPVMainGUI::OnFocusDownloadField(wxCommandEvent&) {
    m_urltext->SetFocus();
}

// ---------------------------------------------------------------------------
// Links typed or pasted

void CPVMainGUI::OnUrlDownload(wxCommandEvent&) {
    // Tries the typed text as a file link, then as a folder link, and last as one of the forms the
    // main application takes. The first two empty the field. Text that none of them accepts stays
    // there to be corrected, and a message says so.
    PVMainWindowHost& app = Host();
    if (!IsRunningFor("CPVMainGUI::OnUrlDownload")) {
        return;
    }
    if (!app.Services().account.CanDownload()) {
        m_list->CheckAccountAllowance(false);
        return;
    }
    // Trim() cuts the right end and Trim(false) the left, so a link pasted with blanks or a line
    // break around it is still recognised.
    const wxString text = wxString(m_urltext->GetValue()).Trim().Trim(false);
    const wxString host = WebSiteHost();
    const PVFoundLink link = FindSingleLink(text, host);
    if (link.kind == PVFoundLink::Kind::File) {
        CPVQueueItem item;
        // The link is built anew from the id found, so the queue gets one form however the user
        // wrote it.
        item.text = CanonicalFileLink(host, link.id);
        m_list->QueueItem(item);
        m_urltext->Clear();
        return;
    }
    if (link.kind == PVFoundLink::Kind::Folder) {
        RunFolderLink(link.id);
        m_urltext->Clear();
        return;
    }
    app.Services().logs.DebugPrintf(
        "MAINGUI: Adding link failed, trying for local/parcelvia:// link from the main app facility\n");
    // The intake takes every text it is given and only logs what it cannot
    // use; typed text it cannot use gets the message with its hint instead.
    if (ParseExternalLink(text, PublicSiteAddress()).kind != PVExternalLink::Kind::Malformed &&
        app.AddNewIDLink(text)) {
        return;
    }
    LogMessage(NotALinkMessage(text, host), true);
}

void CPVMainGUI::OnMultiDownload(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnMultiDownload")) {
        return;
    }
    CPVMessageDialog dialog(
        this, _("Add download links"),
        _("Enter or paste the download links you would like added to your transfer queue."), true,
        wxEmptyString, false, wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, false,
        Host().Services().dialogs, Host().Services().settings);
    // The text is read after OK; any other answer drops it.
    if (dialog.ShowModal() != wxID_OK) {
        return;
    }
    const wxString host = WebSiteHost();
    // Each link found is handled in turn, and a folder link may open a dialog of its own before
    // the next one is looked at.
    for (const PVFoundLink& link : FindLinksInLines(dialog.GetText())) {
        if (link.kind == PVFoundLink::Kind::Folder) {
            RunFolderLink(link.id);
        } else {
            CPVQueueItem item;
            item.text = CanonicalFileLink(host, link.id);
            m_list->QueueItem(item);
        }
    }
}

// Connects the folder link procedure to this frame. The procedure gets functions for choosing,
// browsing, queueing, the remembered action and logging, and so needs to know neither the windows
// nor the settings.
void CPVMainGUI::RunFolderLink(const wxString& id) {
    PVFolderLinkServices services;
    services.choose = [this](const wxString& folder) {
        // Without a chooser a default PVFolderChoice is returned in place of an answer.
        return m_parts.chooseFolder ? m_parts.chooseFolder(this, folder, m_parts.browserHost)
                                    : PVFolderChoice();
    };
    services.browse = [this](const wxString& folder) { m_remotepane->EnterSharedFolder(folder); };
    services.queue = [this](const CPVQueueItem& item) { m_list->QueueItem(item); };
    services.readAction = [this] { return Settings().Text("SharedFolderAddAction"); };
    services.writeAction = [this](const wxString& value) {
        Settings().Write("SharedFolderAddAction", value);
    };
    services.debugLog = [this](const wxString& line) {
        // The line is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        Host().Services().logs.DebugPrintf("%s", line.utf8_str().data());
    };
    RunFolderLinkProcedure(id, WebSiteHost(), services);
}

// ---------------------------------------------------------------------------
// Speed dial

void CPVMainGUI::OnSpeedDial(wxCommandEvent&) {
    if (!IsRunningFor("CPVMainGUI::OnSpeedDial")) {
        return;
    }
    // Built afresh for each click, so it shows the current settings. PopupMenu returns once the
    // menu has closed, and the pointer keeps it alive until then.
    std::unique_ptr<wxMenu> menu = MakeSpeedDialMenu();
    PopupMenu(menu.get());
}

// Turns the entries worked out from the limits and the stored choices into a menu, in two passes:
// first all items are appended, then the radio items get their states.
std::unique_ptr<wxMenu> CPVMainGUI::MakeSpeedDialMenu() const {
    auto menu = std::make_unique<wxMenu>();
    const auto entries =
        BuildSpeedDialMenu(Settings().Long("RateLimitDownload", 0), Settings().Long("RateLimitUpload", 0),
                           Settings().Long("SpeedDialDownload", 0), Settings().Long("SpeedDialUpload", 0));
    for (const PVSpeedDialEntry& entry : entries) {
        switch (entry.kind) {
            case PVSpeedDialEntry::Kind::Header:
                // A header gets a new id of its own, so that no command handler answers to it.
                menu->Append(wxWindow::NewControlId(), entry.label);
                break;
            case PVSpeedDialEntry::Kind::Separator:
                menu->AppendSeparator();
                break;
            case PVSpeedDialEntry::Kind::Radio:
                menu->AppendRadioItem(entry.id, entry.label, entry.help);
                break;
        }
    }
    // A second pass, because adjacent radio items form a group and the first one appended is
    // checked by default. With the groups complete, checking an entry clears the others of its own
    // group.
    for (const PVSpeedDialEntry& entry : entries) {
        if (entry.kind == PVSpeedDialEntry::Kind::Radio) {
            menu->Enable(entry.id, entry.enabled);
            if (entry.checked) {
                menu->Check(entry.id, true);
            }
        }
    }
    return menu;
}

void CPVMainGUI::OnSpeedDialDownload(wxCommandEvent& event) {
    if (!IsRunningFor("CPVMainGUI::OnSpeedDialDownload")) {
        return;
    }
    // The ids of the range are consecutive, so the difference is the place in the menu: the first
    // id stores 0 and the third stores 2.
    Settings().Write("SpeedDialDownload", event.GetId() - pvcmd::kSpeedDialDownloadFirst);
    // Makes the host read the new choice back from the settings at once.
    Host().ReadSpeedDialSettings();
}

void CPVMainGUI::OnSpeedDialUpload(wxCommandEvent& event) {
    if (!IsRunningFor("CPVMainGUI::OnSpeedDialUpload")) {
        return;
    }
    // Counted from the first upload id, so uploads start at 0 as well and are independent of the
    // download choice.
    Settings().Write("SpeedDialUpload", event.GetId() - pvcmd::kSpeedDialUploadFirst);
    Host().ReadSpeedDialSettings();
}

// ---------------------------------------------------------------------------
// Keys

void CPVMainGUI::OnKey(wxKeyEvent& event) {
    // Receives key presses before the focused control does. A return without Skip uses the key up,
    // which is what happens while the application is not running or the frame is disabled by a
    // login or a dialog.
    PVMainWindowHost& app = Host();
    if (!app.Services().account.IsRunning()) {
        app.Services().logs.DebugPrintf("MAINGUI: %s ignored! The application is not running.\n",
                                        "CPVMainGUI::OnKey");
        return;
    }
    if (!IsEnabled()) {
        app.Services().logs.DebugPrintf("MAINGUI: %s ignored! The main gui is disabled.\n",
                                        "CPVMainGUI::OnKey");
        return;
    }
    const int key = event.GetKeyCode();
    // The modifiers are compared as a whole, so Alt+Shift+F1 does not match. F1 goes to the local
    // view and F2 to the remote one.
    if (event.GetModifiers() == wxMOD_ALT && (key == WXK_F1 || key == WXK_F2)) {
        wxCommandEvent focus(wxEVT_MENU, key == WXK_F1 ? pvcmd::kFocusLocal : pvcmd::kFocusRemote);
        // Sent through the event table as if chosen from the menu, so key and menu item share one
        // handler.
        ProcessWindowEvent(focus);
        return;
    }
    // The desktop opens the menu bar on F10; the Preferences key comes first.
    if (event.GetModifiers() == wxMOD_NONE && key == WXK_F10) {
        // While Preferences is disabled the key does nothing, but it is still used up so that it
        // does not open the menu bar.
        if (GetMenuBar()->IsEnabled(pvcmd::kPreferences)) {
            wxCommandEvent preferences(wxEVT_MENU, pvcmd::kPreferences);
            ProcessWindowEvent(preferences);
        }
        return;
    }
    // Passes on the keys not handled above; without this, typing in the frame's controls and the
    // menu shortcuts would stop working.
    event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(CPVMainGUI, wxFrame)
    EVT_MENU(pvcmd::kNewConnection, CPVMainGUI::OnNew)
    EVT_MENU(pvcmd::kDisconnect, CPVMainGUI::OnDisconnect)
    EVT_MENU(pvcmd::kQuit, CPVMainGUI::OnQuit)
    EVT_MENU(pvcmd::kAbout, CPVMainGUI::OnAbout)
    EVT_MENU(pvcmd::kPreferences, CPVMainGUI::OnPreferences)
    EVT_MENU(pvcmd::kPreferencesTool, CPVMainGUI::OnPreferences)
    EVT_MENU(pvcmd::kSpeedDial, CPVMainGUI::OnSpeedDial)
    EVT_MENU(pvcmd::kFeedback, CPVMainGUI::OnFeedback)
    EVT_MENU(pvcmd::kUpgrade, CPVMainGUI::OnUpgrade)
    EVT_MENU(pvcmd::kForceCrash, CPVMainGUI::OnForceCrash)
    EVT_MENU(pvcmd::kShowChangelog, CPVMainGUI::OnShowChangelog)
    EVT_MENU(pvcmd::kShowFAQ, CPVMainGUI::OnShowFAQ)
    EVT_MENU(pvcmd::kFocusLocal, CPVMainGUI::OnFocusLocalView)
    EVT_MENU(pvcmd::kFocusRemote, CPVMainGUI::OnFocusRemoteView)
    EVT_MENU(pvcmd::kFocusTransfers, CPVMainGUI::OnFocusTransfers)
    EVT_MENU(pvcmd::kFocusDownloadField, CPVMainGUI::OnFocusDownloadField)
    EVT_MENU(pvcmd::kAccountInfo, CPVMainGUI::OnAccountInfo)
    EVT_MENU(pvcmd::kChooseFiles, CPVMainGUI::OnBrowseLocalFiles)
    EVT_MENU(pvcmd::kAddressBook, CPVMainGUI::OnOpenAddressBook)
    EVT_MENU_RANGE(pvcmd::kSpeedDialDownloadFirst, pvcmd::kSpeedDialDownloadLast, CPVMainGUI::OnSpeedDialDownload)
    EVT_MENU_RANGE(pvcmd::kSpeedDialUploadFirst, pvcmd::kSpeedDialUploadLast, CPVMainGUI::OnSpeedDialUpload)
    EVT_BUTTON(pvcmd::kUrlDownload, CPVMainGUI::OnUrlDownload)
    EVT_BUTTON(pvcmd::kMultiDownload, CPVMainGUI::OnMultiDownload)
    EVT_TEXT_ENTER(pvcmd::kUrlField, CPVMainGUI::OnUrlDownload)
    EVT_TIMER(pvcmd::kGuiTimer, CPVMainGUI::OnGUITimer)
    EVT_CLOSE(CPVMainGUI::OnCloseWindow)
    EVT_ICONIZE(CPVMainGUI::OnIconize)
    EVT_CHAR_HOOK(CPVMainGUI::OnKey)
wxEND_EVENT_TABLE()
    // clang-format on
