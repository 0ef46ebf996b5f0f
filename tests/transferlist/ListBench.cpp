// The transfer list with many rows, beside a bare virtual list over a vector
// of the same texts: add, redraw, scroll page by page, share with running
// transfers, delete. Both lists are on screen at the same size, with the
// same row pictures and column widths; each counts the rows it was asked the
// text of, so that a redraw that painted nothing shows. Rounds alternate
// which list goes first; the figures are medians. Run by
// bench/list-bench.sh under Xvfb; not a test.

#include <wx/app.h>
#include <wx/config.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>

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
#include "PVListCtrl.h"
#include "PVMainGUI.h"
#include "PVTrovel.h"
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
    double add = 0, redraw = 0, scroll = 0, share = 0, remove = 0, release = 0;
    long redrawRows = 0, scrollRows = 0, perPage = 0;
    bool onScreen = false;
    wxSize size;
};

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

Figures RunOurs(int rows, ListShape* shape) {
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
    figures.add = CpuSeconds([&] {
        for (int i = 0; i < rows; ++i) {
            const wxString id = wxString::Format("b%07d", i);
            auto transfer = std::make_unique<CPVFileTransfer>(host, false, id + "|name.bin", "/nonexistent",
                                                              id, true, false, 0, wxString(), 1000 + i);
            transfer->ApplyDownloadInfo("https://fs1.localhost/get/" + id, 1000 + i, id + ".bin");
            queue.InsertRow(std::move(transfer));
        }
    });
    TimePainting(list, figures);
    for (long row = 0; row < 10; ++row) {
        queue.TransferFile(queue.GetTransfer(row * (rows / 10)), true);
    }
    figures.share = CpuSeconds([&] {
                        for (int i = 0; i < 100; ++i) {
                            queue.DistributeSpeed(false);
                        }
                    }) /
                    100;
    figures.remove = CpuSeconds([&] {
        queue.ClearQueue();
        list->Update();
    });
    // What the list releases in slices afterwards, while the user already
    // sees it empty.
    figures.release = CpuSeconds([&] { queue.ReleaseAllPending(); });
    if (list->GetItemCount() != 0) {
        std::fprintf(stderr, "the list still shows %d rows after the delete\n", list->GetItemCount());
        std::exit(1);
    }
    wxGetApp().SetCPVMainGUI(nullptr);
    frame->Destroy();
    wxTheApp->ProcessIdle();
    return figures;
}

Figures RunBare(int rows, const ListShape& shape) {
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
    wxGetApp().SetRunning(true);
    wxGetApp().ReadMaxSimultaneousTransfers();
    wxConfigBase::Get()->Write("MaxSimultaneousDownloads", "10");
    wxGetApp().ReadMaxSimultaneousTransfers();
    libpvapi::AuthInfo auth;
    auth.session_key = "bench";
    wxGetApp().SetAuthInfo(auth);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<Figures> ours;
    std::vector<Figures> bare;
    ListShape shape;
    // The first round only learns the program's list's shape; it is not counted.
    RunOurs(std::min(rows, 100), &shape);
    for (int run = 0; run < runs; ++run) {
        if (run % 2 == 0) {
            bare.push_back(RunBare(rows, shape));
            ours.push_back(RunOurs(rows, &shape));
        } else {
            ours.push_back(RunOurs(rows, &shape));
            bare.push_back(RunBare(rows, shape));
        }
    }
    const Figures& o = ours.back();
    const Figures& b = bare.back();
    std::printf("Both lists %dx%d (%dx%d), on screen: %s / %s, %ld / %ld rows a page; median of %d runs\n",
                o.size.GetWidth(), o.size.GetHeight(), b.size.GetWidth(), b.size.GetHeight(),
                o.onScreen ? "yes" : "no", b.onScreen ? "yes" : "no", o.perPage, b.perPage, runs);
    std::printf("Rows asked for text, last run: redraw %ld / %ld, scroll %ld / %ld (%s / %s)\n\n",
                o.redrawRows, b.redrawRows, o.scrollRows, b.scrollRows, Painted(ours, rows),
                Painted(bare, rows));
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
    line("delete all", &Figures::remove, "%.4f", "<= 5");
    std::printf("| then released in slices after the paint | %.4f | - | - | - |\n",
                Median(ours, &Figures::release));
    std::printf("| one share with 10 running | %.6f | - | - | - |\n", Median(ours, &Figures::share));
    const bool painted =
        std::string(Painted(ours, rows)) == "painted" && std::string(Painted(bare, rows)) == "painted";
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return painted ? 0 : 1;
}
