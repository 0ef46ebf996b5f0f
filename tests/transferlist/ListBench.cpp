// The transfer list with many rows, beside a bare virtual list over a vector
// of the same texts: add, redraw, scroll page by page, share with running
// transfers, delete (with the release of the deleted rows), and the memory
// that rows restored from a saved queue take. Both lists are on screen at the
// same size, with the same row pictures and column widths; each counts the
// rows it was asked the text of, so that a redraw that painted nothing shows.
// Rounds alternate which list goes first; the figures are medians. Run by
// bench/list-bench.sh under Xvfb; not a test.

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchPainting.h"
#include "GuiTestApp.h"
#include "PVConfigStore.h"
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVSavedQueue.h"
#include "PVTrovel.h"
#include "TempDir.h"
#include "ThreadlessTransferHost.h"

namespace {

using pvbench::CpuSeconds;

// What the bare list shows: a vector of texts, with the same pictures and
// a row colour.
class BareList : public wxListCtrl {
public:
    BareList(wxWindow* parent, const wxPoint& position, const wxSize& size, const std::vector<int>& widths)
        : wxListCtrl(parent, wxID_ANY, position, size, wxLC_REPORT | wxLC_VIRTUAL),
          m_images(MakeTransferListImages()) {
        SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
        for (size_t column = 0; column < widths.size(); ++column) {
            AppendColumn(wxString::Format("Column %zu", column), wxLIST_FORMAT_LEFT, widths[column]);
        }
        m_attr.SetTextColour(*wxBLUE);
    }
    wxString OnGetItemText(long item, long column) const override {
        asked += column == 0 ? 1 : 0;
        return texts[static_cast<size_t>(item)][static_cast<size_t>(column)];
    }
    int OnGetItemColumnImage(long, long column) const override { return column == 0 ? 0 : -1; }
    wxItemAttr* OnGetItemAttr(long) const override { return &m_attr; }
    std::vector<std::array<wxString, kListColumns>> texts;
    mutable long asked = 0;

private:
    std::unique_ptr<wxImageList> m_images;
    mutable wxItemAttr m_attr;
};

// The program's list, counting the rows asked for their text.
using CountingList = pvbench::RowCounting<CPVListCtrl>;

template <class List>
void PaintRows(List* list) {
    pvbench::PaintRows(list, list->asked);
}

template <class List>
void Paint(List* list) {
    list->Refresh();
    PaintRows(list);
}

template <class List>
void ScrollPages(List* list) {
    const long page = std::max<long>(1, list->GetCountPerPage());
    for (long row = 0; row < list->GetItemCount(); row += page) {
        list->EnsureVisible(std::min<long>(row + page - 1, list->GetItemCount() - 1));
        PaintRows(list);
    }
}

// Shows the frame and runs the loop until the list is on screen and has its
// final size.
bool ShowOnScreen(wxFrame* frame, wxWindow* list) {
    frame->Show();
    pvtest::RunLoopUntil([&] { return list->IsShownOnScreen() && list->GetSize().GetHeight() > 100; },
                         std::chrono::seconds(10));
    frame->Update();
    return list->IsShownOnScreen();
}

struct Figures {
    double add = 0, redraw = 0, scroll = 0, share = 0, remove = 0;
    long redrawRows = 0, scrollRows = 0, perPage = 0;
    // Transfers running when the share was timed, and those the share left
    // with a limit (the budget is below their speeds).
    int running = 0, limited = 0;
    // Heap the rows restored from the saved queue added (the bare list: the
    // same texts), once painted; the rows the restore listed.
    double restoredBytes = 0;
    long restoredRows = 0;
    // Rows the list still showed once the delete had ended.
    long leftAfterDelete = 0;
    bool onScreen = false;
    wxSize size;
};

// The heap in use, in bytes (every arena).
double HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// What the restore round restores: a saved queue of `rows` entries, half of
// them uploads of small files that exist, half downloads into a folder that
// exists, and the texts the program's rows show for them (learnt once, for
// the bare list).
struct SavedQueue {
    pvtest::TempDir folder;
    std::vector<std::pair<wxString, wxString>> entries;
    std::vector<std::array<wxString, kListColumns>> texts;
};

void MakeSavedQueue(int rows, SavedQueue& saved) {
    const wxString downloads = wxString::FromUTF8(saved.folder.Path().c_str()) + "/downloads/";
    saved.folder.Write("downloads/.keep", "");
    for (int i = 0; i < rows; ++i) {
        PVSavedEntry entry;
        entry.upload = i % 2 == 0;
        if (entry.upload) {
            const std::string path =
                saved.folder.Write("up/upload " + std::to_string(i) + ".txt", "some bytes");
            entry.url = wxString::FromUTF8(path.c_str());
            entry.file = entry.url;
            entry.destination = "0";
            entry.size = 10;
        } else {
            entry.url = wxString::Format("https://fs1.localhost/get/b%07d", i);
            entry.file = wxString::Format("download %d.bin", i);
            entry.destination = downloads;
            entry.id = wxString::Format("b%07d", i);
            entry.remoteOrKind = "0";
            entry.rowDestination = downloads;
            entry.size = 1000 + static_cast<uint64_t>(i);
        }
        wxString value;
        FormatSavedEntry(entry, nullptr, value);
        saved.entries.emplace_back(wxString::Format("File%.4i", i), value);
    }
}

// Writes the saved queue into the program's store, as a run before left it.
void WriteSavedQueue(const SavedQueue& saved) {
    wxConfigBase* config = wxConfigBase::Get();
    config->DeleteGroup("/QueuedFiles");
    for (const auto& [key, value] : saved.entries) {
        config->Write("/QueuedFiles/" + key, value);
    }
}

const wxSize kFrameSize(1200, 800);
// One redraw is too short to time alone.
constexpr int kRedraws = 20;

// The size, place and column widths of the program's list in its window.
struct ListShape {
    wxPoint position;
    wxSize size;
    std::vector<int> widths;
};

// Redraws and scrolls the filled list, counting the rows painted.
template <class List>
void TimePainting(List* list, Figures& figures) {
    figures.perPage = list->GetCountPerPage();
    list->asked = 0;
    figures.redraw = CpuSeconds([&] {
                         for (int i = 0; i < kRedraws; ++i) {
                             Paint(list);
                         }
                     }) /
                     kRedraws;
    figures.redrawRows = list->asked;
    list->asked = 0;
    figures.scroll = CpuSeconds([&] { ScrollPages(list); });
    figures.scrollRows = list->asked;
}

Figures RunOurs(int rows, ListShape* shape, SavedQueue* saved) {
    Figures figures;
    PVMainGUIParts parts = wxGetApp().MakeMainGUIParts();
    parts.createList = [](wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                          const wxValidator& validator, const wxString& name,
                          PVTransferListHost* host) -> PVTransferList* {
        return new CountingList(parent, id, pos, size, style, validator, name, *host);
    };
    auto* frame = new CPVMainGUI("bench", wxPoint(0, 0), kFrameSize, parts);
    wxGetApp().SetCPVMainGUI(frame);
    auto* list = dynamic_cast<CountingList*>(frame->GetListCtrl());
    // The page a logged-in user sees: the transfers, not the activity log.
    frame->GetNotebook()->ChangeSelection(0);
    figures.onScreen = ShowOnScreen(frame, list);
    figures.size = list->GetSize();
    shape->position = frame->ScreenToClient(list->GetScreenPosition());
    shape->size = list->GetSize();
    shape->widths.clear();
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        shape->widths.push_back(list->GetColumnWidth(column));
    }
    PVTransferQueue& queue = *list->GetQueue();
    ThreadlessTransferHost host;
    host.queue = &queue;
    // An empty folder: adding touches no file, and the running transfers
    // may write there.
    pvtest::TempDir destination;
    const wxString folder = wxString::FromUTF8(destination.Path().c_str());
    // The rows the share starts are large files, which move faster than
    // their shares of the budget.
    const int every = std::max(1, rows / 10);
    const auto sizeOf = [every](int i) -> uint64_t { return i % every == 0 ? (1ULL << 30) : 1000 + i; };
    figures.add = CpuSeconds([&] {
        for (int i = 0; i < rows; ++i) {
            const wxString id = wxString::Format("b%07d", i);
            auto transfer = std::make_unique<CPVFileTransfer>(host, CPVFileTransfer::Download()
                                                                        .Url(id)
                                                                        .File(id + "|name.bin")
                                                                        .Destination(folder)
                                                                        .Size(sizeOf(i)));
            transfer->ApplyDownloadInfo("https://fs1.localhost/get/" + id, sizeOf(i), id + ".bin");
            queue.Rows().InsertRow(std::move(transfer));
        }
    });
    TimePainting(list, figures);
    // Ten transfers run (their parts started on the stand-in host, which
    // gives them workers without threads) and move at different speeds; the
    // budget is below their sum, so the share limits some of them.
    std::vector<CPVFileTransfer*> started;
    for (long row = 0; row < 10; ++row) {
        started.push_back(queue.Rows().GetTransfer(row * every));
        queue.Scheduler().TransferFile(started.back(), true);
    }
    // A first report starts each one's clock; the second gives its speed.
    for (CPVFileTransfer* transfer : started) {
        host.Progress(*transfer, 0.001, 0);
    }
    for (size_t i = 0; i < started.size(); ++i) {
        host.Progress(*started[i], 0.01 * static_cast<double>(i + 1), i == 0 ? 1 : 0);
    }
    figures.running = queue.Scheduler().GetActiveDownloads();
    figures.share = CpuSeconds([&] {
                        for (int i = 0; i < 100; ++i) {
                            queue.Scheduler().DistributeSpeed(false);
                        }
                    }) /
                    100;
    for (const CPVFileTransfer* transfer : started) {
        figures.limited += transfer->GetSpeedLimit() > 0 ? 1 : 0;
    }
    // The delete as the user asks for it, until its last row and transfer
    // are released: the list releases them in slices of the event loop
    // once it shows itself empty.
    figures.remove = CpuSeconds([&] {
        queue.Rows().ClearQueue();
        list->Update();
        while (wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
        }
        queue.Rows().ReleaseAllPending();
    });
    figures.leftAfterDelete = list->GetItemCount();
    if (figures.leftAfterDelete != 0) {
        std::fprintf(stderr, "check failed: the list still shows %ld rows after the delete\n",
                     figures.leftAfterDelete);
    }
    if (saved != nullptr) {
        // The saved queue restored as after a login (nothing started), and
        // painted: the heap it added.
        WriteSavedQueue(*saved);
        list->SetTransferHost(&wxGetApp());
        wxTheApp->ProcessIdle();
        malloc_trim(0);
        const double before = HeapInUse();
        list->Populate();
        Paint(list);
        figures.restoredBytes = HeapInUse() - before;
        figures.restoredRows = list->GetItemCount();
        if (saved->texts.empty()) {
            for (long row = 0; row < queue.Rows().GetRowCount(); ++row) {
                std::array<wxString, kListColumns> texts;
                for (size_t column = 0; column < texts.size(); ++column) {
                    texts[column] = queue.Rows().GetTexts(row)[column];
                }
                saved->texts.push_back(texts);
            }
        }
        queue.Rows().ClearQueue();
        queue.Rows().ReleaseAllPending();
    }
    wxGetApp().SetCPVMainGUI(nullptr);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return figures;
}

