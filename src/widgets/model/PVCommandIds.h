#pragma once

// The command ids of the main window: menus, tools, the URL row and the
// speed-dial choices. The tool bar and the tray menu send the same ids.

namespace pvcmd {

constexpr int kDisconnect = 5001;     // the toolkit's close id
constexpr int kNewConnection = 5002;  // the toolkit's new id
constexpr int kQuit = 5006;           // the toolkit's exit id
constexpr int kAbout = 5014;          // the toolkit's about id
constexpr int kPreferences = 5022;    // the toolkit's preferences id
constexpr int kDelete = 5038;
constexpr int kProperties = 5041;
constexpr int kEnqueue = 5051;
constexpr int kStartTransfer = 5052;
constexpr int kPreferencesTool = 5054;
constexpr int kUrlDownload = 5056;
constexpr int kForceCrash = 5057;
constexpr int kStopTransfer = 5124;
constexpr int kMultiDownload = 14661;
constexpr int kAccountInfo = 14662;
constexpr int kUrlField = 14664;
constexpr int kShowChangelog = 14665;
constexpr int kShowFAQ = 14666;
constexpr int kGuiTimer = 14667;
constexpr int kFeedback = 14669;
constexpr int kUpgrade = 14670;
constexpr int kFocusLocal = 14687;
constexpr int kFocusRemote = 14688;
constexpr int kFocusTransfers = 14689;
constexpr int kFocusDownloadField = 14690;
constexpr int kAddressBook = 14691;
constexpr int kSpeedDial = 14699;
constexpr int kChooseFiles = 14700;
constexpr int kSpeedDialDownloadFirst = 15000;
constexpr int kSpeedDialDownloadLast = 15005;
constexpr int kSpeedDialUploadFirst = 15006;
constexpr int kSpeedDialUploadLast = 15011;

}  // namespace pvcmd
