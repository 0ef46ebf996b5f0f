/*
 * Answers two questions about a command id by looking up its row in one static table: whether it
 * may be used at all, and how it should stand after a login or logout. Both answers go through
 * Find for the row and through PVBuiltTargets::Has for the window the command opens. Nothing here
 * touches a menu or tool; the result is a plain value for the caller to apply.
 */
#include "PVCommandTable.h"

#include "PVCommandIds.h"

bool PVBuiltTargets::Has(PVCommandTarget target) const {
    switch (target) {
        case PVCommandTarget::None:
            return true;
        case PVCommandTarget::Preferences:
            return preferences;
        case PVCommandTarget::AccountInfo:
            return accountInfo;
        case PVCommandTarget::AddressBook:
            return addressBook;
        case PVCommandTarget::UrlRow:
            return urlRow;
    }
    // Reached only by a value outside the enumeration, which counts as a window that is not there.
    return false;
}

const std::vector<PVCommandRule>& PVCommandTable::Rules() {
    using S = PVCommandState;
    using T = PVCommandTarget;
    // Built on the first call and never changed, so the row pointers that Find gives out stay
    // valid.
    static const std::vector<PVCommandRule> rules = {
        {pvcmd::kNewConnection, S::Disconnected, T::None},
        {pvcmd::kDisconnect, S::Connected, T::None},
        {pvcmd::kQuit, S::Always, T::None},
        {pvcmd::kAbout, S::Always, T::None},
        {pvcmd::kPreferences, S::Always, T::Preferences},
        {pvcmd::kPreferencesTool, S::Always, T::Preferences},
        {pvcmd::kAccountInfo, S::Always, T::AccountInfo},
        {pvcmd::kAddressBook, S::Connected, T::AddressBook},
        {pvcmd::kChooseFiles, S::Connected, T::None},
        {pvcmd::kFocusLocal, S::Always, T::None},
        {pvcmd::kFocusRemote, S::Always, T::None},
        {pvcmd::kFocusTransfers, S::Always, T::None},
        {pvcmd::kFocusDownloadField, S::Always, T::None},
        {pvcmd::kShowChangelog, S::Always, T::None},
        {pvcmd::kFeedback, S::Always, T::None},
        {pvcmd::kShowFAQ, S::Always, T::None},
        {pvcmd::kUpgrade, S::Unchanged, T::None},
        {pvcmd::kSpeedDial, S::Unchanged, T::None},
        {pvcmd::kForceCrash, S::Always, T::None},
        {pvcmd::kEnqueue, S::Connected, T::None},
        {pvcmd::kStartTransfer, S::ViewDecides, T::None},
        {pvcmd::kStopTransfer, S::ViewDecides, T::None},
        {pvcmd::kDelete, S::ViewDecides, T::None},
        {pvcmd::kUrlField, S::Connected, T::UrlRow},
        {pvcmd::kUrlDownload, S::Connected, T::UrlRow},
        {pvcmd::kMultiDownload, S::Connected, T::UrlRow},
    };
    return rules;
}

// A linear search in which the first row with the id wins; null means the id has no rule.
const PVCommandRule* PVCommandTable::Find(int id) {
    for (const PVCommandRule& rule : Rules()) {
        if (rule.id == id) {
            return &rule;
        }
    }
    return nullptr;
}

bool PVCommandTable::IsAvailable(int id, const PVBuiltTargets& built) {
    const PVCommandRule* rule = Find(id);
    // An id without a rule is not held back here, just as EnabledAfterSwitch leaves it alone.
    return rule == nullptr || built.Has(rule->target);
}

std::optional<bool> PVCommandTable::EnabledAfterSwitch(int id, bool connected, const PVBuiltTargets& built) {
    const PVCommandRule* rule = Find(id);
    if (rule == nullptr) {
        return std::nullopt;
    }
    // The missing window is tested before the state: with addressBook false, kAddressBook gives
    // false even when connected is true.
    if (!built.Has(rule->target)) {
        return false;
    }
    switch (rule->state) {
        case PVCommandState::Always:
            return true;
        case PVCommandState::Connected:
            return connected;
        case PVCommandState::Disconnected:
            return !connected;
        case PVCommandState::ViewDecides:
            // False for login as well as logout, so these commands stay disabled until something
            // else enables them.
            return false;
        case PVCommandState::Unchanged:
            return std::nullopt;
    }
    return std::nullopt;
}
