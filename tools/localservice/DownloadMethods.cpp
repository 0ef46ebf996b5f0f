// Downloads: download.getInfo hands out a link on a file server for a file of the
// service (asking for the download password of a protected file); the link serves
// the file whole or by one byte range. A link that has expired sends the client to
// the file's page on the web site instead, which tells it to ask for a new link.
// The web site serves a file by its own public links too: the direct link
// "/pro/dl/ID" and the download page "/file/ID" (files.getInfo hands both out).
// Every download, by link or by id, counts in the file's figures with its time.
#include <cctype>
#include <string>

#include "FileServer.h"
#include "MethodRegistry.h"
#include "ServiceErrors.h"
#include "libparcelviaapi.h"

namespace pvlocal {

namespace {

constexpr const char* kLinkPath = "/dl/";

// The name at the end of a link: only for show, but "." and ".." would be
// taken as steps of the path by the client, and the server refuses control
// characters in a path even when encoded.
std::string LinkName(std::string name) {
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '_';
        }
    }
    if (name.find_first_not_of('.') != std::string::npos) {
        return libpvapi::URLEncode(name);
    }
    std::string encoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        encoded += "%2E";
    }
    return encoded;
}

void DownloadGetInfo(MethodCall& call) {
    if (call.CheckSession() == nullptr || !call.RequireParam("file_id")) {
        return;
    }
    TransferModel& transfers = call.Model().Transfers();
    const StoredFile* file = transfers.FindFile(call.Param("file_id"));
    if (file == nullptr) {
        call.Fail(errors::kNotFound, "File not found");
        return;
    }
    if (!file->password.empty()) {
        if (call.Param("password").empty()) {
            call.Fail(errors::kPasswordRequired, "This file is protected by a password");
            return;
        }
        if (call.Param("password") != file->password) {
            call.Fail(errors::kPasswordRequired, "Wrong password for this file");
            return;
        }
    }
    // Spread the links over the four file servers, as the real service does.
    const std::string host = "fs" + std::to_string(1 + (file->id.empty() ? 0 : file->id.back() % 4));
    const std::string url = call.Route().HostUrl(host) + kLinkPath + transfers.CreateDownloadLink(file->id) +
                            "/" + LinkName(file->name);
    call.Reply()
        .Root()
        .AddChild("download")
        .SetAttribute("file_id", file->id)
        .SetAttribute("url", url)
        .SetAttribute("name", file->name)
        .SetAttribute("file_size", static_cast<long long>(file->bytes->size()));
}

// A download begins where a reply starts at the file's first byte: a part
// asked for later, or the rest of a cut-off download, is the same download.
void CountDownload(RouteCall& call, const std::string& file_id) {
    const HttpReply& reply = call.Reply();
    if (call.Request().method != "GET" || (reply.status != 200 && reply.status != 206) || reply.offset != 0) {
        return;
    }
    FileDetails& details = call.Model().Content().Details(file_id, call.Model().Now());
    ++details.downloads;
    details.last_download_time = call.Model().Now();
}

void ServeLink(RouteCall& call) {
    HttpReply& reply = call.Reply();
    const std::string rest = call.Request().path.substr(std::string(kLinkPath).size());
    const std::string token = rest.substr(0, rest.find('/'));
    TransferModel& transfers = call.Model().Transfers();
    const DownloadLink* link = transfers.FindLink(token);
    const StoredFile* file = link != nullptr ? transfers.FindFile(link->file_id) : nullptr;
    if (file == nullptr) {
        reply.status = 404;
        reply.SetBody("Not found\n", "text/plain");
        return;
    }
    if (link->expired) {
        reply.status = 302;
        reply.AddHeader("Location", call.HostUrl("www") + kPageLinkPath + file->id);
        reply.SetBody("<html><body>This link has expired.</body></html>\n", "text/html");
        return;
    }
    ServeBytes(call, file->bytes);
    CountDownload(call, file->id);
}

// The public links of a file on the web site. A file with a download password
// is not given away by its link.
void ServeWebLink(RouteCall& call, const std::string& prefix) {
    HttpReply& reply = call.Reply();
    const std::string id = call.Request().path.substr(prefix.size());
    const StoredFile* file = call.Model().Transfers().FindFile(id);
    if (file == nullptr || id.find('/') != std::string::npos) {
        reply.status = 404;
        reply.SetBody("Not found\n", "text/plain");
        return;
    }
    if (!file->password.empty()) {
        reply.status = 403;
        reply.SetBody("This file is protected by a password\n", "text/plain");
        return;
    }
    ServeBytes(call, file->bytes);
    CountDownload(call, file->id);
}

}  // namespace

void RegisterDownloadMethods(MethodRegistry& registry) {
    registry.AddMethod("download.getInfo", DownloadGetInfo);
    registry.AddRoute(HostKind::kFileServer, "GET", kLinkPath, ServeLink);
    for (const char* prefix : {kDirectLinkPath, kPageLinkPath}) {
        registry.AddRoute(HostKind::kWeb, "GET", prefix,
                          [prefix](RouteCall& call) { ServeWebLink(call, prefix); });
    }
}

}  // namespace pvlocal
