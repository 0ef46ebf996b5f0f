// The saved queue with many entries: SaveQueue (atomic write included) and
// restoring into the model without starting anything, beside one write,
// fsync and rename of the same bytes in the same folder. Run by
// bench/queue-bench.sh; not a test.

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "PVConfigStore.h"
#include "PVTransferQueue.h"
#include "QueueTestHost.h"

namespace {

double Seconds(const std::function<void()>& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlainWrite(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".plain";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
        std::perror("plain write");
    }
    ::close(fd);
    ::rename(temporary.c_str(), (path + ".copy").c_str());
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

void Run(int entries, const std::string& folder) {
    QueueTestHost from;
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
    const double save = Seconds([&] { from.queue.WriteSavedQueue(*store); });
    const std::string bytes = ReadAll(path);
    const double plain = Seconds([&] { PlainWrite(path, bytes); });
    QueueTestHost into;
    const double restore = Seconds([&] {
        into.queue.RestoreSavedQueue(
            *store, [&into](const PVAddRequest& request) { return into.queue.AddTransfer(into, request); });
    });
    std::printf("| %d | %.3f | %.3f | %.4f | %.1f | %.1f | %ld |\n", entries, save, restore, plain,
                save / plain, restore / plain, static_cast<long>(into.queue.GetRowCount()));
}

}  // namespace

int main(int argc, char** argv) {
    wxInitializer initializer;
    const std::string folder = argc > 1 ? argv[1] : "/var/tmp";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::printf(
        "| entries | SaveQueue s | restore s | write+fsync+rename s | save ratio (<= 3) | restore ratio "
        "(<= 10) | rows restored |\n|---|---|---|---|---|---|---|\n");
    Run(1000, folder);
    Run(10000, folder);
    return 0;
}
