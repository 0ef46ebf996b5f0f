#include "ShellIntegration.h"

#include "Paths.h"

namespace pvplatform {

std::string LauncherBeside(const std::string& programPath) {
    const std::string folder = DirectoryOf(programPath);
    return (folder == "/" ? std::string() : folder) + "/" + kLauncherName;
}

bool IsSafeForCommand(const std::string& path) {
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
        return kSchemeMissing | kMenuMissing;
    }
    auto matches = [&tree](const char* key, const std::string& command) {
        const KeyValue* value = tree.GetValue(key, "");
        return value && value->IsText(command);
    };
    int status = matches(kSchemeCommandKey, SchemeCommand(*launcher)) ? kSchemeOurs : kSchemeMissing;
    status |= matches(kMenuCommandKey, MenuCommand(*launcher)) ? kMenuOurs : kMenuMissing;
    return status;
}

}  // namespace pvplatform