Figures RunBare(int rows, const ListShape& shape, const SavedQueue& saved) {
    Figures figures;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxPoint(0, 0), kFrameSize);
    auto* panel = new wxPanel(frame);
    auto* list = new BareList(panel, shape.position, shape.size, shape.widths);
    figures.onScreen = ShowOnScreen(frame, list);
    figures.size = list->GetSize();
    figures.add = CpuSeconds([&] {
        for (int i = 0; i < rows; ++i) {
            const wxString id = wxString::Format("b%07d", i);
            list->texts.push_back({id + ".bin", "Queued", "1000 B", "", "", "-", "0s", ""});
            list->SetItemCount(static_cast<long>(list->texts.size()));
        }
    });
    TimePainting(list, figures);
    figures.remove = CpuSeconds([&] {
        while (!list->texts.empty()) {
            list->texts.pop_back();
            list->SetItemCount(static_cast<long>(list->texts.size()));
        }
        list->Update();
    });
    // The texts the restored rows show, in the same vector: the heap they add.
    std::vector<std::array<wxString, kListColumns>>().swap(list->texts);
    wxTheApp->ProcessIdle();
    malloc_trim(0);
    const double before = HeapInUse();
    for (const auto& texts : saved.texts) {
        list->texts.push_back(texts);
        list->SetItemCount(static_cast<long>(list->texts.size()));
    }
    Paint(list);
    figures.restoredBytes = HeapInUse() - before;
    figures.restoredRows = list->GetItemCount();
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return figures;
}

