// pv-protect: reads one secret from standard input and prints its protected
// form, made with the per-user key exactly as the program stores a password.
// The secret is never taken from the command line, where other users could
// read it in the process list.
#include <openssl/crypto.h>

#include <iostream>
#include <iterator>
#include <string>

#include "SecretStore.h"

namespace {

// Wipes the secret from memory when it goes out of scope.
struct SecretText {
    std::string text;
    ~SecretText() {
        if (!text.empty()) {
            OPENSSL_cleanse(&text[0], text.size());
        }
    }
};

// A single line ending (as `echo` or a here-string adds) is not part of the secret.
void DropLineEnding(std::string& text) {
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
        }
    }
}

constexpr const char* kUsage =
    "usage: pv-protect < secret\n"
    "Reads one secret from standard input and prints the text to store for it.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    // Anything else on the command line may be the secret itself.
    if (argc > 1) {
        std::cerr << kUsage;
        return 2;
    }
    SecretText secret;
    secret.text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) {
        std::cerr << "pv-protect: cannot read standard input\n";
        return 1;
    }
    DropLineEnding(secret.text);
    if (secret.text.empty()) {
        std::cerr << "pv-protect: no secret on standard input\n";
        return 1;
    }
    const pvplatform::SecretStore store(pvplatform::SecretStore::DefaultKeyFile());
    std::string error;
    const auto stored = store.Protect(secret.text, &error);
    if (!stored) {
        std::cerr << "pv-protect: the secret cannot be protected: " << error << "\n";
        return 1;
    }
    std::cout << *stored << "\n";
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "pv-protect: cannot write the protected text\n";
        return 1;
    }
    return 0;
}
