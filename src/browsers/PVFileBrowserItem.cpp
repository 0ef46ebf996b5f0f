/*
 * Holds the state of one browser row and derives its base name, folder flag, type text and icon
 * from what the setters receive. SetFileID and SetFolderID decide between file and folder, and
 * SetName cuts the path and resets the display name. Setters that affect the icon end in
 * RefreshTypeAndIcon, which settles folders at once and only marks files as pending. The getters
 * for type and icon then look the extension up in the type source shared by the items.
 */
#include "PVFileBrowserItem.h"

#include <wx/intl.h>
#include <ctime>

#include "PVFileTypeSource.h"
#include "PVMiscFunctions.h"
#include "libparcelviaapi.h"

const char* const kNotAFile = "Not A File";
const char* const kNotAFolder = "Not A Folder";

namespace {

// Not owned: nothing here deletes it, so an installed source must stay alive until it is replaced
// or no item looks up a type any more.
PVFileTypeSource* g_typesource = nullptr;

int64_t WallClock() {
    return static_cast<int64_t>(std::time(nullptr));
}

}  // namespace

void PVFileBrowserItem::SetTypeSource(PVFileTypeSource* source) {
    g_typesource = source;
}

PVFileTypeSource& PVFileBrowserItem::GetTypeSource() {
    static PVPlainFileTypes plain;
    return g_typesource != nullptr ? *g_typesource : plain;
}

PVFileBrowserItem::PVFileBrowserItem(const wxString& name) {
    SetName(name);
}

// The name is set here and not in the base constructor, where virtual calls still reach the base
// versions: "/home/u/a.txt" would be searched for "|" and stay whole instead of becoming "a.txt".
PVFileBrowserItemLocal::PVFileBrowserItemLocal(const wxString& name) : PVFileBrowserItem(Unnamed{}) {
    SetName(name);
}

PVFileBrowserItemRemote::PVFileBrowserItemRemote(const wxString& name) : PVFileBrowserItem(Unnamed{}) {
    SetName(name);
}

// Also overwrites the display name, so a differing one must be set afterwards. A local
// "/home/u/A.txt" gives the name "A.txt" and the folded name "a.txt"; a path ending in the
// separator gives an empty name.
void PVFileBrowserItem::SetName(const wxString& name) {
    m_path = name;
    const int last = SplitsName() ? name.Find(GetSeparator()[0], true) : wxNOT_FOUND;
    m_name = last == wxNOT_FOUND ? name : name.Mid(static_cast<size_t>(last) + 1);
    m_foldedname = m_name.Lower();
    SetDisplayName(m_name);
}

void PVFileBrowserItem::SetDisplayName(const wxString& text) {
    m_displayname = text;
    m_icon = -1;
    RefreshTypeAndIcon();
}

void PVFileBrowserItem::SetFileID(const wxString& id) {
    m_fileid = id;
    m_folderid = kNotAFolder;
    m_isfolder = m_fileid == kNotAFile;
    RefreshTypeAndIcon();
}

// An empty id still makes a folder, and GetNavKey then falls back to the path. Local folders rely
// on this.
void PVFileBrowserItem::SetFolderID(const wxString& id) {
    m_folderid = id;
    m_fileid = kNotAFile;
    m_isfolder = true;
    RefreshTypeAndIcon();
}

// Stripping drops the first character whatever it is, so it suits ids with the prefix that
// SetFromFolderRecord adds: ":abc" becomes "abc".
wxString PVFileBrowserItem::GetItemID(bool strip) const {
    if (!IsFolder()) {
        return m_fileid;
    }
    return strip && !m_folderid.empty() ? m_folderid.Mid(1) : m_folderid;
}

const wxString& PVFileBrowserItem::GetNavKey() const {
    return IsFolder() && !m_folderid.empty() ? m_folderid : m_path;
}

void PVFileBrowserItem::SetDots(bool dots) {
    m_dots = dots;
    RefreshTypeAndIcon();
}

bool PVFileBrowserItem::IsDots(bool /*alsoLoading*/) const {
    // The "Loading..." row has no item at all, so only ".." can be special.
    return m_dots && IsFolder();
}

void PVFileBrowserItem::SetDriveKind(int kind) {
    m_drivekind = kind >= 1 && kind <= 4 ? kind : 0;
    RefreshTypeAndIcon();
}

void PVFileBrowserItem::SetBusinessShared(bool v) {
    m_businessshared = v;
    RefreshTypeAndIcon();
}

void PVFileBrowserItem::SetShared(bool v) {
    m_shared = v;
    RefreshTypeAndIcon();
}

int PVFileBrowserItem::GetIconIndex() const {
    ResolveTypeAndIcon();
    return m_icon < 0 ? ftAny : m_icon;
}

