// browser_bench N...: times the remote browser over generated items against
// plain structs sorted with std::sort by the same keys. Prints one table row
// per measure and item count (median of 5), and how many rows had their seven
// detail texts formed (those painted). Not a test.

#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/sstream.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchPainting.h"
#include "PVDynamicExtensionOSDataCache.h"
#include "PVFileBrowserRemote.h"
#include "PVRemotePaths.h"
#include "TestBrowser.h"

using browsertest::RecordingHost;

namespace {

struct Generated {
    wxString name;
    bool folder;
    int64_t size;
    int64_t time;
};

// Gives the same items for the same count, because the generator starts from a fixed seed, so the
// runs sort equal data. Names have 4 to 15 letters, about a third of them capitals, which makes
// case folding matter. Items 0, 10, 20 and so on are folders and get no extension.
std::vector<Generated> Generate(size_t count) {
    static const char* const extensions[] = {"txt", "JPG", "mp3", "Pdf", "tar", "iso", "mkv",
                                             "doc", "zip", "c",   "h",   "png", "WAV", "xml",
                                             "log", "qqq", "bin", "exe", "gz",  "html"};
    std::mt19937 random(42);
    std::vector<Generated> items;
    items.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        wxString name;
        const size_t length = 4 + random() % 12;
        for (size_t c = 0; c < length; ++c) {
            const char letter = static_cast<char>('a' + random() % 26);
            name += random() % 3 == 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
        }
        const bool folder = i % 10 == 0;
        if (!folder) {
            name += wxString(".") + extensions[random() % 20];
        }
        items.push_back(
            {name, folder, static_cast<int64_t>(random() % 100000000), static_cast<int64_t>(random())});
    }
    return items;
}

// The main thread's CPU milliseconds since `start` (pvbench::CpuSeconds()).
double Millis(double start) {
    return (pvbench::CpuSeconds() - start) * 1000;
}

// The remote browser, counting the rows it is asked the text of: a step
// ends when the rows were painted.
using CountingRemote = pvbench::RowCounting<PVFileBrowserRemote>;

// Sorts its own copy. Five values give the third smallest; an empty list has no middle element, so
// callers must pass at least one value.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reference: plain structs with the same keys, sorted the same way.
struct Plain {
    std::wstring folded;
    std::wstring type;
    int64_t size;
    int64_t time;
    bool folder;
};

// The sort code packs a column and a direction: code / 2 is the column, and an odd code sorts
// ascending, an even one descending. Code 13 is thus column 6, the time, ascending. Folders are
// told apart before the direction is applied, so they come first either way.
int PlainCompare(const Plain& a, const Plain& b, int code) {
    if (a.folder != b.folder) {
        return a.folder ? -1 : 1;
    }
    const int sign = code % 2 == 0 ? -1 : 1;
    int key = 0;
    switch (code / 2) {
        case 0:
            key = a.folded.compare(b.folded);
            break;
        case 1:
            // Compared as unsigned, so a negative size would rank above the non-negative ones.
            key = static_cast<uint64_t>(a.size) < static_cast<uint64_t>(b.size) ? -1
                                                                                : (a.size == b.size ? 0 : 1);
            break;
        case 2:
            key = a.type.compare(b.type);
            break;
        case 6:
            key = a.time < b.time ? -1 : (a.time == b.time ? 0 : 1);
            break;
        default:
            break;
    }
    key = key < 0 ? -1 : (key > 0 ? 1 : 0);
    // Ties outside the name column are settled by name, against the direction of the column. With
    // code 3, equal sizes put b before a: comparing a with b gives 1 and the sign is 1. With code
    // 2 the sign is -1 and a comes first.
    if (key == 0 && code >= 2) {
        const int names = a.folded.compare(b.folded);
        key = names < 0 ? 1 : (names > 0 ? -1 : 0);
    }
    return sign * key;
}

std::vector<Plain> BuildPlain(const std::vector<Generated>& generated) {
    std::vector<Plain> plain;
    plain.reserve(generated.size());
    for (const Generated& g : generated) {
        // Without a dot AfterLast returns the whole name, so a folder named abCd gets the type
        // text ABCD File.
        const wxString ext = g.name.AfterLast('.').Lower();
        plain.push_back({g.name.Lower().ToStdWstring(), (ext.Upper() + " File").ToStdWstring(), g.size,
                         g.time, g.folder});
    }
    return plain;
}

