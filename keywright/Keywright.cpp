#include "Keywright.h"

#include "DesktopEntries.h"
#include "ShellIntegration.h"

#include <cstdlib>

namespace keywright {

using pvplatform::KeyStore;
using pvplatform::KeyTree;
using pvplatform::KeyValue;

namespace {

// Writes value only where it is missing, of another type or different, so
// that a store already in order is not rewritten.
void Ensure(KeyTree& tree, const char* key, const char* name, const std::string& text) {
    tree.CreateKey(key);
    const KeyValue* current = tree.GetValue(key, name);
    if (!current || !current->IsText(text)) {
        tree.SetValue(key, name, KeyValue::Text(text));
    }
}

// Old dynamic-data-exchange verbs would take the link instead of the command.
void DropExchangeVerbs(KeyTree& tree, const std::string& verbKey) {
    tree.DeleteTree(verbKey + "\\ddexec");
    tree.DeleteTree(verbKey + "\\ddeexec");
}

bool AddScheme(const KeyStore& store, const std::string& launcher) {
    const auto transaction = store.Begin(nullptr);
    if (!transaction) {
        return false;
    }
    KeyTree& tree = transaction->Tree();
    Ensure(tree, pvplatform::kSchemeCommandKey, "", pvplatform::SchemeCommand(launcher));
    Ensure(tree, pvplatform::kSchemeIconKey, "", launcher);
    Ensure(tree, pvplatform::kSchemeKey, "", pvplatform::kSchemeDescription);
    Ensure(tree, pvplatform::kSchemeKey, pvplatform::kUrlProtocolValue, "");
    DropExchangeVerbs(tree, pvplatform::kSchemeVerbKey);
    return transaction->Commit(nullptr);
}

bool RemoveScheme(const KeyStore& store) {
    const auto transaction = store.Begin(nullptr);
    if (!transaction) {
        return false;
    }
    // A scheme that is not registered is no failure; one that stays is.
    transaction->Tree().DeleteTree(pvplatform::kSchemeKey);
    return transaction->Commit(nullptr);
}

bool AddMenu(const KeyStore& store, const std::string& launcher) {
    const auto transaction = store.Begin(nullptr);
    if (!transaction) {
        return false;
    }
    KeyTree& tree = transaction->Tree();
    Ensure(tree, pvplatform::kMenuCommandKey, "", pvplatform::MenuCommand(launcher));
    DropExchangeVerbs(tree, pvplatform::kMenuVerbKey);
    return transaction->Commit(nullptr);
}

bool RemoveMenu(const KeyStore& store) {
    const auto transaction = store.Begin(nullptr);
    if (!transaction) {
        return false;
    }
    KeyTree& tree = transaction->Tree();
    if (!tree.HasKey(pvplatform::kMenuParentKey) || !tree.DeleteTree(pvplatform::kMenuVerbKey)) {
        return false;
    }
    return transaction->Commit(nullptr);
}

}  // namespace

long long ParseFlags(const char* argument) {
    return argument ? std::strtoll(argument, nullptr, 10) : 0;
}

int Run(long long flags, const std::optional<std::string>& ownPath, const KeyStore& store,
        const pvplatform::DesktopEntries& desktop) {
    if (!ownPath) {
        return kNoOwnPath;
    }
    // A missing launcher, or one whose path cannot be written into a command
    // or a desktop entry safely, leaves everything untouched.
    const auto launcher = pvplatform::EscapedLauncherFor(*ownPath);
    const auto exec = pvplatform::DesktopExecProgram(pvplatform::LauncherBeside(*ownPath));
    if (!launcher || !exec) {
        return kFailed;
    }
    // The desktop first and the key store last, so that the store (which the
    // program reads back) never tells of a registration that is not whole.
    int result = kSucceeded;
    if (flags & kAddScheme) {
        if (!desktop.AddLinkHandler(*exec) || !AddScheme(store, *launcher)) {
            result = kFailed;
        }
    } else if (flags & kRemoveScheme) {
        if (!desktop.RemoveLinkHandler() || !RemoveScheme(store)) {
            result = kFailed;
        }
    }
    if (flags & kAddMenu) {
        if (!desktop.AddUploadEntry(*exec) || !AddMenu(store, *launcher)) {
            return kFailed;
        }
    } else if (flags & kRemoveMenu) {
        if (!desktop.RemoveUploadEntry() || !RemoveMenu(store)) {
            result = kFailed;
        }
    }
    return result;
}

}  // namespace keywright
