/*
 * Joins a model to a test tree, each calling the other: the model asks this kind for settings,
 * labels and sort codes, and Populate feeds the tree's entries back into the model. The folder of
 * each listing and each debug line are kept for the test to check. The tree is held by reference
 * and must outlive the kind.
 */
#pragma once

// A browser kind for the window-free model: lists an in-memory tree at once
// (or leaves the listing open, as a remote reply would), records calls.

#include <string>
#include <vector>

#include "PVFileBrowserModel.h"
#include "PVSettingReader.h"
#include "TestTree.h"

namespace browsertest {

class TestModelKind : public PVFileBrowserModel::Kind {
public:
    TestModelKind(TestTree& tree, uint32_t allowed = 0x3DFF, bool report = true)
        : tree(tree), model(*this, allowed, report) {}

    // Zero means the bit is not among the allowed ones; a nonzero value passes.
    bool Vetoed(uint32_t maskedBit) override { return maskedBit == 0; }
    wxString GetPathSeparator() override { return "/"; }
    // Whatever configuration the test set.
    const PVSettingReader& Settings() override { return ProgramSettings(); }
    wxString GetDotsLabel() override { return ".."; }
    wxString GetBrowserType() override { return tree.IsRemote() ? "Remote" : "Local"; }
    int GetColumnSortOrder(int column, int code) override {
        static const int pairs[] = {9, 13, 7, 11, 15, 17, 19};
        // Keeps the index inside the seven entries of pairs, which serve columns 3 to 9.
        if (column < 3 || column > 9) {
            return 1;
        }
        const int odd = pairs[column - 3];
        // Asking again for the same column flips the order: column 3 turns 9 into 8 and 8, or
        // another column's code, into 9.
        return code == odd ? odd - 1 : odd;
    }
    PVFileBrowserItem* AddItemCopy(const PVFileBrowserItem& item) override {
        std::unique_ptr<PVFileBrowserItem> copy;
        if (tree.IsRemote()) {
            copy = std::make_unique<PVFileBrowserItemRemote>(item);
        } else {
            copy = std::make_unique<PVFileBrowserItemLocal>(item);
        }
        // Taken before the move empties copy; handed out only if the model accepted the item.
        PVFileBrowserItem* raw = copy.get();
        return model.AddItem(std::move(copy)) ? raw : nullptr;
    }
    void FillItemColumns(long row, const PVFileBrowserItem& item) override {
        if (model.IsReportView()) {
            model.SetCellText(row, 3, item.GetDescription());
        }
    }
    void Populate(bool addHistory) override {
        populations.push_back(std::string(model.GetCurrentFolder().utf8_str()));
        // The number ties the rows and the end call to this listing.
        const int number = model.PopulateStart(addHistory, model.IsRoot());
        // The folder is already recorded and the listing started, so a test that sets this must
        // add rows and end the listing itself.
        if (holdListing) {
            return;
        }
        for (const Entry& entry : tree.Entries(model.GetCurrentFolder())) {
            model.AddItem(tree.MakeItem(model.GetCurrentFolder(), entry), number);
        }
        model.PopulateEnd(number);
    }
    void DebugLine(const wxString& text) override { debug.push_back(std::string(text.utf8_str())); }

    // Row labels in order.
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (size_t i = 0; i < model.GetRowCount(); ++i) {
            labels.push_back(std::string(model.GetCellText(static_cast<long>(i), 0).utf8_str()));
        }
        return labels;
    }

    TestTree& tree;
    PVFileBrowserModel model;
    bool holdListing = false;
    std::vector<std::string> populations;
    std::vector<std::string> debug;
};

}  // namespace browsertest
