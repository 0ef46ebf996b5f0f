/*
 * Builds page addresses by appending a fixed path to the given site, which must come without a
 * trailing slash because each path starts with one.
 */
#include "PVWebPages.h"

#include <string>

wxString RegistrationPageAddress(const wxString& site) {
    return site + "/register.html";
}

wxString PremiumServicesPageAddress(const wxString& site) {
    return site + "/premium_services.html";
}

wxString QuestionsPageAddress(const wxString& site) {
    return site + "/trovelfaq.html";
}

wxString PercentEncodeQueryValue(const wxString& value) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::string bytes(value.utf8_str());
    std::string encoded;
    // The bytes must be unsigned: a negative char would make c >> 4 a negative index into kHex.
    // The byte C3 gives "%C3", from digits 12 and 3.
    for (const unsigned char c : bytes) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return wxString::FromUTF8(encoded.c_str());
}

wxString FeedbackPageAddress(const wxString& site, const wxString& version,
                             const wxString& systemDescription) {
    wxString system = systemDescription;
    // Done before encoding, which leaves "_" alone but would have turned each blank into "%20".
    system.Replace(" ", "_");
    return site + "/trovel_feedback.html?version=" + version + "&OS=" + PercentEncodeQueryValue(system);
}
