// Uploads: upload.getInfo and anonymous.uploadGetInfo hand out an upload address on a
// file server; PUT requests to it carry the file whole or in pieces ("Content-Range"),
// and each is answered with the count of bytes held (and, when the service wants
// smaller pieces, that size on a second line) until the file is complete, then with
// the final reply. A GET of the address with "&filesize=" asks for the count, so a
// client can resume where the service stands. An expired address answers 416.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "MethodRegistry.h"
#include "ServiceErrors.h"

namespace pvlocal {

namespace {

constexpr const char* kUploadPath = "/upload";

// "bytes FIRST-LAST/TOTAL"; false when the header is not of that form.
bool ParseContentRange(const std::string& header, int64_t& first, int64_t& last, int64_t& total) {
    unsigned long long a = 0;
    unsigned long long b = 0;
    unsigned long long c = 0;
    char tail = 0;
    if (std::sscanf(header.c_str(), " bytes %llu-%llu/%llu%c", &a, &b, &c, &tail) != 3 || b < a || b >= c) {
        return false;
    }
    first = static_cast<int64_t>(a);
    last = static_cast<int64_t>(b);
    total = static_cast<int64_t>(c);
    return true;
}

void AddUploadElement(MethodCall& call, const UploadSession& session) {
    const std::string address = call.Route().HostUrl("fs1") + kUploadPath + "?u=" + session.id;
    call.Reply()
        .Root()
        .AddChild("upload")
        .SetAttribute("url", address)
        .SetAttribute("max_file_size", static_cast<long long>(session.max_file_size))
        .SetAttribute("progress_url", call.Route().HostUrl("www") + "/progress?u=" + session.id)
        .SetAttribute("upload_identifier", session.id)
        .SetAttribute("extra_info", "trovel");
}

void UploadGetInfo(MethodCall& call) {
    const Session* session = call.CheckSession();
    if (session == nullptr) {
        return;
    }
    AddUploadElement(call, call.Model().Transfers().CreateUpload(session->email));
}

void AnonymousUploadGetInfo(MethodCall& call) {
    if (!call.CheckApiKey()) {
        return;
    }
    AddUploadElement(call, call.Model().Transfers().CreateUpload(std::string()));
}

void SetText(HttpReply& reply, int status, const std::string& text) {
    reply.status = status;
    reply.SetBody(text, "text/plain");
}

// The count of bytes held, and the piece size the service wants when it wants one.
void ReplyCount(RouteCall& call, const UploadSession& session) {
    std::string text = std::to_string(session.HeldSize()) + "\n";
    const int64_t gap = call.Model().Transfers().Behaviour().gap_size;
    if (gap > 0) {
        text += std::to_string(gap) + "\n";
    }
    SetText(call.Reply(), 200, text);
}

// The final reply: key=value lines for an account's upload; an XML document for a
// session-less one, which the client reads as a service reply.
void ReplyFinal(RouteCall& call, const UploadSession& session) {
    const StoredFile* file = call.Model().Transfers().FindFile(session.file_id);
    const int64_t size = file != nullptr ? static_cast<int64_t>(file->bytes->size()) : 0;
    const Account* account = call.Model().FindAccount(session.email);
    if (account == nullptr) {
        XmlReply reply;
        reply.SetRootName("upload_done");
        const std::string download = call.HostUrl("www") + "/file/" + session.file_id;
        reply.Root().AddTextChild("file_id", session.file_id);
        reply.Root().AddTextChild("download_url", download);
        reply.Root().AddTextChild("delete_url", download + "/delete");
        reply.Root().AddTextChild("file_size", size);
        call.Reply().status = 200;
        call.Reply().SetBody(reply.ToString(), "text/xml; charset=utf-8");
        return;
    }
    if (call.Model().Transfers().Behaviour().bare_final_reply) {
        SetText(call.Reply(), 200, "file_id=" + session.file_id);
        return;
    }
    const DiskSpace disk = call.Model().DiskSpaceOf(*account);
    std::string text = "file_id=" + session.file_id + "\n";
    text += "bandwidth_left=" + std::to_string(account->bandwidth_left) + "\n";
    text += "diskspace_left=" + std::to_string(disk.left) + "\n";
    text += "diskspace_used=" + std::to_string(disk.used) + "\n";
    text += "points=" + std::to_string(account->points) + "\n";
    SetText(call.Reply(), 200, text);
}

// Turns the bytes held into a file of the account.
void Finish(RouteCall& call, UploadSession& session) {
    TransferModel& transfers = call.Model().Transfers();
    StoredFile& file =
        transfers.AddFile(session.email, call.Param("userfile"),
                          session.data ? session.data->Seal() : FileBody::InMemory(std::string()));
    session.data.reset();
    file.description = call.Param("description");
    file.password = call.Param("password");
    if (!call.Param("folder_id").empty()) {
        file.folder_id = call.Param("folder_id");
    }
    session.file_id = file.id;
}

UploadSession* FindLiveUpload(RouteCall& call) {
    UploadSession* session = call.Model().Transfers().FindUpload(call.Param("u"));
    if (session == nullptr) {
        SetText(call.Reply(), 404, "No such upload\n");
        return nullptr;
    }
    if (session->expired) {
        SetText(call.Reply(), 416, "upload link expired\n");
        return nullptr;
    }
    return session;
}

// The bytes of a body the service keeps: all, or what the behaviour lets it keep.
int64_t KeptOf(const UploadBehaviour& behaviour, int64_t size) {
    return behaviour.accept_limit > 0 && size > behaviour.accept_limit ? behaviour.accept_limit : size;
}

// A body written straight into the upload's file at its place as it arrives,
// so that each piece is written once. The upload counts its bytes only when the
// request is taken (Store); what it never counted goes when the last body
// being written into the upload ends.
class UploadBodySink : public BodySink {
public:
    UploadBodySink(std::string upload, const BodyWriter& file, int64_t first, int64_t keep)
        : m_upload(std::move(upload)),
          m_first(first),
          m_stream(file, static_cast<uint64_t>(first), static_cast<uint64_t>(keep)) {}

