/*
 * Filters the application's events and swallows one external "addlink" command, writing its link
 * to the record file. That file is also the filter's memory: while it exists, events pass
 * untouched.
 */
#include "PVForgetfulLinks.h"

#include <wx/eventfilter.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include "PVAPIEvent.h"

namespace {

class LinkDropper : public wxEventFilter {
public:
    explicit LinkDropper(const wxString& record) : m_record(record) {}

    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() != wxEVT_PV_EXTERNAL_COMMAND || wxFileExists(m_record)) {
            return Event_Skip;
        }
        auto& command = static_cast<CPVAPIEvent&>(event);
        if (command.GetMessage() != "addlink") {
            return Event_Skip;
        }
        wxFFile file(m_record, "w");
        if (file.IsOpened()) {
            file.Write(command.GetResultID() + "\n", wxConvUTF8);
        }
        // Event_Processed ends the event's handling here, so no handler ever sees the link, even
        // if the record could not be opened.
        return Event_Processed;
    }

private:
    wxString m_record;
};

}  // namespace

void PVForgetfulLinks::InstallFromEnvironment() {
    static LinkDropper* dropper = nullptr;
    wxString record;
    if (dropper != nullptr || !wxGetEnv("PV_FORGET_ONE_LINK", &record) || record.empty()) {
        return;
    }
    dropper = new LinkDropper(record);
    wxEvtHandler::AddFilter(dropper);
}
