#pragma once

// "Properties": the name, description, password, sharing, limits and counts
// of files and folders chosen in a browser, or the description, password and
// recipients of a new upload (upload mode, opened by the transfer list, which
// passes one carrier item and reads it back after OK). What OK sends is
// planned without a window (PVFilePropertiesPlan); the dialog gathers the
// values and sends the plan.

#include <wx/dialog.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "PVFilePropertiesPlan.h"
#include "PVSelectionSummary.h"

class CPVCheckBox;
class PVBrowserHost;
class CPVSizedTextCtrl;
class PVFileBrowserItem;
class wxChoice;
class wxFlexGridSizer;
class wxSpinCtrl;
class wxStaticBoxSizer;
class wxStaticText;
class wxTextCtrl;

// Window ids of the dialog's controls.
constexpr int kPropertiesAddressBookId = 14691;
constexpr int kPropertiesSharedId = 14692;
constexpr int kPropertiesOneEmailId = 14693;
constexpr int kPropertiesEnableLimitsId = 14705;
constexpr int kPropertiesChangeTimeLimitId = 14707;
constexpr int kPropertiesBrowseDestinationId = 14708;
constexpr int kPropertiesLimitActionId = 14709;
constexpr int kPropertiesBusinessId = 14712;

// What the dialog reaches outside itself besides its host. The program's
// defaults suit every opener; tests replace them.
struct PVFilePropertiesHooks {
    // Chooses the destination folder of "Move to folder", starting from the
    // given id; true with the id and name chosen on OK.
    std::function<bool(wxWindow* parent, const wxString& current, wxString& id, wxString& name)> selectfolder;
    // A folder whose sharing the dialog changed at once, as the service now
    // has it (the opening browser updates its row).
    std::function<void(const PVFileBrowserItem& changed)> itemchanged;
    // The pause after the summary is gathered, so that its last counts can be read.
    std::chrono::milliseconds summarypause{1000};
    // Seconds since 1970 (the files' remaining time limits).
    std::function<int64_t()> clock;
};

class CPVFileProperties : public wxDialog {
public:
    using ItemList = std::vector<std::unique_ptr<PVFileBrowserItem>>;

    // Its parent is the host's main frame.
    CPVFileProperties(ItemList& items, bool capabledownload, bool uploadmode, bool isfile, bool foreignshare,
                      PVBrowserHost& host, PVFilePropertiesHooks hooks = PVFilePropertiesHooks());
    ~CPVFileProperties() override;

    bool Validate() override;
    bool TransferDataFromWindow() override;

    void ToggleSharedFields(bool show);
    const PVSelectionSummary& GetSummary() const { return m_summary; }
    const wxString& GetDestinationID() const { return m_destinationid; }
    const wxString& GetDestinationNameText() const { return m_destinationname; }
    int64_t GetTimeLimitSeconds() const { return m_timelimitseconds; }
    // What OK would do with the values the controls hold now.
    PVPropertiesPlan MakePlan() const;

private:
    void CreateControls(bool capabledownload);
    void AddRow(wxFlexGridSizer* grid, const wxString& label, wxWindow* value);
    wxStaticText* AddLabelRow(wxFlexGridSizer* grid, const wxString& label, const wxString& value);
    void CreateNameRows(wxFlexGridSizer* grid, bool capabledownload);
    void CreateFileSection(wxFlexGridSizer* grid);
    void CreateLimitsBlock();
    void CreateUploadSection(wxFlexGridSizer* grid, bool capabledownload);
    void CreateFolderSection(wxFlexGridSizer* grid);
    wxTextCtrl* NewPasswordField(const wxString& value);
    PVSelectionSummary GatherSelectionSummary();
    void GetDestinationName();
    void ShowTimeLimit();
    void ShowDestination();
    bool IsMoveToFolderSelected() const;
    void Refit();
    std::vector<const PVFileBrowserItem*> Items() const;
    PVPropertiesValues ReadValues() const;
    void SendPlan(const PVPropertiesPlan& plan);
    // Runs a synchronous request behind a busy message with the dialog
    // disabled; the result code of the request.
    int RunBusy(const wxString& message, const std::function<int()>& request);

    void OnOpenAddressBook(wxCommandEvent& event);
    void OnBrowseDestination(wxCommandEvent& event);
    void OnChangeTimeLimit(wxCommandEvent& event);
    void OnSharedChecked(wxCommandEvent& event);
    void OnEnableLimits(wxCommandEvent& event);
    void OnLimitActionChoice(wxCommandEvent& event);

    PVBrowserHost& m_host;
    PVFilePropertiesHooks m_hooks;
    bool m_uploadmode;
    PVFileBrowserItem* m_firstitem = nullptr;
    CPVSizedTextCtrl* m_namefield = nullptr;
    CPVSizedTextCtrl* m_descriptionfield = nullptr;
    wxTextCtrl* m_passwordfield = nullptr;
    wxTextCtrl* m_recipientsfield = nullptr;
    CPVSizedTextCtrl* m_publicurlfield = nullptr;
    wxFlexGridSizer* m_sharedgrid = nullptr;
    CPVCheckBox* m_applytogroup = nullptr;
    CPVCheckBox* m_oneemail = nullptr;
    CPVCheckBox* m_sharedbox = nullptr;
    CPVCheckBox* m_businessbox = nullptr;
    CPVCheckBox* m_dontshow = nullptr;
    bool m_remote = false;
    bool m_isfile;
    bool m_foreignshare;
    bool m_multipleitems = false;
    bool m_hasfiles = false;
    bool m_hasfolders = false;
    bool m_anynotowned = false;
    ItemList& m_items;
    PVSelectionSummary m_summary;
    bool m_limitschanged = false;
    // The user picked an entry of the action choice: until then the file's
    // own action (0 included) stands.
    bool m_actionpicked = false;
    wxStaticText* m_timelimittext = nullptr;
    wxSpinCtrl* m_downloadlimit = nullptr;
    wxChoice* m_limitaction = nullptr;
    wxFlexGridSizer* m_destinationgrid = nullptr;
    wxFlexGridSizer* m_limitsgrid = nullptr;
    wxStaticBoxSizer* m_limitsbox = nullptr;
    CPVCheckBox* m_enablelimits = nullptr;
    wxStaticText* m_destinationtext = nullptr;
    wxStaticText* m_destinationlabel = nullptr;
    wxString m_destinationid;
    wxString m_destinationname;
    int64_t m_timelimitseconds = 0;

    wxDECLARE_EVENT_TABLE();
};