    bool Write(const char* data, size_t length) override { return m_stream.Write(data, length); }
    bool Finish() override { return m_stream.Flush(); }
    uint64_t Received() const override { return m_stream.Received(); }
    void End(ServiceModel& model) override {
        UploadSession* session = model.Transfers().FindUpload(m_upload);
        if (session != nullptr && --session->streams == 0 && session->data) {
            session->data->DropUncounted();
        }
    }

    bool Into(const UploadSession& session, int64_t first) const {
        return session.id == m_upload && first == m_first;
    }
    // Where the bytes kept end in the upload.
    uint64_t KeptEnd() const { return static_cast<uint64_t>(m_first) + m_stream.Kept(); }

private:
    std::string m_upload;
    int64_t m_first;
    BodyStream m_stream;
};

// "Content-Length" as a number; false when it is missing or not a whole number.
bool AnnouncedLength(const RouteCall& call, int64_t& length) {
    const std::string text = call.Header("Content-Length");
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    length = std::atoll(text.c_str());
    return true;
}

// Before the body is read: a body the upload will keep, with a length and a
// range that agree, is written straight into the upload's file; any other goes
// the common way and is answered as ReceiveUpload decides.
std::unique_ptr<BodySink> OpenUploadBody(RouteCall& call) {
    TransferModel& transfers = call.Model().Transfers();
    UploadSession* session = transfers.FindUpload(call.Param("u"));
    int64_t length = 0;
    if (session == nullptr || session->expired || !session->file_id.empty() ||
        !AnnouncedLength(call, length)) {
        return nullptr;
    }
    int64_t first = 0;
    int64_t total = length;
    const std::string range = call.Header("Content-Range");
    if (!range.empty()) {
        int64_t last = 0;
        if (!ParseContentRange(range, first, last, total) || last - first + 1 != length) {
            return nullptr;
        }
    }
    const UploadBehaviour& behaviour = transfers.Behaviour();
    if ((session->max_file_size > 0 && total > session->max_file_size) ||
        first > static_cast<int64_t>(session->HeldSize()) || behaviour.stuck) {
        return nullptr;
    }
    auto sink = std::make_unique<UploadBodySink>(session->id, transfers.UploadBody(*session), first,
                                                 KeptOf(behaviour, length));
    ++session->streams;
    return sink;
}

// Stores the body at `first`, in the upload's file of the data folder. A piece
// that would leave a hole is not kept; the count in the reply tells the client
// where to go on. False when the bytes could not be written.
bool Store(RouteCall& call, UploadSession& session, int64_t first) {
    TransferModel& transfers = call.Model().Transfers();
    const UploadBehaviour& behaviour = transfers.Behaviour();
    const int64_t held = static_cast<int64_t>(session.HeldSize());
    if (first > held || behaviour.stuck) {
        return true;
    }
    if (call.Sink() != nullptr) {
        // The body went straight into the upload's file as it arrived: count it.
        const auto* sink = dynamic_cast<const UploadBodySink*>(call.Sink());
        if (sink != nullptr && sink->Into(session, first)) {
            transfers.UploadBody(session).CountUpTo(sink->KeptEnd());
        }
        return true;
    }
    const int64_t size = static_cast<int64_t>(call.BodySize());
    const int64_t keep = KeptOf(behaviour, size);
    std::unique_ptr<BodyWriter>& file = call.BodyFile();
    if (!file) {
        return transfers.UploadBody(session).WriteAt(static_cast<uint64_t>(first), call.Request().body.data(),
                                                     static_cast<size_t>(keep));
    }
    if (!session.data && first == 0 && keep == size) {
        // The whole file in one request: its body file becomes the upload's.
        session.data = std::move(file);
        if (transfers.KeepsData()) {
            session.data->Keep();
        }
        return true;
    }
    return transfers.UploadBody(session).CopyAt(static_cast<uint64_t>(first), *file,
                                                static_cast<uint64_t>(keep));
}

void ReceiveUpload(RouteCall& call) {
    UploadSession* session = FindLiveUpload(call);
    if (session == nullptr) {
        return;
    }
    if (!session->file_id.empty()) {
        ReplyFinal(call, *session);  // the upload is complete already: say so again
        return;
    }
    const std::string body_size = std::to_string(call.BodySize());
    int64_t first = 0;
    int64_t total = static_cast<int64_t>(call.BodySize());
    const std::string range = call.Header("Content-Range");
    if (!range.empty()) {
        int64_t last = 0;
        if (!ParseContentRange(range, first, last, total) ||
            last - first + 1 != static_cast<int64_t>(call.BodySize())) {
            SetText(call.Reply(), 400, "Content-Range does not match the body of " + body_size + " bytes\n");
            return;
        }
    }
    if (session->max_file_size > 0 && total > session->max_file_size) {
        SetText(call.Reply(), 413, "Upload file is bigger than the limit\n");
        return;
    }
    session->announced_size = total;
    const bool complete_before = session->reached_complete;
    if (!Store(call, *session, first)) {
        SetText(call.Reply(), 507, "The service cannot store the upload\n");
        return;
    }
    const bool complete = total > 0 && static_cast<int64_t>(session->HeldSize()) >= total;
    if (complete) {
        if (session->HeldSize() > static_cast<uint64_t>(total) &&
            !call.Model().Transfers().UploadBody(*session).Truncate(static_cast<uint64_t>(total))) {
            SetText(call.Reply(), 507, "The service cannot store the upload\n");
            return;
        }
        session->reached_complete = true;
    }
    const UploadBehaviour& behaviour = call.Model().Transfers().Behaviour();
    const bool piece = call.Param("chunked") == "1";
    if (complete && !(piece && behaviour.count_for_completing_piece && !complete_before)) {
        Finish(call, *session);
        ReplyFinal(call, *session);
        return;
    }
    if (piece && behaviour.reply_without_number) {
        SetText(call.Reply(), 200, "OK\n");
        return;
    }
    ReplyCount(call, *session);
}

// The resume query: a GET of the address with "&filesize=".
void AnswerResumeQuery(RouteCall& call) {
    UploadSession* session = FindLiveUpload(call);
    if (session == nullptr) {
        return;
    }
    if (!call.HasParam("filesize")) {
        SetText(call.Reply(), 400, "Missing filesize\n");
        return;
    }
    if (!session->file_id.empty()) {
        const StoredFile* file = call.Model().Transfers().FindFile(session->file_id);
        SetText(call.Reply(), 200, std::to_string(file != nullptr ? file->bytes->size() : 0) + "\n");
        return;
    }
    session->announced_size = std::atoll(call.Param("filesize").c_str());
    ReplyCount(call, *session);
}

}  // namespace

void RegisterUploadMethods(MethodRegistry& registry) {
    registry.AddMethod("upload.getInfo", UploadGetInfo);
    registry.AddMethod("anonymous.uploadGetInfo", AnonymousUploadGetInfo);
    registry.AddRoute(HostKind::kFileServer, "PUT", kUploadPath, ReceiveUpload, OpenUploadBody);
    registry.AddRoute(HostKind::kFileServer, "GET", kUploadPath, AnswerResumeQuery);
}

}  // namespace pvlocal
