#pragma once

// The one event class of the program's own event types: results of service
// calls, transfer progress, finished part joining and commands from outside.
// Every poster fills an event on its own side and queues a clone with the
// application object; the event points to objects but owns none of them.

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>

class CPVAPIThread;
class CPVFileTransfer;
class CAPIFunctionoid;
class WXDLLIMPEXP_FWD_CORE wxWindow;

class CPVAPIEvent : public wxEvent {
public:
    explicit CPVAPIEvent(wxEventType type = wxEVT_NULL, int id = -1);
    CPVAPIEvent(const CPVAPIEvent& other) = default;

    // The clone crosses to another thread: every string is copied deeply so
    // that the two events share no string buffer.
    wxEvent* Clone() const override;
    wxEventCategory GetEventCategory() const override { return wxEVT_CATEGORY_UI; }

    const wxString& GetMessage() const { return m_message; }
    int64_t GetProgress() const { return m_progress; }
    int GetHTTPStatus() const { return m_httpstatus; }
    int64_t GetTime() const { return m_time; }
    int GetResult() const { return m_result; }
    bool GetIsDownload() const { return m_isdownload; }
    const wxString& GetRequestURL() const { return m_requesturl; }
    const wxString& GetResultID() const { return m_resultid; }
    const wxString& GetDebugInfo() const { return m_debuginfo; }
    CPVAPIThread* GetResultThread() const { return m_resultthread; }
    CPVFileTransfer* GetResultTransfer() const { return m_resulttransfer; }
    CAPIFunctionoid* GetResultFunct() const { return m_resultfunct; }
    wxWindow* GetOwner() const { return m_owner; }

    void SetMessage(const wxString& message) { m_message = message; }
    void SetProgress(int64_t progress) { m_progress = progress; }
    void SetHTTPStatus(int status) { m_httpstatus = status; }
    void SetTime(int64_t time) { m_time = time; }
    void SetResult(int result) { m_result = result; }
    void SetIsDownload(bool isdownload) { m_isdownload = isdownload; }
    void SetRequestURL(const wxString& url) { m_requesturl = url; }
    void SetResultID(const wxString& id) { m_resultid = id; }
    void SetDebugInfo(const wxString& info) { m_debuginfo = info; }
    void SetResultThread(CPVAPIThread* thread) { m_resultthread = thread; }
    void SetResultTransfer(CPVFileTransfer* transfer) { m_resulttransfer = transfer; }
    void SetResultFunct(CAPIFunctionoid* funct) { m_resultfunct = funct; }
    void SetOwner(wxWindow* owner) { m_owner = owner; }

private:
    wxString m_message;
    int64_t m_progress = 0;
    int m_httpstatus = 0;
    int64_t m_time = 0;
    int m_result = 0;
    bool m_isdownload = false;
    wxString m_requesturl;
    wxString m_resultid;
    wxString m_debuginfo;
    CPVAPIThread* m_resultthread = nullptr;
    CPVFileTransfer* m_resulttransfer = nullptr;
    CAPIFunctionoid* m_resultfunct = nullptr;
    wxWindow* m_owner = nullptr;
};

// Worker results, transfer progress, finished joins and commands from outside,
// numbered in this order from the toolkit's event-type counter.
wxDECLARE_EVENT(wxEVT_PV_API_RESULT, CPVAPIEvent);
wxDECLARE_EVENT(wxEVT_PV_TRANSFER_PROGRESS, CPVAPIEvent);
wxDECLARE_EVENT(wxEVT_PV_JOIN_FINISHED, CPVAPIEvent);
wxDECLARE_EVENT(wxEVT_PV_EXTERNAL_COMMAND, CPVAPIEvent);

typedef void (wxEvtHandler::*CPVAPIEventFunction)(CPVAPIEvent&);
#define CPVAPIEventHandler(func) wxEVENT_HANDLER_CAST(CPVAPIEventFunction, func)

// Event-table entries for any window id.
#define EVT_PV_API_RESULT(func) wx__DECLARE_EVT0(wxEVT_PV_API_RESULT, CPVAPIEventHandler(func))
#define EVT_PV_TRANSFER_PROGRESS(func) wx__DECLARE_EVT0(wxEVT_PV_TRANSFER_PROGRESS, CPVAPIEventHandler(func))
#define EVT_PV_JOIN_FINISHED(func) wx__DECLARE_EVT0(wxEVT_PV_JOIN_FINISHED, CPVAPIEventHandler(func))
#define EVT_PV_EXTERNAL_COMMAND(func) wx__DECLARE_EVT0(wxEVT_PV_EXTERNAL_COMMAND, CPVAPIEventHandler(func))
