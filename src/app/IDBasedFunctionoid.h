#pragma once

// Calls about one file or folder (or a comma-separated list of them): download
// information, file and folder information and changes, listings, deletions,
// moves, folder creation and sent links. The general text, flag and number
// arguments mean what the call id gives them.

#include <wx/string.h>

#include <cstdint>
#include <string>

#include "APIFunctionoid.h"

class CIDBasedFunctionoid : public CAPIFunctionoid {
public:
    CIDBasedFunctionoid(const std::string& session, const wxString& idtext, int funct);
    CIDBasedFunctionoid(const std::string& session, const wxString& idtext, int funct, const wxString& t1,
                        const wxString& t2, const wxString& t3, const wxString& t4, int64_t n, int m1, int m2,
                        const wxString& t5);
    // Folder creation: the id text is the new folder's name.
    CIDBasedFunctionoid(const std::string& session, const wxString& name, int funct, const wxString& parentid,
                        bool shared, const wxString& password);
    // Folder changes.
    CIDBasedFunctionoid(const std::string& session, const wxString& folderid, int funct, const wxString& name,
                        const wxString& parentid, bool shared, bool businessshared, const wxString& password);

    libpvapi::ResultInfo operator()(libpvapi::ServiceAPI& api) override;
    const libpvapi::DownloadInfo* GetDownloadInfo() const override;
    const libpvapi::FileInfo* GetFileInfo() const override;
    const libpvapi::FolderInfo* GetFolderInfo() const override;
    const libpvapi::FolderContents* GetFolderContents() const override;
    const libpvapi::SharedFolderInfo* GetSharedFolder() const override;
    const PVItemResults* GetItemResults() const override;
    int GetFunct() const override { return m_funct; }

    const std::string& GetIDText() const { return m_idtext; }
    const std::string& GetT1() const { return m_t1; }
    const std::string& GetT2() const { return m_t2; }

private:
    std::string m_idtext;
    int m_funct;
    std::string m_t1;
    std::string m_t2;
    std::string m_t3;
    std::string m_t4;
    std::string m_t5;
    bool m_f1 = false;
    bool m_f2 = false;
    int64_t m_n = 0;
    int m_m1 = 0;
    int m_m2 = 0;
    libpvapi::DownloadInfo m_downloadinfo;
    libpvapi::FileInfo m_fileinfo;
    libpvapi::FolderInfo m_folderinfo;
    libpvapi::FolderContents m_foldercontents;
    libpvapi::SharedFolderInfo m_sharedfolder;
    PVItemResults m_itemresults;
};
