#pragma once

// The thread that serves the message socket while the program runs: it answers
// each client's one message and hands add-link messages to the application
// object as external-command events.

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <functional>
#include <string>

#include "MessageSocketServer.h"

// Decodes the text of an add-link message: two hexadecimal digits per byte,
// high half first. Anything but whole pairs of digits, or bytes that are not
// strict UTF-8, give an empty text.
wxString HexToString(const wxString& text);

class CPVWinPipeThread : public wxThread {
public:
    // What the thread needs of the program around it.
    struct Hooks {
        wxEvtHandler* target = nullptr;            // receives the external-command events
        std::function<bool()> isRunning;           // the application's running flag
        std::function<void(const wxString&)> log;  // debug-log lines
    };

    // What one message gets: the reply bytes (empty: no reply) and, for an
    // add-link message, the decoded link.
    struct Answer {
        std::string reply;
        bool addLink = false;
        wxString link;
    };
    static Answer AnswerMessage(const std::string& message);

    // Binds the socket at its per-user place.
    explicit CPVWinPipeThread(Hooks hooks, wxThreadKind kind = wxTHREAD_DETACHED);
    // Takes a socket that start-up has already bound at `path`.
    CPVWinPipeThread(Hooks hooks, pvplatform::MessageSocketServer server,
                     wxThreadKind kind = wxTHREAD_DETACHED);
    ~CPVWinPipeThread() override;

    bool IsPipeValid() const { return m_server.IsBound(); }
    // Another live program owns the socket (so binding was not tried further).
    bool IsOtherInstanceRunning() const { return m_other_instance; }
    const std::string& GetSocketPath() const { return m_server.Path(); }
    // How long a client may take to deliver its message; set before Run().
    void SetReceiveTimeout(int ms) { m_server.SetReceiveTimeout(ms); }

    // The shutdown's wake-up: sends the one-byte no-operation message to the
    // socket at `path` and waits up to `timeoutMs` for its one-byte reply.
    static bool SendNoop(const std::string& path, int timeoutMs, std::string& error);

protected:
    ExitCode Entry() override;

private:
    void Bind();
    // Reads and answers one message; true when it was the no-operation message.
    bool ProcessPipeMessage(pvplatform::MessageSocketConnection& connection);
    bool IsAppRunning() const;
    void Log(const wxString& text) const;

    Hooks m_hooks;
    pvplatform::MessageSocketServer m_server;
    bool m_other_instance = false;
};
