#pragma once

// The program's main window: menus, tool bar, the URL row, the two file
// browsers, the transfer list and the activity log, the five-field status
// line, and the close sequence that ends the program.

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "PVCommandIds.h"
#include "PVCommandTable.h"
#include "PVDnD.h"

class CPVLoginFrame;
class CPVTaskbarNotifier;
class CPVToolBar;
struct PVLoginCredentials;
class PVBrowserPane;
class PVTransferList;
struct PVListBrowsers;
class wxArrayString;
class wxBitmapButton;
class wxDialog;
class wxFlexGridSizer;
class wxMenu;
class wxNotebook;
class wxSplitterWindow;
class wxStatusBar;
class wxTextCtrl;
class wxValidator;

namespace pvplatform {
class CodePage;
class WebBrowser;
}  // namespace pvplatform

// Menu command that opens the login dialog.
constexpr int kNewConnectionCommand = pvcmd::kNewConnection;

class PVMainWindowHost;
class PVSettings;
class PVTransferListHost;
class PVBrowserHost;
class PVPreferencesHost;
class PVAddressBookHost;

// The parts of the frame that other parts of the program provide. The
// defaults are the program's own; tests give recording ones. The frame hands
// each window it makes the host of that window, from these parts, as the last
// argument.
struct PVMainGUIParts {
    using ListFactory = std::function<PVTransferList*(
        wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
        const wxValidator& validator, const wxString& name, PVTransferListHost* host)>;
    // Makes a browser pane with the frame's browser host (`browserHost`).
    using BrowserFactory = std::function<PVBrowserPane*(
        wxWindow* parent, bool local, const wxString& keyPrefix, long actions, PVBrowserHost* host)>;
    template <typename Host>
    using DialogFunction = std::function<void(wxWindow* parent, Host* host)>;
    // Asks for files to upload; the dialog's answer, the chosen paths in `paths`.
    using FileChooser = std::function<int(wxWindow* parent, wxArrayString& paths)>;

    ListFactory createList;
    BrowserFactory createBrowser;
    std::shared_ptr<pvplatform::WebBrowser> webBrowser;
    // The windows some commands open; a command stays disabled while its
    // window is missing.
    PVBuiltTargets built;
    DialogFunction<PVPreferencesHost> showPreferences;
    DialogFunction<PVMainWindowHost> showAccountInfo;
    DialogFunction<PVAddressBookHost> showAddressBook;
    FileChooser chooseFiles;
    // Asks how to add another account's shared folder (by its id), with the
    // frame's browser host.
    std::function<PVFolderChoice(wxWindow* parent, const wxString& id, PVBrowserHost* host)> chooseFolder;
    // Whether the desktop has a notification area for the tray icon.
    std::function<bool()> trayAvailable;
    // Hands the crash test to the crash handling once the queue is saved.
    std::function<void()> crash;
    // The 8-bit character set that login texts must fit (null: the system's).
    std::shared_ptr<const pvplatform::CodePage> codePage;

    // The services the frame and its children are handed; the frame needs
    // its own.
    PVMainWindowHost* mainHost = nullptr;
    PVTransferListHost* listHost = nullptr;
    PVBrowserHost* browserHost = nullptr;
    PVPreferencesHost* preferencesHost = nullptr;
    PVAddressBookHost* addressBookHost = nullptr;

    // The program's own parts that need no host; the application object
    // adds the hosts.
    static PVMainGUIParts Defaults();
};

class CPVMainGUI : public wxFrame {
public:
    CPVMainGUI(const wxString& title, const wxPoint& pos, const wxSize& size, PVMainGUIParts parts);
    ~CPVMainGUI() override;

