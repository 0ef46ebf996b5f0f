// The local service's reading of a request: the query parameters and the path as the server decodes
// them, the routes by host and method, the REST methods and their keys, Range and Content-Range, and
// the body of an upload. Promise: no request makes a handler fail with an exception (an "Internal
// error" reply), and every reply has an HTTP status.
//
// Input: fields separated by zero bytes: the HTTP method, the host, the target (path and query), the
// header lines ("Name: value", one a line) and the body. In the target and the body, "@S" stands for a
// session key of the service's account, "@U" for an upload in progress, "@F" for a stored file's id and
// "@L" for a download link's token, so that the methods and routes behind those checks are reached.
#include <httplib.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "LocalService.h"

namespace {

constexpr const char* kEmail = "fuzz@parcelvia.localhost";
// Inputs a service answers before a fresh one takes over: uploads and stored files do not pile up.
constexpr int kRunsPerService = 2000;

struct Fixture {
    std::unique_ptr<pvlocal::LocalService> service;
    std::string session;
    std::string upload;
    std::string file;
    std::string link;
    int runs = 0;

    void Renew() {
        service.reset();
        pvlocal::ServiceOptions options;
        options.domain = "localhost";
        options.rest_path = "/rest/";
        service = std::make_unique<pvlocal::LocalService>(options);
        service->AddAccount(kEmail, "fuzz-password");
        service->PutFile("/files/abc/a.bin", "0123456789");
        service->WithModel([this](pvlocal::ServiceModel& model) {
            session = model.CreateSession(kEmail);
            upload = model.Transfers().CreateUpload(kEmail).id;
            pvlocal::StoredFile& stored = model.Transfers().AddFile(kEmail, "a.bin", "abcdefghij");
            stored.folder_id = "0";
            file = stored.id;
            link = model.Transfers().CreateDownloadLink(file);
            return 0;
        });
        runs = 0;
    }

    std::string Expand(const std::string& text) const {
        std::string expanded;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '@' && i + 1 < text.size()) {
                const char what = text[i + 1];
                const std::string* value = what == 'S'   ? &session
                                           : what == 'U' ? &upload
                                           : what == 'F' ? &file
                                           : what == 'L' ? &link
                                                         : nullptr;
                if (value != nullptr) {
                    expanded += *value;
                    ++i;
                    continue;
                }
            }
            expanded += text[i];
        }
        return expanded;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

std::string Field(std::string& rest) {
    std::string field;
    pvfuzz::SplitAtZero(rest, field, rest);
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& fixture = TheFixture();
    if (!fixture.service || ++fixture.runs > kRunsPerService) {
        fixture.Renew();
    }
    std::string rest = pvfuzz::Bytes(data, size);
    const std::string method = Field(rest);
    const std::string host = Field(rest);
    const std::string target = fixture.Expand(Field(rest));
    const std::string headers = Field(rest);
    const std::string body = fixture.Expand(rest);

    httplib::Request request;
    request.method = method.empty() ? "GET" : method;
    request.target = target;
    const std::size_t query = target.find('?');
    request.path = httplib::detail::decode_url(target.substr(0, query), false);
    if (query != std::string::npos) {
        httplib::detail::parse_query_text(target.substr(query + 1), request.params);
    }
    for (std::size_t start = 0; start < headers.size();) {
        std::size_t end = headers.find('\n', start);
        end = end == std::string::npos ? headers.size() : end;
        const std::string line = headers.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon > 0) {
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            request.headers.emplace(line.substr(0, colon),
                                    value == std::string::npos ? std::string() : line.substr(value));
        }
        start = end + 1;
    }
    request.headers.emplace("Host", host.empty() ? std::string("api.localhost") : host);
    request.body = body;

    const pvlocal::HttpReply reply = fixture.service->Answer(request);
    pvfuzz::Require(reply.status >= 100 && reply.status <= 599, "every reply has an HTTP status");
    pvfuzz::Require(reply.status != 500 || reply.BodyText().rfind("Internal error", 0) != 0,
                    "no request makes a handler fail with an exception");
    return 0;
}
