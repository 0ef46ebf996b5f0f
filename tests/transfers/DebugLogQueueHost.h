#pragma once

// The queue over the recording transfer host, its debug lines going to a
// debug log file, the restore's gathered, as in the program.

#include <wx/string.h>

#include <string>

#include "PVDebugLog.h"
#include "QueueTestHost.h"

class DebugLogQueueHost : public QueueTestHost {
public:
    explicit DebugLogQueueHost(PVDebugLog& log) : m_log(log) {}
    void DebugLog(const wxString& text) override {
        m_log.Printf("%s", static_cast<const char*>(text.utf8_str()));
    }
    void DebugLogUtf8(const std::string& text) override { m_log.Printf("%s", text.c_str()); }
    void GatherDebugLog(bool gather) override {
        if (gather) {
            m_log.BeginGather();
        } else {
            m_log.EndGather();
        }
    }

private:
    PVDebugLog& m_log;
};