double Median(std::vector<Figures>& runs, double Figures::*field) {
    std::vector<double> values;
    for (const Figures& figures : runs) {
        values.push_back(figures.*field);
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A page of rows painted by the redraw, every row by the scroll, in every run.
const char* Painted(const std::vector<Figures>& runs, int rows) {
    for (const Figures& figures : runs) {
        if (!figures.onScreen || figures.perPage < 1 || figures.redrawRows < kRedraws * figures.perPage ||
            figures.scrollRows < rows) {
            return "NOT PAINTED";
        }
    }
    return "painted";
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    wxApp::SetInitializerFunction([]() -> wxAppConsole* { return new GuiTestApp; });
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    wxGetApp().GetServices().account.SetRunning(true);
    // The program's own store, as a saved queue is restored from it.
    delete wxConfigBase::Set(
        CreateConfigObject(
            wxString::FromUTF8(static_cast<GuiTestApp&>(wxGetApp()).folder.File("pvgui_app.ini").c_str()))
            .release());
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("MaxSimultaneousDownloads", "10");
    wxGetApp().ReadMaxSimultaneousTransfers();
    // A download budget the ten running transfers share.
    config->Write("RateLimitDownload", 100L);
    wxGetApp().ReadRateLimits();
    // Restored rows wait to be started, as with this setting after a login.
    config->Write("AutoStartTransfers", "No");
    libpvapi::AuthInfo auth;
    auth.session_key = "bench";
    wxGetApp().GetServices().account.SetAuthInfo(auth);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    SavedQueue saved;
    MakeSavedQueue(rows, saved);
    std::vector<Figures> ours;
    std::vector<Figures> bare;
    ListShape shape;
    // The first round only learns the program's list's shape and the texts
    // of the restored rows; it is not counted.
    RunOurs(rows, &shape, &saved);
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            bare.push_back(RunBare(rows, shape, saved));
            ours.push_back(RunOurs(rows, &shape, &saved));
        } else {
            ours.push_back(RunOurs(rows, &shape, &saved));
            bare.push_back(RunBare(rows, shape, saved));
        }
    }
    const Figures& o = ours.back();
    const Figures& b = bare.back();
    std::printf("Both lists %dx%d (%dx%d), on screen: %s / %s, %ld / %ld rows a page; median of %d runs\n",
                o.size.GetWidth(), o.size.GetHeight(), b.size.GetWidth(), b.size.GetHeight(),
                o.onScreen ? "yes" : "no", b.onScreen ? "yes" : "no", o.perPage, b.perPage, runs);
    std::printf("Rows asked for text, last run: redraw %ld / %ld, scroll %ld / %ld (%s / %s)\n", o.redrawRows,
                b.redrawRows, o.scrollRows, b.scrollRows, Painted(ours, rows), Painted(bare, rows));
    bool running = true;
    bool restored = true;
    bool emptied = true;
    for (const Figures& figures : ours) {
        running = running && figures.running == 10 && figures.limited > 0;
        restored = restored && figures.restoredRows == rows;
        emptied = emptied && figures.leftAfterDelete == 0;
    }
    for (const Figures& figures : bare) {
        restored = restored && figures.restoredRows == rows;
    }
    std::printf(
        "Share: %d running, %d of them limited, last run (%s); rows restored, last run: %ld / %ld (%s)\n\n",
        o.running, o.limited, running ? "10 running in every run" : "NOT 10 RUNNING", o.restoredRows,
        b.restoredRows, restored ? "all in every run" : "NOT ALL RESTORED");
    std::printf("| %d rows, main thread CPU | transfer list s | bare virtual list s | ratio | target |\n",
                rows);
    std::printf("|---|---|---|---|---|\n");
    const auto line = [&](const char* what, double Figures::*field, const char* format, const char* target) {
        const double mine = Median(ours, field);
        const double theirs = Median(bare, field);
        std::printf("| %s | ", what);
        std::printf(format, mine);
        std::printf(" | ");
        std::printf(format, theirs);
        std::printf(" | %.2f | %s |\n", mine / theirs, target);
    };
    line("add", &Figures::add, "%.3f", "<= 5");
    line("redraw (one of 20)", &Figures::redraw, "%.4f", "<= 1.5");
    line("scroll page by page", &Figures::scroll, "%.3f", "<= 1.5");
    line("delete all, until the rows are released", &Figures::remove, "%.4f", "<= 5");
    std::printf(
        "| one share with 10 running, in microseconds (the bare list shares nothing) | %.2f | - | - | - |\n",
        Median(ours, &Figures::share) * 1e6);
    std::printf(
        "\n| %d rows restored from the saved queue, painted | transfer list MiB | bare list (their texts) "
        "MiB "
        "| ratio | target |\n|---|---|---|---|---|\n",
        rows);
    const double mine = Median(ours, &Figures::restoredBytes);
    const double theirs = Median(bare, &Figures::restoredBytes);
    std::printf("| heap added | %.2f | %.2f | %.2f | <= 2 |\n", mine / 1048576.0, theirs / 1048576.0,
                mine / theirs);
    const bool painted =
        std::string(Painted(ours, rows)) == "painted" && std::string(Painted(bare, rows)) == "painted";
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return painted && running && restored && emptied ? 0 : 1;
}
