#include "PVWinPipeThread.h"

#include <unistd.h>
#include <wx/utils.h>

#include "Hex.h"
#include "MessageSocket.h"
#include "PVAPIEvent.h"

namespace {

bool IsAddLinkMessage(const std::string& message) {
    return message.size() > 2 && message[0] == 'A' && message[1] == ' ';
}

// After a failed wait for a client the loop tries again; a short pause keeps a
// lasting failure (no descriptors left, say) from spinning the processor.
constexpr unsigned long kAcceptRetryPauseMs = 100;

// How long the thread waits for the shutdown's wake-up once the running flag is
// cleared: as long as the shutdown waits for its reply.
constexpr int kWakeUpWaitMs = 5000;

}  // namespace

wxString HexToString(const wxString& text) {
    // A text that is not whole pairs of digits gives no link at all rather
    // than a link made of guessed bytes.
    const std::optional<std::string> bytes = pvplatform::HexDecode(text.utf8_string());
    if (!bytes) {
        return wxString();
    }
    return wxString::FromUTF8(bytes->data(), bytes->size());
}

CPVWinPipeThread::Answer CPVWinPipeThread::AnswerMessage(const std::string& message) {
    Answer answer;
    if (message.size() == 1 && message[0] == '\0') {
        answer.reply = pvplatform::NoopMessage();
    } else if (IsAddLinkMessage(message)) {
        const wxString text = wxString::FromUTF8(message.data() + 2, message.size() - 2);
        answer.addLink = true;
        answer.link = HexToString(text);
        answer.reply = pvplatform::AddLinkReply();
    }
    return answer;
}

CPVWinPipeThread::CPVWinPipeThread(Hooks hooks, wxThreadKind kind)
    : wxThread(kind), m_hooks(std::move(hooks)) {
    Bind();
}

CPVWinPipeThread::CPVWinPipeThread(Hooks hooks, pvplatform::MessageSocketServer server, wxThreadKind kind)
    : wxThread(kind), m_hooks(std::move(hooks)), m_server(std::move(server)) {}

CPVWinPipeThread::~CPVWinPipeThread() {
    m_server.Close();
}

void CPVWinPipeThread::Bind() {
    std::string path, error;
    if (!pvplatform::MessageSocketPath(path, error)) {
        Log(wxString::Format("Pipe: no private folder for the socket: %s\n", wxString::FromUTF8(error)));
        return;
    }
    switch (m_server.BindAt(path, error)) {
        case pvplatform::MessageSocketServer::Bind::Bound:
            break;
        case pvplatform::MessageSocketServer::Bind::AnotherInstance:
            m_other_instance = true;
            Log(wxString::Format("Pipe: %s\n", wxString::FromUTF8(error)));
            break;
        case pvplatform::MessageSocketServer::Bind::Failed:
            Log(wxString::Format("Pipe: %s\n", wxString::FromUTF8(error)));
            break;
    }
}

wxThread::ExitCode CPVWinPipeThread::Entry() {
    while (IsPipeValid()) {
        // Once the running flag is cleared the shutdown's wake-up is on its way;
        // wait for it a bounded time only, so that the thread ends either way.
        const bool running = IsAppRunning();
        pvplatform::MessageSocketConnection connection;
        uid_t foreignUid = 0;
        std::string error;
        switch (m_server.AcceptOne(connection, foreignUid, error, running ? -1 : kWakeUpWaitMs)) {
            case pvplatform::MessageSocketServer::Accept::Connected: {
                // The wake-up is the no-operation message that this process sends
                // after clearing the flag, so the flag is already clear when its
                // connection is accepted. A no-operation message from another
                // process, or one accepted before the flag was cleared, does not
                // end the loop: the real wake-up would then wait in vain.
                const bool mayBeWakeUp = connection.PeerPid() == getpid() && !IsAppRunning();
                if (ProcessPipeMessage(connection) && mayBeWakeUp) {
                    return 0;
                }
                break;
            }
            case pvplatform::MessageSocketServer::Accept::ForeignPeer:
                Log(wxString::Format("Pipe: dropped a message from another user (uid %lu).\n",
                                     static_cast<unsigned long>(foreignUid)));
                break;
            case pvplatform::MessageSocketServer::Accept::NoClient:
                return 0;
            case pvplatform::MessageSocketServer::Accept::Failed:
                Log(wxString::Format("Pipe: waiting for a client failed: %s\n", wxString::FromUTF8(error)));
                wxMilliSleep(kAcceptRetryPauseMs);
                break;
        }
    }
    return 0;
}

bool CPVWinPipeThread::ProcessPipeMessage(pvplatform::MessageSocketConnection& connection) {
    std::string message;
    switch (connection.Receive(message)) {
        case pvplatform::MessageSocketConnection::Read::Message:
            break;
        case pvplatform::MessageSocketConnection::Read::TooLong:
            Log("Pipe: a message over 4096 bytes was ignored.\n");
            return false;
        case pvplatform::MessageSocketConnection::Read::TimedOut:
            Log("Pipe: a client sent nothing in time and was dropped.\n");
            return false;
        case pvplatform::MessageSocketConnection::Read::Nothing:
        case pvplatform::MessageSocketConnection::Read::Failed:
            return false;
    }

    const Answer answer = AnswerMessage(message);
    const bool replied = !answer.reply.empty() && connection.Send(answer.reply);
    // The client learns only that the message was understood; the link is
    // judged on the main thread.
    connection.Close();
    if (answer.addLink && !replied) {
        // A sender that gave up waiting has told its user that the link was
        // not handed over: taking it now would make that untrue.
        Log("Pipe: the sender of a link had gone before its answer; the link was not taken.\n");
        return false;
    }
    if (answer.addLink && m_hooks.target != nullptr) {
        CPVAPIEvent event(wxEVT_PV_EXTERNAL_COMMAND, -1);
        event.SetMessage("addlink");
        event.SetResultID(answer.link);
        m_hooks.target->QueueEvent(event.Clone());
    }
    return answer.reply == pvplatform::NoopMessage();
}

bool CPVWinPipeThread::IsAppRunning() const {
    return m_hooks.isRunning && m_hooks.isRunning();
}

void CPVWinPipeThread::Log(const wxString& text) const {
    if (m_hooks.log) {
        m_hooks.log(text);
    }
}

bool CPVWinPipeThread::SendNoop(const std::string& path, int timeoutMs, std::string& error) {
    std::string reply;
    const auto result = pvplatform::ExchangeMessage(path, pvplatform::NoopMessage(), timeoutMs, reply, error);
    if (result != pvplatform::SocketExchange::Replied) {
        return false;
    }
    if (reply != pvplatform::NoopMessage()) {
        error = "unexpected reply of " + std::to_string(reply.size()) + " bytes";
        return false;
    }
    return true;
}
