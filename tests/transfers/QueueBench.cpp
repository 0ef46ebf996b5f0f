// The saved queue with many entries: SaveQueue (atomic write included), the
// first save after a restore (every entry made anew) and restoring into the
// model without starting anything, beside one write, fsync and rename of the
// same bytes in the same folder, and one read of the file split into plain
// row records. Run by bench/queue-bench.sh; not a test.

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <fcntl.h>
#include <sys/stat.h>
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

#include "DebugLogQueueHost.h"
#include "PVConfigStore.h"
#include "PVDebugLog.h"
#include "PVTransferQueue.h"

namespace {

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
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        bytes.reserve(static_cast<size_t>(info.st_size));
    }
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

// What a plain program would keep of an entry: its 18 fields, numbers and
// flags read, texts copied as they stand.
struct PlainRow {
    bool upload = false;
    std::string url, file, destination, maxFileSize, id, extraInfo;
    uint64_t transferred = 0;
    std::string description, password, recipients;
    bool finished = false;
    uint32_t depth = 0;
    std::string remoteOrKind, rowDestination;
    uint64_t size = 0;
    bool includeSubfolders = false;
    bool shared = false;
};

// The reference of a restore: the file read and split into lines, each line
// into its key and "|"-separated fields, and a plain row record built from
// each entry's fields. The records.
std::vector<PlainRow> PlainRead(const std::string& path) {
    const std::string bytes = ReadAll(path);
    std::vector<PlainRow> rows;
    rows.reserve(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    std::vector<std::string> fields;
    for (size_t start = 0; start < bytes.size();) {
        size_t end = bytes.find('\n', start);
        end = end == std::string::npos ? bytes.size() : end;
        fields.clear();
        size_t field = start;
        for (size_t i = start; i <= end; ++i) {
            if (i == end || bytes[i] == '|' || (bytes[i] == '=' && fields.empty())) {
                fields.emplace_back(bytes, field, i - field);
                field = i + 1;
            }
        }
        start = end + 1;
        if (fields.size() < 19 || fields[0].compare(0, 4, "File") != 0) {
            continue;  // the group's heading, other settings
        }
        const auto number = [](const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); };
        PlainRow row;
        row.upload = fields[1] == "U";
        row.url = fields[2];
        row.file = fields[3];
        row.destination = fields[4];
        row.maxFileSize = fields[5];
        row.id = fields[6];
        row.extraInfo = fields[7];
        row.transferred = number(fields[8]);
        row.description = fields[9];
        row.password = fields[10];
        row.recipients = fields[11];
        row.finished = fields[12] == "1";
        row.depth = static_cast<uint32_t>(number(fields[13]));
        row.remoteOrKind = fields[14];
        row.rowDestination = fields[15];
        row.size = number(fields[16]);
        row.includeSubfolders = fields[17] == "1";
        row.shared = fields[18] == "1";
        rows.push_back(std::move(row));
    }
    return rows;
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

// False when a restore did not list every entry, or the reference did not read
// a record of each: the figures are then not of the work they name.
bool Run(int entries, const std::string& folder, PVDebugLog& log, std::vector<wxString>& restoreLines) {
    DebugLogQueueHost from(log);
    from.autoClear = false;
    std::vector<std::string> sources;
    for (int i = 0; i < entries; ++i) {
        if (i % 2 == 0) {
            const CPVFileTransfer* upload = from.AddUpload("up|load " + std::to_string(i) + ".txt");
            sources.push_back(upload->GetLocalPath().utf8_string());
        } else {
            from.AddDownload(wxString::Format("d%07d", i), 1000 + static_cast<uint64_t>(i),
                             wxString::Format("name|%d.bin", i));
        }
    }
    const std::string path = folder + "/queue-" + std::to_string(entries) + ".ini";
    auto store = CreateConfigObject(wxString::FromUTF8(path.c_str()));
    store->Write("/Settings/UserName", "someone@parcelvia.localhost");
    const double first = Seconds([&] { from.queue.Rows().WriteSavedQueue(*store); });
    // The program's usual save: over the queue saved before.
    std::string bytes = ReadAll(path);
    const auto [save, plainWrite] =
        MedianPair([&] { from.queue.Rows().WriteSavedQueue(*store); }, [&] { PlainWrite(path, bytes); });
    bytes = ReadAll(path);
    // After a restart: the store is opened (not timed, the program opens it
    // once at its start) and the queue restored into an empty list.
    long restored = 0;
    size_t records = 0;
    std::unique_ptr<DebugLogQueueHost> into;
    const auto reopen = [&] {
        // Each run restores into an empty list from a store opened anew.
        into = std::make_unique<DebugLogQueueHost>(log);
        store.reset();
        store = CreateConfigObject(wxString::FromUTF8(path.c_str()));
    };
    const auto restore = [&] {
        into->queue.Rows().RestoreSavedQueue(*store, [&](const PVAddRequest& request) {
            return into->queue.Rows().AddTransfer(*into, request);
        });
    };
    const auto [restoreTime, plainRead] = MedianPair(
        restore, [&] { records = PlainRead(path).size(); },
        [&] {
            if (into) {
                restored = into->queue.Rows().GetRowCount();
            }
            reopen();
        });
    restored = into->queue.Rows().GetRowCount();
    // What a restore cannot leave out: each upload's source looked at,
    // opened and closed (its size, and whether it can be read), as the
    // restore does it.
    std::vector<double> checks;
    for (int run = 0; run < kRuns; ++run) {
        checks.push_back(Seconds([&] {
            for (const std::string& source : sources) {
                struct stat info {};
                if (stat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                    const int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                    }
                }
            }
        }));
    }
    const double sourceChecks = MedianOf(checks);
    // The first save after a restore makes every entry anew.
    const auto [firstAfterRestore, plainWriteAfter] =
        MedianPair([&] { into->queue.Rows().WriteSavedQueue(*store); }, [&] { PlainWrite(path, bytes); },
                   [&] {
                       reopen();
                       restore();
                   });
    std::printf("| %d | %zu | %.4f | %.4f | %.4f | %.1f | %.4f | %.4f | %.1f |\n", entries, bytes.size(),
                first, save, plainWrite, save / plainWrite, firstAfterRestore, plainWriteAfter,
                firstAfterRestore / plainWriteAfter);
    restoreLines.push_back(wxString::Format("| %d | %.4f | %.4f | %.1f | %zu: %.4f | %.1f | %ld / %zu |\n",
                                            entries, restoreTime, plainRead, restoreTime / plainRead,
                                            sources.size(), sourceChecks,
                                            (restoreTime - sourceChecks) / plainRead, restored, records));
    if (restored != entries || records != static_cast<size_t>(entries)) {
        std::fprintf(stderr, "check failed: %d entries saved, %ld rows restored, %zu records read\n", entries,
                     restored, records);
        return false;
    }
    return true;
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
        "| entries | bytes | first save into a store without one s | SaveQueue s | reference: "
        "write+fsync+rename+"
        "folder fsync s | ratio (<= 3) | first save after a restore s | reference s | ratio (<= 3) |\n"
        "|---|---|---|---|---|---|---|---|---|\n");
    std::vector<wxString> restoreLines;
    bool valid = Run(1000, folder, log, restoreLines);
    valid = Run(10000, folder, log, restoreLines) && valid;
    std::printf(
        "\n| entries | restore s | reference: read, split into lines and fields, plain row records s | ratio "
        "(<= 3) | of the restore: upload sources looked at, opened and closed s | ratio without them | rows "
        "restored / records |\n|---|---|---|---|---|---|---|\n");
    for (const wxString& line : restoreLines) {
        std::printf("%s", static_cast<const char*>(line.utf8_str()));
    }
    return valid ? 0 : 1;
}
