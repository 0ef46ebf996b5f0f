#pragma once

// The data behind one row of a file browser: a local file, folder or drive, a
// remote file or folder, the ".." row of a listing, or the carrier of a
// pending upload's properties. Three kinds differ only in how a name splits
// into a base name. Needs no window.

#include <wx/string.h>

#include <cstdint>
#include <memory>

namespace libpvapi {
struct FileInfo;
struct FolderInfo;
}  // namespace libpvapi

class PVFileTypeSource;

class PVFileBrowserItem {
public:
    explicit PVFileBrowserItem(const wxString& name);
    PVFileBrowserItem(const PVFileBrowserItem& other) = default;
    // Copies every field; the target keeps its kind.
    PVFileBrowserItem& operator=(const PVFileBrowserItem& other) = default;
    virtual ~PVFileBrowserItem() = default;

    virtual bool IsRemote() const { return false; }
    virtual wxString GetSeparator() const { return "|"; }

    // The source of type texts and icons every item uses; null restores the
    // built-in groups. The application installs its extension cache.
    static void SetTypeSource(PVFileTypeSource* source);
    static PVFileTypeSource& GetTypeSource();

    // --- names and ids ---
    void SetName(const wxString& name);
    const wxString& GetName() const { return m_name; }
    const wxString& GetPath() const { return m_path; }
    const wxString& GetDisplayName() const { return m_displayname; }
    void SetDisplayName(const wxString& text);
    void SetFileID(const wxString& id);
    void SetFolderID(const wxString& id);
    const wxString& GetFileID() const { return m_fileid; }
    const wxString& GetFolderID() const { return m_folderid; }
    bool IsFolder() const { return m_isfolder; }
    wxString GetItemID(bool strip) const;
    const wxString& GetNavKey() const;
    bool IsTopLevel() const { return m_parentfolderid == "0"; }

    // The ".." row's item is marked as such when the browser makes it; a
    // folder that merely carries that name is an ordinary folder.
    void SetDots(bool dots);
    bool IsDots(bool alsoLoading = false) const;
    // A drive row (a mount point): 1 fixed, 2 CD-ROM, 3 network, 4 removable;
    // 0 for everything else.
    void SetDriveKind(int kind);
    int GetDriveKind() const { return m_drivekind; }

    // --- plain fields ---
    const wxString& GetDescription() const { return m_description; }
    void SetDescription(const wxString& v) { m_description = v; }
    const wxString& GetPassword() const { return m_password; }
    void SetPassword(const wxString& v) { m_password = v; }
    const wxString& GetDownloadPageURL() const { return m_downloadpageurl; }
    void SetDownloadPageURL(const wxString& v) { m_downloadpageurl = v; }
    const wxString& GetDirectDownloadURL() const { return m_directdownloadurl; }
    void SetDirectDownloadURL(const wxString& v) { m_directdownloadurl = v; }
    const wxString& GetTypeText() const;
    void SetTypeText(const wxString& v);
    int64_t GetTime() const { return m_time; }
    void SetTime(int64_t v) { m_time = v; }
    int64_t GetSize() const { return m_size; }
    void SetSize(int64_t v) { m_size = v; }
    int32_t GetDownloads() const { return m_downloads; }
    void SetDownloads(int32_t v) { m_downloads = v; }
    int64_t GetLastDownloadTime() const { return m_lastdownloadtime; }
    void SetLastDownloadTime(int64_t v) { m_lastdownloadtime = v; }
    int64_t GetTimeLimit() const { return m_timelimit; }
    void SetTimeLimit(int64_t v) { m_timelimit = v; }
    int64_t GetFillTime() const { return m_filltime; }
    void SetFillTime(int64_t v) { m_filltime = v; }
    int32_t GetDownloadLimit() const { return m_downloadlimit; }
    void SetDownloadLimit(int32_t v) { m_downloadlimit = v; }
    int32_t GetLimitAction() const { return m_limitaction; }
    void SetLimitAction(int32_t v) { m_limitaction = v; }
    const wxString& GetLimitActionFolder() const { return m_limitactionfolder; }
    void SetLimitActionFolder(const wxString& v) { m_limitactionfolder = v; }
    bool IsBusinessShared() const { return m_businessshared; }
    void SetBusinessShared(bool v);
    bool IsOwned() const { return !m_notowned; }
    void SetOwned(bool owned) { m_notowned = !owned; }
    bool IsShared() const { return m_shared; }
    void SetShared(bool v);
    const wxString& GetPublicURL() const { return m_publicurl; }
    void SetPublicURL(const wxString& v) { m_publicurl = v; }
    const wxString& GetRSSURL() const { return m_rssurl; }
    void SetRSSURL(const wxString& v) { m_rssurl = v; }
    const wxString& GetParentFolderID() const { return m_parentfolderid; }
    void SetParentFolderID(const wxString& v) { m_parentfolderid = v; }
    int64_t GetFileCount() const { return m_filecount; }
    void SetFileCount(int64_t v) { m_filecount = v; }
    int GetTag() const { return m_tag; }
    void SetTag(int v) { m_tag = v; }
    // Never -1: an undetermined icon reads as ftAny.
    int GetIconIndex() const;

