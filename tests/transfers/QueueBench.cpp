// The saved queue with many entries: SaveQueue (atomic write included) and
// restoring into the model without starting anything, beside one write,
// fsync and rename of the same bytes in the same folder. Run by
// bench/queue-bench.sh; not a test.

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PVConfigStore.h"
#include "PVDebugLog.h"
#include "PVTransferQueue.h"
#include "QueueTestHost.h"

namespace {

// Debug lines go to a debug log file, one write per line, as in the program.
class BenchHost : public QueueTestHost {
public:
    explicit BenchHost(PVDebugLog& log) : m_log(log) {}
    void DebugLog(const wxString& text) override {
        m_log.Printf("%s", static_cast<const char*>(text.utf8_str()));
    }
    void DebugLogUtf8(const std::string& text) override { m_log.Printf("%s", text.c_str()); }

private:
    PVDebugLog& m_log;
};

double Seconds(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each figure is the median of a few runs: one fsync can take many times
// another on a busy disk.
constexpr int kRuns = 5;

double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The reference of a save: the same bytes written, synced and renamed over
// the file, and the folder synced.
void PlainWrite(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".plain";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
        std::perror("plain write");
    }
    ::close(fd);
    ::rename(temporary.c_str(), (path + ".copy").c_str());
    const std::string folder = path.substr(0, path.rfind('/'));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::string ReadAll(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            bytes.append(buffer, n);
        }
        std::fclose(f);
    }
    return bytes;
}

// The reference of a restore: the file read and split into lines, and each
// line into its key and "|"-separated fields. The count of fields.
size_t PlainRead(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<std::vector<std::string>> lines;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end;
        std::vector<std::string> fields;
        size_t field = start;
        for (size_t i = start; i <= end; ++i) {
            if (i == end || bytes[i] == '|' || (bytes[i] == '=' && fields.empty())) {
                fields.emplace_back(bytes, field, i - field);
                field = i + 1;
            }
        }
        lines.push_back(std::move(fields));
        start = end + 1;
    }
    size_t count = 0;
    for (const auto& line : lines) {
        count += line.size();
    }
    return count;
}

// Times `program` and `reference` five times each, alternating which goes
// first, with `prepare` (not timed) before each run of `program`; their
// medians.
std::pair<double, double> MedianPair(
    const std::function<void()>& program, const std::function<void()>& reference,
    const std::function<void()>& prepare = [] {}) {
    std::vector<double> a;
    std::vector<double> b;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        if (run % 2 == 0) {
            a.push_back(Seconds(program));
            b.push_back(Seconds(reference));
        } else {
            b.push_back(Seconds(reference));
            a.push_back(Seconds(program));
        }
    }
    return {MedianOf(a), MedianOf(b)};
}

void Run(int entries, const std::string& folder, PVDebugLog& log) {
    BenchHost from(log);
    from.autoClear = false;
    for (int i = 0; i < entries; ++i) {
        if (i % 2 == 0) {
            from.AddUpload("up|load " + std::to_string(i) + ".txt");
        } else {
            from.AddDownload(wxString::Format("d%07d", i), 1000 + static_cast<uint64_t>(i),
                             wxString::Format("name|%d.bin", i));
        }
    }
    const std::string path = folder + "/queue-" + std::to_string(entries) + ".ini";
    auto store = CreateConfigObject(wxString::FromUTF8(path.c_str()));
    store->Write("/Settings/UserName", "someone@parcelvia.localhost");
    const double first = Seconds([&] { from.queue.WriteSavedQueue(*store); });
    // The program's usual save: over the queue saved before.
    std::string bytes = ReadAll(path);
    const auto [save, plainWrite] =
        MedianPair([&] { from.queue.WriteSavedQueue(*store); }, [&] { PlainWrite(path, bytes); });
    bytes = ReadAll(path);
    // After a restart: the store is opened (not timed, the program opens it
    // once at its start) and the queue restored into an empty list.
    long restored = 0;
    size_t fields = 0;
    std::unique_ptr<BenchHost> into;
    const auto [restore, plainRead] = MedianPair(
        [&] {
            into->queue.RestoreSavedQueue(
                *store, [&](const PVAddRequest& request) { return into->queue.AddTransfer(*into, request); });
        },
        [&] { fields = PlainRead(path); },
        [&] {
            if (into) {
                restored = into->queue.GetRowCount();
            }
            // Each run restores into an empty list from a store opened anew.
            into = std::make_unique<BenchHost>(log);
            store.reset();
            store = CreateConfigObject(wxString::FromUTF8(path.c_str()));
        });
    restored = into->queue.GetRowCount();
    static_cast<void>(fields);
    std::printf("| %d | %zu | %.4f | %.4f | %.4f | %.1f | %.4f | %.4f | %.1f | %ld |\n", entries,
                bytes.size(), first, save, plainWrite, save / plainWrite, restore, plainRead,
                restore / plainRead, restored);
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer initializer;
    const std::string folder = argc > 1 ? argv[1] : "/var/tmp";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    PVDebugLog log;
    std::string error;
    if (!log.Open(folder + "/app_stdout", &error)) {
        std::fprintf(stderr, "debug log: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "| entries | bytes | first save s | SaveQueue s | reference: write+fsync+rename+folder fsync s | "
        "save "
        "ratio (<= 3) | restore s | reference: read+split into lines and fields s | restore ratio (<= 10) | "
        "rows "
        "restored |\n|---|---|---|---|---|---|---|---|---|---|\n");
    Run(1000, folder, log);
    Run(10000, folder, log);
    return 0;
}