void SortPlain(std::vector<Plain>& plain, int code) {
    std::sort(plain.begin(), plain.end(),
              [code](const Plain& a, const Plain& b) { return PlainCompare(a, b, code) < 0; });
}

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
    // wx is started by hand here. CallOnInit runs OnInit, which just reports success, and the
    // application's main loop is not entered.
    wxApp::SetInstance(new BenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        return 2;
    }
    wxStringInputStream empty{wxString()};
    // An empty in-memory configuration becomes the current one, so code that asks wx for it does
    // not reach stored user settings. Set returns the earlier one, and deleting a null pointer is
    // allowed.
    delete wxConfigBase::Set(new wxFileConfig(empty));
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) {
        counts.push_back(static_cast<size_t>(std::stoul(argv[i])));
    }
    if (counts.empty()) {
        counts = {10000, 100000};
    }
    const int runs = 5;
    bool failed = false;
    std::printf("Main thread CPU ms, median of %d runs, the reference first in every other run\n\n", runs);
    std::printf("| measure | items | browser ms | reference ms | ratio |\n|---|---|---|---|---|\n");
    for (const size_t count : counts) {
        const std::vector<Generated> generated = Generate(count);
        RecordingHost host;
        std::vector<double> populate;
        std::vector<double> plainBuild;
        std::vector<std::vector<double>> resort(5);
        std::vector<std::vector<double>> plainSort(5);
        std::vector<std::vector<double>> paint(5);
        // Name ascending, name descending, then size, type and time ascending. The first repeats
        // the order the population used, so it times sorting rows that are already in order. The
        // result lists above are indexed in step with these codes.
        const int codes[] = {1, 0, 3, 5, 13};
        std::vector<double> warmPopulate;
        // Rises when a paint asks for no row text or a population forms no detail text. Any such
        // step makes the program fail, as its time would leave out the painting.
        long unpainted = 0;
        size_t formedMost = 0;
        for (int run = 0; run < runs; ++run) {
            // The reference goes first in every other run.
            const bool referenceFirst = run % 2 == 1;
            std::vector<Plain> plain;
            const auto buildPlain = [&] {
                const double start = pvbench::CpuSeconds();
                plain = BuildPlain(generated);
                SortPlain(plain, 1);
                plainBuild.push_back(Millis(start));
            };
            // Taking turns keeps the second place, with whatever the first has warmed up, from
            // favouring the same side in all runs.
            if (referenceFirst) {
                buildPlain();
            }
            // A new cache each run: the first population asks the system's
            // file-type database for every extension (cold), the second
            // finds them in the cache (warm).
            CPVDynamicExtensionOSDataCache cache;
            cache.InstallForItems();
            auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(800, 600));
            frame->SetSizer(new wxBoxSizer(wxVERTICAL));
            frame->Show();
            {
                wxGUIEventLoop loop;
                wxEventLoopActivator active(&loop);
                // Dispatches events until the frame is really on screen, waiting at most 100 ms at
                // a time, because the paints timed later need a shown window. The temporary loop
                // serves as the active one meanwhile.
                while (!frame->IsShownOnScreen()) {
                    loop.DispatchTimeout(100);
                }
            }
            CountingRemote* browser = nullptr;
            for (const bool warm : {false, true}) {
                if (browser != nullptr) {
                    // The cold browser leaves the sizer before it is destroyed, so the sizer keeps
                    // no pointer to it. The frame and the cache stay for the warm pass.
                    frame->GetSizer()->Detach(browser);
                    browser->Destroy();
                }
                // Clears what the browser before may have stored, so that both passes start from
                // empty settings.
                wxConfigBase::Get()->DeleteAll();
                browser = new CountingRemote(frame, wxEmptyString, 0x3DFF, true, &cache, host);
                frame->GetSizer()->Add(browser, 1, wxEXPAND);
                browser->CreateColumns(false);
                frame->Layout();
                // Set before the rows arrive and outside the time, so the population sorts by the
                // same code as the reference.
                browser->GetModel().SetSortOrder(1);
                const auto start = pvbench::CpuSeconds();
                browser->SetCurrentFolder("/");
                // The listing as the application hands it in from a reply.
                const int population = browser->PopulateStart(false);
                for (const Generated& g : generated) {
                    auto item = std::make_unique<PVFileBrowserItemRemote>(g.name);
                    if (g.folder) {
                        item->SetFolderID("d");
                    } else {
                        item->SetFileID("f");
                    }
                    item->SetSize(g.size);
                    item->SetTime(g.time);
                    // Hands the item over to the browser. The number from PopulateStart goes with
                    // each item and with PopulateEnd, tying them to one listing.
                    browser->AddItem(std::move(item), population);
                }
                browser->PopulateEnd(population);
                // If this count is the same after PaintRows, no row text was requested and the
                // step is taken as unpainted.
                const long asked = browser->asked;
                pvbench::PaintRows(browser, browser->asked);
                unpainted += browser->asked == asked ? 1 : 0;
                (warm ? warmPopulate : populate).push_back(Millis(start));
                // Outside the time: the rows whose detail texts the paint formed.
                size_t formed = 0;
                for (size_t row = 0; row < browser->GetModel().GetRowCount(); ++row) {
                    // The bits of written are numbered by column; the bit of the first detail
                    // column stands for the detail texts as a group.
                    formed += (browser->GetModel().GetRow(static_cast<long>(row)).written &
                               (1u << pvremote::kFirstDetailColumn)) != 0;
                }
                formedMost = std::max(formedMost, formed);
                unpainted += formed == 0 ? 1 : 0;
                // More rows than items are accepted, fewer are not. A mismatch is remembered for
                // the exit status while the table is still completed.
                if (browser->GetColumnCount() !=
                        pvremote::kFirstDetailColumn + pvremote::kDetailColumnCount ||
                    browser->GetItemCount() < static_cast<long>(count)) {
                    std::fprintf(stderr, "check failed: the browser shows %d columns and %d rows\n",
                                 browser->GetColumnCount(), browser->GetItemCount());
                    failed = true;
                }
            }

            if (!referenceFirst) {
                buildPlain();
            }

            // Works on the warm browser left by the loop above. Each sort starts from the order
            // the previous code produced, for the browser and the reference alike.
            for (size_t c = 0; c < 5; ++c) {
                const auto sortPlain = [&] {
                    const double start = pvbench::CpuSeconds();
                    SortPlain(plain, codes[c]);
                    plainSort[c].push_back(Millis(start));
                };
                if (referenceFirst) {
                    sortPlain();
                }
                browser->GetModel().SetSortOrder(codes[c]);
                // The clock starts after the order is set, so DoSort alone is measured.
                double start = pvbench::CpuSeconds();
                browser->DoSort();
                resort[c].push_back(Millis(start));
                // The paint that follows, shown beside: the reference paints nothing.
                start = pvbench::CpuSeconds();
                const long asked = browser->asked;
                pvbench::PaintRows(browser, browser->asked);
                unpainted += browser->asked == asked ? 1 : 0;
                paint[c].push_back(Millis(start));
                if (!referenceFirst) {
                    sortPlain();
                }
            }
            // Deletes the browser too, as its child window, before the cache the browser points to
            // goes out of scope.
            delete frame;
        }
        // The populate medians include the first paint; the reference covers building the structs
        // and sorting them, with no painting.
        const double p = Median(populate);
        const double r = Median(plainBuild);
        const double w = Median(warmPopulate);
        std::printf("| (a) populate, sorted by code 1, system types asked | %zu | %.1f | %.1f | %.1f |\n",
                    count, p, r, p / r);
        std::printf("| (a) populate, sorted by code 1, types cached | %zu | %.1f | %.1f | %.1f |\n", count, w,
                    r, w / r);
        for (size_t c = 0; c < 5; ++c) {
            const double b = Median(resort[c]);
            const double ref = Median(plainSort[c]);
            std::printf("| (b) re-sort, code %d (then %.1f ms to paint) | %zu | %.1f | %.1f | %.1f |\n",
                        codes[c], Median(paint[c]), count, b, ref, b / ref);
        }
        std::printf("| rows whose detail texts were formed (those painted), at most | %zu | %zu | - | - |\n",
                    count, formedMost);
        std::printf("| steps whose rows were not painted | %zu | %ld | - | - |\n", count, unpainted);
        // Brings out the rows of this count before the next one starts, even when the output is
        // buffered into a file.
        std::fflush(stdout);
        failed = failed || unpainted > 0;
    }
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    // 1 stands for a failed check or an unpainted step; 2, returned earlier, for wx not starting.
    return failed ? 1 : 0;
}