    // The base name in lower case, for comparisons that ignore case.
    const wxString& GetFoldedName() const { return m_foldedname; }

    // --- filling from the service's records (texts arrive as UTF-8) ---
    // `now` is the local clock in seconds since 1970; it becomes the fill time.
    void SetFromFileRecord(const libpvapi::FileInfo& record, int64_t now);
    void SetFromFileRecord(const libpvapi::FileInfo& record);
    void SetFromFolderRecord(const libpvapi::FolderInfo& record, bool fromShared, int64_t now);
    void SetFromFolderRecord(const libpvapi::FolderInfo& record, bool fromShared);

    // Seconds of the time limit still left at `now`: the limit itself when it
    // is 0 or less, -1 once it has run out.
    int64_t GetTimeLimitRemaining(int64_t now) const;
    int64_t GetTimeLimitRemaining() const;

    // A folder's type and icon are set at once; a file's are looked up in
    // the type source when first needed, so that a name set before the ids
    // (or changed again) costs no look-up.
    void RefreshTypeAndIcon();

protected:
    // The remote kind keeps a name whole: a service's names are data, not paths.
    virtual bool SplitsName() const { return true; }
    // For the kinds: the plain part with no name yet.
    struct Unnamed {};
    explicit PVFileBrowserItem(Unnamed) {}

private:
    // Looks the file's extension up if RefreshTypeAndIcon left it pending.
    void ResolveTypeAndIcon() const;

    wxString m_path;
    wxString m_displayname;
    wxString m_name;
    wxString m_foldedname;
    int m_tag = -1;
    wxString m_fileid;
    wxString m_downloadpageurl;
    wxString m_description;
    wxString m_password;
    wxString m_directdownloadurl;
    mutable wxString m_typetext;
    int64_t m_time = 0;
    int64_t m_size = 0;
    int32_t m_downloads = 0;
    int64_t m_lastdownloadtime = 0;
    int64_t m_timelimit = 0;
    int64_t m_filltime = 0;
    int32_t m_downloadlimit = 0;
    int32_t m_limitaction = 0;
    wxString m_limitactionfolder;
    bool m_businessshared = false;
    bool m_notowned = false;
    wxString m_folderid;
    bool m_shared = false;
    wxString m_publicurl;
    wxString m_rssurl;
    wxString m_parentfolderid;
    int64_t m_filecount = 0;
    mutable int m_icon = -1;
    mutable bool m_typepending = false;
    bool m_dots = false;
    bool m_isfolder = false;  // the file id is the folder marker; kept for fast sorting
    int m_drivekind = 0;
};

class PVFileBrowserItemLocal : public PVFileBrowserItem {
public:
    explicit PVFileBrowserItemLocal(const wxString& name);
    explicit PVFileBrowserItemLocal(const PVFileBrowserItem& other) : PVFileBrowserItem(other) {}
    wxString GetSeparator() const override { return "/"; }
};

class PVFileBrowserItemRemote : public PVFileBrowserItem {
public:
    explicit PVFileBrowserItemRemote(const wxString& name);
    explicit PVFileBrowserItemRemote(const PVFileBrowserItem& other) : PVFileBrowserItem(other) {}
    bool IsRemote() const override { return true; }
    wxString GetSeparator() const override { return "/"; }

protected:
    bool SplitsName() const override { return false; }
};

// Whether a name may be given to an item by the user: not empty, not "." or
// "..", no separator (the kind's, "/" or "\\") and no control character.
bool IsAcceptableItemName(const wxString& name, const wxString& separator);

// The folder and file markers of the ids.
extern const char* const kNotAFile;
extern const char* const kNotAFolder;
