/*
 * Builds the recording transfer list, browser panels and parts bundle that tests hand to the main
 * window. The recorded calls of the list and both browsers go as text lines into one process-wide
 * record, so a test can check their order across windows as well as their arguments. The bundle's
 * factories create real wx windows under the parent they are given, and its file chooser answers
 * cancel until a test replaces it. The application object has to exist before the bundle is made,
 * because the frame's host is taken from it.
 */
#include "MainFrameFakes.h"

#include <algorithm>
#include <fstream>

#include "PVTrovel.h"

bool FakeRecord::Has(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

FakeRecord& Record() {
    static FakeRecord record;
    return record;
}

FakeList::FakeList(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name) {}

void FakeList::QueueItem(const CPVQueueItem& item) {
    Record().calls.push_back("list:QueueItem:" + std::string(item.text.utf8_str()));
    items.push_back(item);
}

void FakeList::SaveQueue() {
    Record().calls.push_back("list:SaveQueue");
    // The marker file outlives the process, while the record does not. The crash test forks, so a
    // file is how the parent learns that the child saved its queue.
    if (!Record().saveMarker.empty()) {
        std::ofstream(Record().saveMarker) << "saved\n";
    }
}

wxDragResult FakeList::OnDropText(const wxString& text, wxCoord, wxCoord, wxDragResult def) {
    Record().calls.push_back("list:OnDropText:" + std::string(text.utf8_str()));
    return def;
}

FakeBrowser::FakeBrowser(wxWindow* parent, bool local, long actions)
    : wxPanel(parent, wxID_ANY), m_name(local ? "local" : "remote"), m_actions(actions) {}

void FakeBrowser::Populate(bool history) {
    Record().calls.push_back(m_name + (history ? ":Populate(history)" : ":Populate"));
}

void FakeBrowser::FocusList() {
    Record().calls.push_back(m_name + ":FocusList");
}

void FakeBrowser::EnterSharedFolder(const wxString& id) {
    Record().calls.push_back(m_name + ":EnterSharedFolder:" + std::string(id.utf8_str()));
}

PVMainGUIParts FakeParts() {
    PVMainGUIParts parts;
    parts.createList = [](wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&, long style,
                          const wxValidator&, const wxString& name, PVTransferListHost*) -> PVTransferList* {
        return new FakeList(parent, id, style, name);
    };
    parts.createBrowser = [](wxWindow* parent, bool local, const wxString&, long actions,
                             PVBrowserHost*) -> PVBrowserPane* {
        return new FakeBrowser(parent, local, actions);
    };
    parts.webBrowser = std::make_shared<RecordingWebBrowser>();
    parts.built.urlRow = true;
    parts.chooseFiles = [](wxWindow*, wxArrayString&) { return static_cast<int>(wxID_CANCEL); };
    // The frame itself works with the test's application object.
    parts.mainHost = wxGetApp().MakeMainGUIParts().mainHost;
    return parts;
}
