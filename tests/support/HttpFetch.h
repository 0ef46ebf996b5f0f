// A plain libcurl request for tests that talk to the local service without the
// client library. Verification stays on; the test CA is trusted through ca_file.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace pvtest {

struct FetchOptions {
    std::string ca_file;               // trusted CA; empty: the system's store only
    std::string method = "GET";        // GET, HEAD, PUT, POST
    std::string range;                 // "0-99" sets a Range header
    std::string body;                  // request body for PUT and POST
    std::vector<std::string> headers;  // extra "Name: value" lines
    bool accept_compressed = false;    // offer every encoding libcurl decodes
    long timeout_ms = 30000;           // a guard against a hung test, not a synchronisation
};

struct FetchResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string headers;  // the header block(s) as received
    std::string body;
    std::string error;  // libcurl's error text

    // Value of a header of the last reply (name without regard to case), empty when absent.
    std::string Header(const std::string& name) const;
};

FetchResult Fetch(const std::string& url, const FetchOptions& options = {});

// The text of the first element of that name in an XML reply, empty when absent.
std::string ElementText(const std::string& xml, const std::string& name);
// The value of an attribute of the first element of that name, empty when absent.
std::string AttributeValue(const std::string& xml, const std::string& element, const std::string& attribute);

}  // namespace pvtest
