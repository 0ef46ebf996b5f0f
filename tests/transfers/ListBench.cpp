// The transfer list with many rows, beside a bare virtual list over a vector
// of the same texts: add, redraw, scroll page by page, share with running
// transfers, delete. Run by bench/list-bench.sh under Xvfb; not a test.

#include <wx/app.h>
#include <wx/config.h>
#include <wx/frame.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
#include "ThreadlessTransferHost.h"

namespace {

// Runs the step once on the calling thread and returns its elapsed time in seconds. Work that the
// step leaves for the event loop is not counted, so painting has to be forced inside the step.
double Seconds(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What the bare list shows: a vector of texts.
class BareList : public wxListCtrl {
public:
    BareList(wxWindow* parent)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL) {
        for (int column = 0; column < kListColumns; ++column) {
            AppendColumn(wxString::Format("Column %d", column), wxLIST_FORMAT_LEFT, column == 0 ? 400 : 90);
        }
    }
    // The control asks for a cell's text when it draws the row. The indexes are used unchecked, so
    // the item count set on the control must not exceed the size of texts.
    wxString OnGetItemText(long item, long column) const override {
        return texts[static_cast<size_t>(item)][static_cast<size_t>(column)];
    }
    std::vector<std::array<wxString, kListColumns>> texts;
};

// Refresh only marks the window for redrawing; Update paints it before returning, which puts the
// cost inside the timed step.
void Paint(wxWindow* window) {
    window->Refresh();
    window->Update();
}

void ScrollPages(wxListCtrl* list) {
    // A page of 0 rows would keep the loop below at row 0 for ever, hence at least 1.
    const long page = std::max<long>(1, list->GetCountPerPage());
    for (long row = 0; row < list->GetItemCount(); row += page) {
        // Brings the last row of each page into view, cut to the last row of the list: with 25
        // rows a page and 60 rows it goes to rows 24, 49 and 59.
        list->EnsureVisible(std::min<long>(row + page - 1, list->GetItemCount() - 1));
        list->Update();
    }
}

// Times in seconds. The share figure is for one call and stays 0 for the bare list, which has no
// transfers to share between.
struct Figures {
    double add = 0, redraw = 0, scroll = 0, share = 0, remove = 0;
};

Figures RunOurs(int rows) {
    Figures figures;
    auto* frame = new CPVMainGUI("bench", wxPoint(0, 0), wxSize(1200, 800), PVMainGUIParts::Defaults());
    wxGetApp().SetCPVMainGUI(frame);
    frame->Show();
    frame->Update();
    auto* list = dynamic_cast<CPVListCtrl*>(frame->GetListCtrl());
    PVTransferQueue& queue = *list->GetQueue();
    ThreadlessTransferHost host;
    host.queue = &queue;
    figures.add = Seconds([&] {
        for (int i = 0; i < rows; ++i) {
            const wxString id = wxString::Format("b%07d", i);
            auto transfer = std::make_unique<CPVFileTransfer>(host, false, id + "|name.bin", "/nonexistent",
                                                              id, true, false, 0, wxString(), 1000 + i);
            transfer->ApplyDownloadInfo("https://fs1.localhost/get/" + id, 1000 + i, id + ".bin");
            queue.InsertRow(std::move(transfer));
        }
    });
    figures.redraw = Seconds([&] { Paint(list); });
    figures.scroll = Seconds([&] { ScrollPages(list); });
    // Starts ten transfers spread evenly over the list: with 10000 rows these are rows 0, 1000 and
    // so on up to 9000.
    for (long row = 0; row < 10; ++row) {
        queue.TransferFile(queue.GetTransfer(row * (rows / 10)), true);
    }
    figures.share = Seconds([&] {
                        for (int i = 0; i < 100; ++i) {
                            queue.DistributeSpeed(false);
                        }
                    }) /
                    100;
    figures.remove = Seconds([&] { queue.ClearQueue(); });
    // The app lets go of the frame before it is destroyed, so it does not keep a pointer to a
    // deleted window.
    wxGetApp().SetCPVMainGUI(nullptr);
    frame->Destroy();
    // Destroy only queues a top-level window for deletion. No event loop runs in this program, so
    // this idle pass is what deletes it.
    wxTheApp->ProcessIdle();
    return figures;
}

Figures RunBare(int rows) {
    Figures figures;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxPoint(0, 0), wxSize(1200, 800));
    auto* list = new BareList(frame);
    frame->Show();
    frame->Update();
    figures.add = Seconds([&] {
        for (int i = 0; i < rows; ++i) {
            const wxString id = wxString::Format("b%07d", i);
            list->texts.push_back({id + ".bin", "Queued", "1000 B", "", "", "-", "0s", ""});
            // The count is raised after each row, not once at the end, so the bare list also pays
            // for telling the control about every add.
            list->SetItemCount(static_cast<long>(list->texts.size()));
        }
    });
    figures.redraw = Seconds([&] { Paint(list); });
    figures.scroll = Seconds([&] { ScrollPages(list); });
    figures.remove = Seconds([&] {
        while (!list->texts.empty()) {
            list->texts.pop_back();
            list->SetItemCount(static_cast<long>(list->texts.size()));
        }
    });
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    wxGetApp().SetRunning(true);
    wxGetApp().ReadMaxSimultaneousTransfers();
    // Written before the second read so that the app takes up a limit of 10, the number of
    // transfers RunOurs starts.
    wxConfigBase::Get()->Write("MaxSimultaneousDownloads", "10");
    wxGetApp().ReadMaxSimultaneousTransfers();
    libpvapi::AuthInfo auth;
    auth.session_key = "bench";
    wxGetApp().SetAuthInfo(auth);
    const Figures bare = RunBare(rows);
    const Figures ours = RunOurs(rows);
    std::printf("| %d rows | transfer list s | bare virtual list s | ratio | target |\n", rows);
    std::printf("|---|---|---|---|---|\n");
    std::printf("| add | %.3f | %.3f | %.2f | <= 5 |\n", ours.add, bare.add, ours.add / bare.add);
    std::printf("| redraw | %.4f | %.4f | %.2f | <= 1.5 |\n", ours.redraw, bare.redraw,
                ours.redraw / bare.redraw);
    std::printf("| scroll page by page | %.3f | %.3f | %.2f | <= 1.5 |\n", ours.scroll, bare.scroll,
                ours.scroll / bare.scroll);
    std::printf("| delete all | %.3f | %.3f | %.2f | <= 5 |\n", ours.remove, bare.remove,
                ours.remove / bare.remove);
    std::printf("| one share with 10 running | %.6f | - | - | - |\n", ours.share);
    // Set returns the config object that was current, and the caller then owns it. It is deleted
    // while the library is still up, before wxEntryCleanup.
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return 0;
}
