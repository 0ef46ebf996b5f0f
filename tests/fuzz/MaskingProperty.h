// The promise of the masking, checked with planted values: a value planted under any secret name, in
// any form the program's readers take it from (a reply element or attribute, a query key) or that a
// text quotes it in ("name: value", "name = value", a quoted pair, an address of any scheme, also
// percent-encoded), never survives the masking, whatever text stands on the lines around it.
#pragma once

#include <string>

#include "FuzzSupport.h"

namespace pvfuzz {

// The input: a byte that picks the name, a byte that picks the form, then the text before the planted
// line and (after a zero byte) the text after it.
template <typename Mask>
void RequirePlantedSecretMasked(const std::string& input, Mask mask) {
    if (input.size() < 2) {
        return;
    }
    static const char* const kNames[] = {"password",          "session_key",      "token",         "api_key",
                                         "upload_identifier", "tokened_password", "file_password", "Password",
                                         "SESSION_KEY",       "x:session_key",    "pass%77ord"};
    static const char kValue[] = "Pl4ntedS3cret";
    const std::string name = kNames[static_cast<unsigned char>(input[0]) % (sizeof kNames / sizeof *kNames)];
    const std::string v = kValue;
    struct Form {
        std::string text;
        bool markup;  // read as markup: a "<" before it may hide it from the reader, as a comment's start
    };
    const Form forms[] = {
        {"<" + name + ">" + v + "</" + name + ">", true},
        {"<e " + name + "=\"" + v + "\"/>", true},
        {"<e " + name + "='" + v + "'/>", true},
        {"?" + name + "=" + v, false},
        {"&" + name + "=" + v, false},
        {"&amp;" + name + "=" + v, false},
        {name + ": " + v, false},
        {name + ":" + v, false},
        {name + " = " + v, false},
        {"\"" + name + "\": \"" + v + "\"", false},
        {"{'" + name + "':'" + v + "'}", false},
        {"https://fs1.localhost/dl/" + v + "/f.bin", false},
        {"ftp://fs1.localhost/dl/" + v + "/f.bin", false},
        {"file:///home/u/" + v + "/f.bin", false},
        {"HTTPS://fs1.localhost/" + v + "/f.bin", false},
        {"https%3A%2F%2Ffs1.localhost%2Fdl%2F" + v + "%2Ff.bin", false},
        {"https://fs1.localhost/upload?u=" + v + "&userfile=f.bin", false},
    };
    const Form& form = forms[static_cast<unsigned char>(input[1]) % (sizeof forms / sizeof *forms)];
    std::string before;
    std::string after;
    SplitAtZero(input.substr(2), before, after);
    if ((before + after).find("Pl4nt") != std::string::npos ||
        (form.markup && before.find('<') != std::string::npos)) {
        return;
    }
    const std::string text = before + "\n" + form.text + "\n" + after;
    Require(mask(text).find(kValue) == std::string::npos,
            "a value planted under a secret name survives masking");
}

}  // namespace pvfuzz
