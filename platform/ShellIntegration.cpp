/*
 * Builds the commands that start the launcher for links and for the file manager's menu, and
 * checks whether a key store holds exactly these. EscapedLauncherFor finds the launcher, checks
 * its path and doubles the percent signs; SchemeCommand and MenuCommand then add quotes and
 * arguments without any escaping of their own, so they must be given its result.
 * ReadShellIntegrationStatus runs that chain and compares the texts with the stored ones.
 */
#include "ShellIntegration.h"

#include "Paths.h"

namespace pvplatform {

std::string LauncherBeside(const std::string& programPath) {
    const std::string folder = DirectoryOf(programPath);
    // The root folder already ends in a slash and is dropped to avoid a double one.
    return (folder == "/" ? std::string() : folder) + "/" + kLauncherName;
}

namespace {

// One UTF-8 sequence at i (shortest form, no surrogates, at most U+10FFFF);
// moves i past it.
bool SkipUtf8Sequence(const std::string& text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return true;
    }
    size_t length = 0;
    unsigned int code = 0;
    // 0xC0 and 0xC1 are left out because they could begin nothing but overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return false;
    }
    // Checked before the loop reads on, so a sequence cut off by the end of the text is refused.
    if (text.size() - i < length) {
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6) | (next & 0x3Fu);
    }
    const unsigned int smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // Refuses E0 80 80 (overlong), ED A0 80 (surrogate 0xD800) and F4 90 80 80 (0x110000).
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return false;
    }
    i += length;
    return true;
}

}  // namespace

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        if (!SkipUtf8Sequence(text, i)) {
            return false;
        }
    }
    return true;
}

bool IsSafeForCommand(const std::string& path) {
    if (!IsValidUtf8(path)) {
        return false;
    }
    // A desktop entry starts a path with "%" through env, which would take a
    // path that also holds "=" for a variable to set.
    if (path.find('%') != std::string::npos && path.find('=') != std::string::npos) {
        return false;
    }
    for (size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte == '"' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
        // U+0080 to U+009F, the second set of control characters, in UTF-8.
        if (byte == 0xC2 && i + 1 < path.size()) {
            const auto next = static_cast<unsigned char>(path[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return false;
            }
        }
    }
    return true;
}

std::string DoublePercent(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        out += c;
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

// The single "%1" is the placeholder for the link, which is why percent signs in the path must
// arrive doubled.
std::string SchemeCommand(const std::string& escapedLauncher) {
    return "\"" + escapedLauncher + "\" -addlink \"%1\"";
}

std::string MenuCommand(const std::string& escapedLauncher) {
    return "\"" + escapedLauncher + "\" -addlink \"file://%1\"";
}

std::optional<std::string> EscapedLauncherFor(const std::string& programPath) {
    const std::string launcher = LauncherBeside(programPath);
    if (!IsRegularFile(launcher) || !IsSafeForCommand(launcher)) {
        return std::nullopt;
    }
    return DoublePercent(launcher);
}

int ReadShellIntegrationStatus(const std::optional<std::string>& programPath, const KeyStore& store) {
    if (!programPath) {
        return 0;
    }
    const auto launcher = EscapedLauncherFor(*programPath);
    if (!launcher) {
        return 0;
    }
    KeyTree tree;
    if (!store.Read(&tree, nullptr)) {
        // An unreadable store counts as both entries missing, 1 | 2 = 3.
        return kSchemeMissing | kMenuMissing;
    }
    auto matches = [&tree](const char* key, const std::string& command) {
        const KeyValue* value = tree.GetValue(key, "");
        return value && value->IsText(command);
    };
    // Each entry sets one of its two bits: a matching scheme command with no matching menu command
    // gives 4 | 2 = 6.
    int status = matches(kSchemeCommandKey, SchemeCommand(*launcher)) ? kSchemeOurs : kSchemeMissing;
    status |= matches(kMenuCommandKey, MenuCommand(*launcher)) ? kMenuOurs : kMenuMissing;
    return status;
}

}  // namespace pvplatform
