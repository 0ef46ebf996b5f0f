#pragma once

// The local stand-in service as a process of its own, on a free loopback port,
// with the demo account, for the tests that run whole programs against it.

#include <string>
#include <vector>

#include "AppTestSupport.h"

class LocalServiceProcess {
public:
    // Starts `program` with its TLS files, account file, stored files and
    // output in the folder and waits (up to a minute) until it has printed its
    // settings, which it does once it listens. `extraArgs` follow its own.
    LocalServiceProcess(const std::string& program, const TempFolder& folder,
                        const std::vector<std::string>& extraArgs = {});
    ~LocalServiceProcess();
    LocalServiceProcess(const LocalServiceProcess&) = delete;
    LocalServiceProcess& operator=(const LocalServiceProcess&) = delete;

    // The value of one "name=value" line of its output; empty when there is none.
    std::string Value(const std::string& name) const;

    static constexpr const char* kEmail = "demo@parcelvia.localhost";
    static constexpr const char* kPassword = "trovel-demo";

private:
    std::string m_out;
    pvtest::ChildProcess m_process;
};
