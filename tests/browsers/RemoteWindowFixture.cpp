#include "RemoteWindowFixture.h"

#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>

#include "ContentStore.h"
#include "PVFileBrowserRemote.h"
#include "PVMainGUI.h"
#include "XmlReply.h"
#include "libparcelviaapi.h"
#include "pvbuildconfig.h"

namespace remotetest {

bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    return pvtest::RunLoopUntil(done, limit);
}

std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

bool BoxAnswers::Saw(const std::string& part) const {
    return std::any_of(texts.begin(), texts.end(),
                       [&part](const std::string& text) { return text.find(part) != std::string::npos; });
}

int BoxAnswers::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        texts.push_back(Utf8(box->GetMessage()));
        captions.push_back(Utf8(box->GetTitle()));
        int answer = wxID_OK;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    }
    dialog->CallAfter([this, dialog] { RunNext(dialog); });
    return wxID_NONE;
}

void BoxAnswers::RunNext(wxDialog* dialog) {
    if (m_next >= m_steps.size()) {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    const Step step = m_steps[m_next++];
    step(dialog);
    if (dialog->IsModal()) {
        dialog->CallAfter([this, dialog] { RunNext(dialog); });
    }
}

GuiTestApp& RemoteWindowTest::App() {
    return static_cast<GuiTestApp&>(wxGetApp());
}

void RemoteWindowTest::SetUp() {
    LocalServiceTest::SetUp();
    Service().AddAccount(kFriend, "friend-pw");
    GuiTestApp& app = App();
    wxConfigBase* config = wxConfigBase::Get();
    config->DeleteAll();
    config->Write("UserName", kEmail);
    config->Write("SavePassword", "No");
    config->Write("ServiceSiteHost", "www.localhost");
    ASSERT_TRUE(app.UseService(Endpoint(), CaFile()));
    libpvapi::AuthInfo auth;
    const libpvapi::ResultInfo login =
        app.GetAPI()->GetClient().AuthLogin(PV_API_KEY, kEmail, kPassword, PV_VERSION_TEXT, &auth);
    ASSERT_EQ(0, login.GetResult()) << login.GetErrorText();
    app.SetAuthInfo(auth);
    session = auth.session_key;
    frame = new CPVMainGUI("Trovel", wxDefaultPosition, wxSize(1000, 600), app.MakeMainGUIParts());
    app.SetCPVMainGUI(frame);
    app.SetRunning(true);
    app.GetExitCodeState().Reset();
    m_logstart = ReadWholeFile(app.folder.File("app_stdout")).size();
    Service().ClearRequests();
    boxes = std::make_unique<BoxAnswers>();
}

void RemoteWindowTest::TearDown() {
    WaitIdle();
    boxes.reset();
    GuiTestApp& app = App();
    app.SetCPVMainGUI(nullptr);
    app.SetRunning(false);
    app.SetAuthInfo(libpvapi::AuthInfo());
    if (frame != nullptr) {
        frame->Destroy();
        frame = nullptr;
    }
    wxConfigBase::Get()->DeleteAll();
    app.GetExitCodeState().Reset();
    LocalServiceTest::TearDown();
}

PVFileBrowserRemote& RemoteWindowTest::Browser() {
    PVFileBrowserRemote* browser = PVFileBrowserRemote::GetMain();
    EXPECT_NE(browser, nullptr);
    return *browser;
}

std::string RemoteWindowTest::Folder(const std::string& name, const std::string& parent,
                                     const std::string& owner, bool shared) {
    return Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFolder& folder = model.Content().AddFolder(pvlocal::OwnerKey(owner), name, parent);
        folder.shared = shared;
        return folder.id;
    });
}

std::string RemoteWindowTest::File(const std::string& name, const std::string& bytes,
                                   const std::string& folder, const std::string& owner) {
    return Service().WithModel([&](pvlocal::ServiceModel& model) {
        pvlocal::StoredFile& file = model.Transfers().AddFile(owner, name, bytes);
        file.folder_id = folder;
        return file.id;
    });
}

void RemoteWindowTest::WaitIdle() {
    EXPECT_TRUE(RunUntil([this] { return App().GetLiveThreadCount() == 0; }));
}

void RemoteWindowTest::ListAndWait(PVFileBrowserRemote& browser, bool history) {
    browser.Populate(history);
    WaitIdle();
    EXPECT_FALSE(browser.IsBusy());
    Service().ClearRequests();
}

std::vector<std::string> RemoteWindowTest::Labels(const PVFileBrowserRemote& browser) {
    std::vector<std::string> labels;
    for (long row = 0; row < browser.GetItemCount(); ++row) {
        labels.push_back(Utf8(browser.GetModel().GetCellText(row, 0)));
    }
    return labels;
}

long RemoteWindowTest::RowOf(const PVFileBrowserRemote& browser, const std::string& label) {
    const std::vector<std::string> labels = Labels(browser);
    const auto found = std::find(labels.begin(), labels.end(), label);
    return found == labels.end() ? -1 : static_cast<long>(found - labels.begin());
}

void RemoteWindowTest::Select(PVFileBrowserRemote& browser, const std::vector<std::string>& labels) {
    for (long row = 0; row < browser.GetItemCount(); ++row) {
        browser.SetItemState(row, 0, wxLIST_STATE_SELECTED);
    }
    for (const std::string& label : labels) {
        const long row = RowOf(browser, label);
        ASSERT_GE(row, 0) << label;
        browser.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
}

std::vector<std::string> RemoteWindowTest::Methods() {
    std::vector<std::string> methods;
    std::string lastTarget;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (!request.HasParam("method") || request.target == lastTarget) {
            continue;
        }
        lastTarget = request.target;
        methods.push_back(request.Param("method"));
    }
    return methods;
}

std::vector<pvlocal::RecordedRequest> RemoteWindowTest::RequestsOf(const std::string& method) {
    std::vector<pvlocal::RecordedRequest> found;
    std::string lastTarget;
    for (const pvlocal::RecordedRequest& request : Service().Requests()) {
        if (request.Param("method") == method && request.target != lastTarget) {
            found.push_back(request);
        }
        lastTarget = request.target;
    }
    return found;
}

std::string RemoteWindowTest::ActivityLog() const {
    return frame != nullptr && frame->GetActivityLog() != nullptr ? Utf8(frame->GetActivityLog()->GetValue())
                                                                  : std::string();
}

std::string RemoteWindowTest::NewLogText() const {
    const std::string all = ReadWholeFile(static_cast<GuiTestApp&>(wxGetApp()).folder.File("app_stdout"));
    return all.size() > m_logstart ? all.substr(m_logstart) : std::string();
}

std::string RemoteWindowTest::FailureReply(int code, const std::string& text) {
    pvlocal::XmlReply reply;
    reply.Fail(code, text);
    return reply.ToString();
}

}  // namespace remotetest