    void RestoreSashPositions();
    void ShowChangelog();
    bool DoDefaultLogin(bool relogin);
    // The automatic login after a lost session, with the lost session's
    // account and password: nothing is read from or written to the
    // configuration, and no progress window is shown.
    bool DoAutomaticLogin(const wxString& user, const wxString& password);
    void LogMessage(const wxString& text, bool popup);
    // The outcome of the login started by DoDefaultLogin; false when no login
    // was waiting for it.
    bool OnLoginResult(bool success, bool showError);
    // Takes the login progress window away.
    void DeleteLoginDialog();
    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected; }
    // Counts the login attempts started.
    int GetLoginAttempts() const { return m_loginattempts; }

    // --- accessors ---
    PVTransferList* GetListCtrl() const { return m_list; }
    CPVToolBar* GetCPVToolBar() const { return m_toolbar; }
    // The local browser, or null while it is hidden (unless forced).
    PVBrowserPane* GetFileBrowserLocal(bool force) const;
    PVBrowserPane* GetFileBrowserRemote() const { return m_remotepane; }
    wxTextCtrl* GetUrlTextCtrl() const { return m_urltext; }
    wxTextCtrl* GetActivityLog() const { return m_activitylog; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxSplitterWindow* GetMainSplitter() const { return m_mainsplitter; }
    wxSplitterWindow* GetBrowserSplitter() const { return m_browsersplitter; }
    wxWindow* GetLowerPanel() const { return m_lowerpanel; }
    wxDialog* GetLoginDialog() const { return m_logindialog; }
    CPVLoginFrame* GetLoginFrame() const { return m_loginframe; }
    const PVBuiltTargets& GetBuiltTargets() const { return m_parts.built; }

    // --- minimizing and the tray ---
    void MinimizeToSystemTray(bool iconize, bool doIconize);
    void EnableTray(bool enable);
    void UpdateTray();
    CPVTaskbarNotifier* GetTaskbarNotifier() const { return m_wndTaskbarNotifier.get(); }
    // The frame may hide only while a tray icon can bring it back.
    bool CanHideToTray() const;
    // While hidden: shows the frame when the tray has gone; without an icon:
    // adds it when a tray has appeared and the preference asks for one.
    void CheckTray();

    // Opens a page of the service's web site in the desktop's browser.
    void OpenWebPage(const wxString& address);

    // The speed-dial menu for the stored limits and choices.
    std::unique_ptr<wxMenu> MakeSpeedDialMenu() const;

private:
    PVMainWindowHost& Host() const { return *m_parts.mainHost; }
    // The settings the frame reads and writes.
    const PVSettings& Settings() const;
    void CreateMenus();
    void CreateStatusLine();
    void CreateLayout();
    void CreateUpperPanel(wxWindow* parent);
    void CreateUrlRow(wxWindow* parent);
    void CreateLowerPanel(wxWindow* parent);
    void ApplyUnavailableCommands();
    void EnableCommand(int id, bool enable);
    // The "ignored" debug line of a handler that needs a running program.
    bool IsRunningFor(const char* handler) const;
    void ShowLocalBrowser(bool show);
    // What the transfer list asks of the browsers and their dialogs.
    PVListBrowsers ListBrowsers();
    void SaveGeometry();
    void ShutDown();
    // `fromMemory`: the automatic login, which writes no setting.
    bool StartLogin(const PVLoginCredentials& credentials, bool relogin, bool fromMemory = false);
    // Ends the login dialog's loop, unless it has ended already.
    void EndLoginDialog();
    // The caption and the task-bar entry flash.
    void AskForAttention();

    void OnNew(wxCommandEvent& event);
    void OnDisconnect(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnPreferences(wxCommandEvent& event);
    void OnSpeedDial(wxCommandEvent& event);
    void OnFeedback(wxCommandEvent& event);
    void OnUpgrade(wxCommandEvent& event);
    void OnForceCrash(wxCommandEvent& event);
    void OnShowChangelog(wxCommandEvent& event);
    void OnShowFAQ(wxCommandEvent& event);
    void OnFocusLocalView(wxCommandEvent& event);
    void OnFocusRemoteView(wxCommandEvent& event);
    void OnFocusTransfers(wxCommandEvent& event);
    void OnFocusDownloadField(wxCommandEvent& event);
    void OnAccountInfo(wxCommandEvent& event);
    void OnBrowseLocalFiles(wxCommandEvent& event);
    void OnOpenAddressBook(wxCommandEvent& event);
    void OnSpeedDialDownload(wxCommandEvent& event);
    void OnSpeedDialUpload(wxCommandEvent& event);
    void OnUrlDownload(wxCommandEvent& event);
    void OnMultiDownload(wxCommandEvent& event);
    void RunFolderLink(const wxString& id);
    void OnGUITimer(wxTimerEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnIconize(wxIconizeEvent& event);
    void OnFrameSize(wxSizeEvent& event);
    void OnKey(wxKeyEvent& event);

    PVMainGUIParts m_parts;
    wxMenu* m_filemenu = nullptr;
    wxMenu* m_optionsmenu = nullptr;
    wxStatusBar* m_statusbar = nullptr;
    CPVToolBar* m_toolbar = nullptr;
    PVBrowserPane* m_localpane = nullptr;
    PVBrowserPane* m_remotepane = nullptr;
    PVTransferList* m_list = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxTextCtrl* m_activitylog = nullptr;
    wxSplitterWindow* m_mainsplitter = nullptr;
    wxSplitterWindow* m_browsersplitter = nullptr;
    wxWindow* m_lowerpanel = nullptr;
    wxFlexGridSizer* m_urlsizer = nullptr;
    wxTextCtrl* m_urltext = nullptr;
    wxBitmapButton* m_addlinkbutton = nullptr;
    wxBitmapButton* m_addlinksbutton = nullptr;
    wxTimer m_timer;
    std::unique_ptr<CPVTaskbarNotifier> m_wndTaskbarNotifier;
    // Checks every couple of seconds that the tray still exists (or has come).
    wxTimer m_traywatch;
    wxDialog* m_logindialog = nullptr;
    CPVLoginFrame* m_loginframe = nullptr;
    // The running login disabled the frame and so enables it again.
    bool m_logindisabledframe = false;
    wxString m_basetitle;
    bool m_draining = false;
    bool m_toolstatesshown = false;
    bool m_connected = false;
    // No browser sash position is stored and the start is maximized: the
    // default position waits for the window manager's final size.
    bool m_defaultsashpending = false;
    bool m_defaultsashmaximized = false;
    int m_loginattempts = 0;
    // While the login question runs, a shutdown leaves destroying the frame
    // to the question's handler, which still uses it when the loop ends.
    int m_newdepth = 0;
    bool m_destroylater = false;

    wxDECLARE_EVENT_TABLE();
};
