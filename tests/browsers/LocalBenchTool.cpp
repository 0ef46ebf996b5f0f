// For bench/local-bench.sh: lists a folder and builds the rows the local
// browser shows for it, or counts a tree as the folder dialogs do, and prints
// what it found.
//   pv_local_bench list FOLDER      pv_local_bench scan FOLDER
//
// "list" goes the local browser's way without its window: the directory read,
// an item per entry, the ".." row, the rows sorted by name with folders first,
// and each row's texts in report view (name, size, type, date modified), which
// it prints one row a line as `ls -l` prints its lines. Types come from the
// built-in groups, asked once per extension and kept, as the program's
// extension cache keeps what the system's file-type database answers.

#include <wx/init.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "PVDirScanTraverser.h"
#include "PVFileBrowserModel.h"
#include "PVFileTypeSource.h"
#include "PVLocalFileOperations.h"
#include "PVLocalRows.h"
#include "PVSettingReader.h"

namespace {

// The local browser's answers that building its rows needs.
class ListingKind : public PVFileBrowserModel::Kind {
public:
    void SetModel(PVFileBrowserModel& model) { m_model = &model; }

    bool Vetoed(uint32_t maskedBit) override { return maskedBit == 0; }
    wxString GetPathSeparator() override { return "/"; }
    wxString GetDotsLabel() override { return ".."; }
    wxString GetBrowserType() override { return "Local"; }
    int GetColumnSortOrder(int, int) override { return 1; }
    PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem&) override { return nullptr; }
    void FillItemColumns(long row, const PVFileBrowserItem& item) override {
        m_model->SetCellText(row, pvlocalrows::kDateModifiedColumn, pvlocalrows::DateModifiedText(item));
    }
    void Populate(bool) override {}
    const PVSettingReader& Settings() override { return ProgramSettings(); }

private:
    PVFileBrowserModel* m_model = nullptr;
};

// The built-in groups' record of each extension, asked once.
class KeptTypes : public PVFileTypeSource {
public:
    const PVExtensionOSData& GetDescriptionAndIcon(const wxString& extension) override {
        auto found = m_records.find(extension);
        if (found == m_records.end()) {
            found = m_records.emplace(extension, m_plain.GetDescriptionAndIcon(extension)).first;
        }
        return found->second;
    }

private:
    PVPlainFileTypes m_plain;
    std::unordered_map<wxString, PVExtensionOSData> m_records;
};

// The main window's local browser's permissions.
constexpr uint32_t kLocalBrowser = 0x3D0F;

int ListRows(const wxString& folder) {
    KeptTypes types;
    PVFileBrowserItem::SetTypeSource(&types);
    ListingKind kind;
    PVFileBrowserModel model(kind, kLocalBrowser, true);
    kind.SetModel(model);
    model.SetCurrentFolder(folder);
    const int population = model.PopulateStart(false, false);
    const auto listing = PVLocalFileOperations::ListFolder(folder);
    for (const PVLocalFileOperations::Entry& entry : listing.entries) {
        model.AddItem(pvlocalrows::ItemOfEntry(folder, entry.name, entry.isFolder, entry.size,
                                               static_cast<int64_t>(entry.modified)),
                      population);
    }
    model.PopulateEnd(population);
    for (size_t row = 0; row < model.GetRowCount(); ++row) {
        wxString line;
        for (int column = 0; column <= pvlocalrows::kDateModifiedColumn; ++column) {
            line += model.GetCellText(static_cast<long>(row), column);
            line += column < pvlocalrows::kDateModifiedColumn ? '\t' : '\n';
        }
        std::fputs(line.utf8_str(), stdout);
    }
    PVFileBrowserItem::SetTypeSource(nullptr);
    return listing.opened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "scan") != 0)) {
        std::fprintf(stderr, "usage: pv_local_bench list|scan FOLDER\n");
        return 2;
    }
    wxInitializer initializer;
    const wxString folder = wxString::FromUTF8(argv[2]);
    if (std::strcmp(argv[1], "list") == 0) {
        return ListRows(folder + "/");
    }
    PVDirScanTraverser scan(nullptr, 0, 0, 0);
    const bool opened = scan.Scan(folder, false);
    std::printf("files=%ld folders=%ld bytes=%llu\n", scan.GetFileCount(), scan.GetFolderCount(),
                static_cast<unsigned long long>(scan.GetTotalSize()));
    return opened ? 0 : 1;
}