const wxString& PVFileBrowserItem::GetTypeText() const {
    ResolveTypeAndIcon();
    return m_typetext;
}

void PVFileBrowserItem::SetTypeText(const wxString& v) {
    // Settles a pending look-up first; otherwise the next getter would run it and overwrite the
    // text given here. A later refresh still replaces that text.
    ResolveTypeAndIcon();
    m_typetext = v;
}

void PVFileBrowserItem::RefreshTypeAndIcon() {
    // Cleared for an item that was a file until now, or a later getter would replace the folder's
    // text and icon with those of an extension.
    m_typepending = false;
    if (IsFolder()) {
        m_typetext = wxGetTranslation("Folder");
        if (IsDots()) {
            m_icon = ftFolderUp;
        } else if (m_drivekind != 0) {
            // Needs the four drive icons to be consecutive and in the order of the kinds: kind 3
            // gives ftDriveFixed + 2.
            m_icon = ftDriveFixed + m_drivekind - 1;
        } else if (m_businessshared && m_shared) {
            m_icon = ftFolderBusinessShared;
        } else if (m_businessshared) {
            m_icon = ftFolderBusiness;
        } else if (m_shared) {
            m_icon = ftFolderShared;
        } else {
            m_icon = ftFolder;
        }
        return;
    }
    m_typepending = true;
}

void PVFileBrowserItem::ResolveTypeAndIcon() const {
    if (!m_typepending) {
        return;
    }
    m_typepending = false;
    const int dot = m_displayname.Find('.', true);
    // The display name counts here, not the path: "Archive.TAR.GZ" is looked up as "gz", and a
    // name without a dot, such as "README", as "readme".
    const wxString extension = (dot == wxNOT_FOUND ? m_displayname : m_displayname.Mid(dot + 1)).Lower();
    const PVExtensionOSData& record = GetTypeSource().GetDescriptionAndIcon(extension);
    m_typetext = record.description;
    m_icon = record.icon;
}

void PVFileBrowserItem::SetFromFileRecord(const libpvapi::FileInfo& r, int64_t now) {
    SetFileID(StdStringToString(r.id));
    SetName(StdStringToString(r.name));
    SetDescription(StdStringToString(r.description));
    SetPassword(StdStringToString(r.password));
    SetDownloadPageURL(StdStringToString(r.download_page_url));
    SetDirectDownloadURL(StdStringToString(r.direct_download_url));
    SetTime(r.upload_time);
    SetSize(r.file_size);
    SetDownloads(r.downloads);
    SetLastDownloadTime(r.last_download_time);
    SetTimeLimit(r.time_limit);
    SetDownloadLimit(r.download_limit);
    SetLimitAction(r.limit_action);
    SetLimitActionFolder(StdStringToString(r.limit_action_to_folder));
    SetBusinessShared(r.business_shared);
    SetOwned(!r.not_owned);
    m_filltime = now;
}

void PVFileBrowserItem::SetFromFileRecord(const libpvapi::FileInfo& record) {
    SetFromFileRecord(record, WallClock());
}

void PVFileBrowserItem::SetFromFolderRecord(const libpvapi::FolderInfo& r, bool fromShared, int64_t now) {
    const wxString id = StdStringToString(r.id);
    // The ":" keeps a shared folder's id apart from a plain one; GetItemID(true) takes it off
    // again.
    SetFolderID(fromShared ? ":" + id : id);
    SetName(StdStringToString(r.name));
    SetShared(fromShared || r.shared);
    SetPublicURL(StdStringToString(r.public_url));
    SetRSSURL(StdStringToString(r.rss_url));
    SetSize(r.total_size);
    SetFileCount(r.total_files);
    SetBusinessShared(r.business_shared);
    SetOwned(!r.not_owned);
    SetParentFolderID(StdStringToString(r.parent_folder_id));
    SetPassword(StdStringToString(r.password));
    m_filltime = now;
}

void PVFileBrowserItem::SetFromFolderRecord(const libpvapi::FolderInfo& record, bool fromShared) {
    SetFromFolderRecord(record, fromShared, WallClock());
}

int64_t PVFileBrowserItem::GetTimeLimitRemaining(int64_t now) const {
    if (m_timelimit <= 0) {
        return m_timelimit;
    }
    // The limit counts from the fill time: filled at 1000 with a limit of 60, 30 seconds remain at
    // 1030 and the result is -1 from 1060 on.
    const int64_t end = m_filltime + m_timelimit;
    return end > now ? end - now : -1;
}

int64_t PVFileBrowserItem::GetTimeLimitRemaining() const {
    return GetTimeLimitRemaining(WallClock());
}

bool IsAcceptableItemName(const wxString& name, const wxString& separator) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    if (name.Contains(separator) || name.Contains("/") || name.Contains("\\")) {
        return false;
    }
    for (const wxUniChar c : name) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}
