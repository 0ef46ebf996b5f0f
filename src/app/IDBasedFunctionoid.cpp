/*
 * Serves many file and folder requests with one set of general fields. A constructor stores the
 * arguments under neutral names, the call operator unpacks them in the order that the call id's
 * request expects, and the reply lands in a member record. Each getter then exposes its record
 * only for the ids that fill it. Constructor, switch and getters must therefore agree on each id:
 * a change to one usually needs the others checked.
 */
#include "IDBasedFunctionoid.h"

#include "PVMiscFunctions.h"

CIDBasedFunctionoid::CIDBasedFunctionoid(const std::string& session, const wxString& idtext, int funct)
    : CAPIFunctionoid(session), m_idtext(get_stdstring(idtext)), m_funct(funct) {}

// The fifth text comes last in the parameter list, after the numbers, although it is stored beside
// the other texts. The flags are not set here and stay false.
CIDBasedFunctionoid::CIDBasedFunctionoid(const std::string& session, const wxString& idtext, int funct,
                                         const wxString& t1, const wxString& t2, const wxString& t3,
                                         const wxString& t4, int64_t n, int m1, int m2, const wxString& t5)
    : CAPIFunctionoid(session),
      m_idtext(get_stdstring(idtext)),
      m_funct(funct),
      m_t1(get_stdstring(t1)),
      m_t2(get_stdstring(t2)),
      m_t3(get_stdstring(t3)),
      m_t4(get_stdstring(t4)),
      m_t5(get_stdstring(t5)),
      m_n(n),
      m_m1(m1),
      m_m2(m2) {}

// The parent folder goes to m_t1 and the password to m_t2, which is where the funct_foldercreate
// case looks for them.
CIDBasedFunctionoid::CIDBasedFunctionoid(const std::string& session, const wxString& name, int funct,
                                         const wxString& parentid, bool shared, const wxString& password)
    : CAPIFunctionoid(session),
      m_idtext(get_stdstring(name)),
      m_funct(funct),
      m_t1(get_stdstring(parentid)),
      m_t2(get_stdstring(password)),
      m_f1(shared) {}

// The slots differ from folder creation: here m_t1 is the new name, m_t2 the parent and m_t3 the
// password. Calling with the creation id would send the name as the parent.
CIDBasedFunctionoid::CIDBasedFunctionoid(const std::string& session, const wxString& folderid, int funct,
                                         const wxString& name, const wxString& parentid, bool shared,
                                         bool businessshared, const wxString& password)
    : CAPIFunctionoid(session),
      m_idtext(get_stdstring(folderid)),
      m_funct(funct),
      m_t1(get_stdstring(name)),
      m_t2(get_stdstring(parentid)),
      m_t3(get_stdstring(password)),
      m_f1(shared),
      m_f2(businessshared) {}

libpvapi::ResultInfo CIDBasedFunctionoid::operator()(libpvapi::ServiceAPI& api) {
    // A parked call runs again: its lists start empty rather than grow.
    PVItemResults& items = m_itemresults;
    items.files.clear();
    items.folders.clear();
    items.errors.clear();
    // Assigning a fresh record drops whatever an earlier run left, whichever fields it has.
    m_foldercontents = libpvapi::FolderContents();
    // Only the listing inside the shared folder record is reset; its other fields keep their
    // values until the request writes them.
    m_sharedfolder.contents = libpvapi::FolderContents();
    // An id without a case here gets the bad-argument result and sends nothing. The two mail calls
    // have no reply record, so for them the record getters give null.
    switch (m_funct) {
        case funct_downloadgetinfo:
            return api.DownloadGetInfo(m_session, m_idtext, &m_downloadinfo, m_t1);
        case funct_filegetinfo:
            return api.FilesGetInfo(m_session, m_idtext, &m_fileinfo);
        case funct_filedelete:
            return api.FilesDelete(m_session, m_idtext, &items.files, &items.errors);
        case funct_getfoldercontents:
            return api.FoldersGetContents(m_session, m_idtext, &m_foldercontents);
        case funct_foldergetinfo:
            return api.FoldersGetInfo(m_session, m_idtext, &m_folderinfo);
        case funct_folderdelete:
            return api.FoldersDelete(m_session, m_idtext, &items.folders, &items.errors);
        case funct_filemovetofolder:
            return api.FilesMoveToFolder(m_session, m_idtext, m_t1, &items.files, &items.errors);
        case funct_filesetinfo:
            // The slots are name, description, password and folder in m_t1 to m_t4, time limit in
            // m_n, download limit in m_m1, limit action in m_m2 and that action's folder in m_t5,
            // as CPVAPI::FilesSetInfo fills them.
            return api.FilesSetInfo(m_session, m_idtext, m_t1, m_t2, m_t3, m_t4, m_n, m_m1, m_m2, m_t5, m_f2,
                                    &m_fileinfo);
        case funct_filesendmail:
            return api.FilesSendMail(m_session, m_idtext, m_t1, m_t2, false);
        case funct_foldercreate:
            return api.FoldersCreate(m_session, m_idtext, m_f1, m_t1, m_t2, &m_folderinfo);
        case funct_foldersetinfo:
            return api.FoldersSetInfo(m_session, m_idtext, m_t1, m_f1, m_t2, m_f2, m_t3, &m_folderinfo);
        case funct_foldersendmail:
            return api.FoldersSendMail(m_session, m_idtext, m_t1, m_t2);
        case funct_getsharedfoldercontents:
            return api.FoldersGetShared(m_session, m_idtext, &m_sharedfolder);
        case funct_foldermove:
            return api.FoldersMove(m_session, m_idtext, m_t1, &items.folders, &items.errors);
        default:
            return WrongCallIdResult("id");
    }
}

// Like the getters below, this answers by call id alone, so a non-null pointer does not mean that
// the call succeeded. The record belongs to this object.
const libpvapi::DownloadInfo* CIDBasedFunctionoid::GetDownloadInfo() const {
    return m_funct == funct_downloadgetinfo ? &m_downloadinfo : nullptr;
}

const libpvapi::FileInfo* CIDBasedFunctionoid::GetFileInfo() const {
    return m_funct == funct_filegetinfo || m_funct == funct_filesetinfo ? &m_fileinfo : nullptr;
}

// Creating or changing a folder fills the same record as asking about one, so readers handle the
// three ids alike.
const libpvapi::FolderInfo* CIDBasedFunctionoid::GetFolderInfo() const {
    switch (m_funct) {
        case funct_foldergetinfo:
        case funct_foldercreate:
        case funct_foldersetinfo:
            return &m_folderinfo;
        default:
            return nullptr;
    }
}

const libpvapi::FolderContents* CIDBasedFunctionoid::GetFolderContents() const {
    return m_funct == funct_getfoldercontents ? &m_foldercontents : nullptr;
}

const libpvapi::SharedFolderInfo* CIDBasedFunctionoid::GetSharedFolder() const {
    return m_funct == funct_getsharedfoldercontents ? &m_sharedfolder : nullptr;
}

// File calls fill the files list and folder calls the folders list; the other one stays empty.
// Errors per item are shared by both kinds, so a call can report some items done and others
// failed.
const PVItemResults* CIDBasedFunctionoid::GetItemResults() const {
    switch (m_funct) {
        case funct_filedelete:
        case funct_folderdelete:
        case funct_filemovetofolder:
        case funct_foldermove:
            return &m_itemresults;
        default:
            return nullptr;
    }
}
