// Settings of one local service instance.
#pragma once

#include <string>

#include "pvbuildconfig.h"

namespace pvlocal {

struct ServiceOptions {
    // Listening address: loopback only (127.0.0.0/8, ::1 or "localhost").
    std::string bind_address = "127.0.0.1";
    // 0 picks a free ephemeral port.
    int port = 0;
    // Folder for the generated ca.pem, server.pem and server.key.
    std::string tls_dir;
    // Given certificate, key and CA files instead of generated ones (all three).
    std::string cert_file;
    std::string key_file;
    std::string ca_file;
    // Folder for the bytes of stored files and uploads in progress; empty: a
    // temporary folder removed with the service. A given folder also keeps the
    // accounts' files, folders, contacts and links for the next start.
    std::string data_dir;
    // Starts with what an earlier run kept in `data_dir` removed.
    bool reset_data = false;
    // Path of the REST endpoint on the API host.
    std::string rest_path = "/rest/";
    // The application key and API version that session-less methods must carry.
    std::string api_key = PV_API_KEY;
    std::string api_version = "1.2";
    // The service domain: the hosts are api., www. and fs1. to fs4. of it.
    std::string domain = PV_SERVICE_DOMAIN;
    // Threads answering requests; stalled replies each hold one.
    int threads = 16;
};

// True for addresses this service may listen on.
bool IsLoopbackAddress(const std::string& address);

}  // namespace pvlocal
