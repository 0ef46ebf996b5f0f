// Downloads: download.getInfo hands out a link on a file server for a file of the
// service (asking for the download password of a protected file); the link serves
// the file whole or by one byte range. A link that has expired sends the client to
// the file's page on the web site instead, which tells it to ask for a new link.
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
        reply.AddHeader("Location", call.HostUrl("www") + "/file/" + file->id);
        reply.SetBody("<html><body>This link has expired.</body></html>\n", "text/html");
        return;
    }
    ServeBytes(call, file->bytes);
}

}  // namespace

void RegisterDownloadMethods(MethodRegistry& registry) {
    registry.AddMethod("download.getInfo", DownloadGetInfo);
    registry.AddRoute(HostKind::kFileServer, "GET", kLinkPath, ServeLink);
}

}  // namespace pvlocal
