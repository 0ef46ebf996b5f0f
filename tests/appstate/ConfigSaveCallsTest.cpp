// The system calls of one save of the settings, recorded in their order as
// the save makes them: the new file is written and synced before it replaces
// the old one, and the folder is synced after. A crash or a power cut at any
// moment then leaves the old settings or the new ones, never an empty file.
// The calls are taken over in this test program alone (its own definitions
// come before the C library's) and passed on unchanged.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/fileconf.h>

#include <cstdarg>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PVConfigStore.h"

namespace {

struct Call {
    std::string name;  // "open", "write", "fsync", "close", "rename"
    std::string path;  // the file the call is about (the new name for "rename")
    std::string from;  // "rename": the old name
};

// Set while a save is recorded (the test runs on one thread).
struct Recording {
    std::vector<Call> calls;
    std::map<int, std::string> paths;  // open descriptors
};
Recording* g_recording = nullptr;

template <class Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Note(const char* name, const std::string& path, const std::string& from = std::string()) {
    if (g_recording != nullptr) {
        g_recording->calls.push_back({name, path, from});
    }
}

std::string PathOf(int fd) {
    if (g_recording == nullptr) {
        return std::string();
    }
    const auto found = g_recording->paths.find(fd);
    return found == g_recording->paths.end() ? std::string() : found->second;
}

int Opened(int fd, const char* path) {
    if (g_recording != nullptr && fd >= 0) {
        g_recording->paths[fd] = path;
        Note("open", path);
    }
    return fd;
}

mode_t ModeOf(int flags, va_list& rest) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

}  // namespace

extern "C" {

// With 64-bit file offsets (as this tree builds) this defines open64, the
// name every open of the program is made through.
int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    static_assert(sizeof(off_t) == 8, "built with 64-bit file offsets");
    return Opened(Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode), path);
}

ssize_t write(int fd, const void* bytes, size_t size) {
    Note("write", PathOf(fd));
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, size);
}

int fsync(int fd) {
    Note("fsync", PathOf(fd));
    return Next<int (*)(int)>("fsync")(fd);
}

int close(int fd) {
    Note("close", PathOf(fd));
    return Next<int (*)(int)>("close")(fd);
}

int rename(const char* from, const char* to) {
    Note("rename", to, from);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"

namespace {

// Where in `calls` the first call named `name` about `path` is, -1 for none.
long Find(const std::vector<Call>& calls, const std::string& name, const std::string& path, size_t from = 0) {
    for (size_t i = from; i < calls.size(); ++i) {
        if (calls[i].name == name && calls[i].path == path) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

std::string Listed(const std::vector<Call>& calls) {
    std::string text;
    for (const Call& call : calls) {
        text += call.name + " " + (call.from.empty() ? "" : call.from + " -> ") + call.path + "\n";
    }
    return text;
}

// The calls of one save through `save`, with the temporary file it wrote.
void ExpectSyncedBeforeReplacing(const std::string& target, const std::function<bool()>& save) {
    Recording recording;
    g_recording = &recording;
    const bool saved = save();
    g_recording = nullptr;
    ASSERT_TRUE(saved);
    const std::vector<Call>& calls = recording.calls;
    const long renamed = Find(calls, "rename", target);
    ASSERT_GE(renamed, 0) << Listed(calls);
    const std::string temporary = calls[static_cast<size_t>(renamed)].from;
    const long opened = Find(calls, "open", temporary);
    const long synced = Find(calls, "fsync", temporary);
    const long closed = Find(calls, "close", temporary);
    ASSERT_GE(opened, 0) << Listed(calls);
    EXPECT_GE(synced, 0) << "the new file is never synced:\n" << Listed(calls);
    EXPECT_LT(synced, closed) << Listed(calls);
    EXPECT_LT(closed, renamed) << Listed(calls);
    for (long i = synced; i >= 0 && i < static_cast<long>(calls.size()); ++i) {
        EXPECT_FALSE(calls[static_cast<size_t>(i)].name == "write" &&
                     calls[static_cast<size_t>(i)].path == temporary)
            << "written after its sync:\n"
            << Listed(calls);
    }
    const std::string folder = target.substr(0, target.rfind('/'));
    const long folderSynced = Find(calls, "fsync", folder, static_cast<size_t>(renamed));
    EXPECT_GT(folderSynced, renamed) << "the folder is not synced after the rename:\n" << Listed(calls);
}

TEST(ConfigSaveCalls, TheNewFileIsSyncedBeforeItReplacesTheOldOne) {
    TempFolder folder;
    const std::string target = folder.File("pvgui_app.ini");
    WriteWholeFile(target, "Old=1\n");
    ExpectSyncedBeforeReplacing(
        target, [&] { return WriteFileAtomically(wxString::FromUTF8(target.c_str()), "New=1\n"); });
    EXPECT_EQ(ReadWholeFile(target), "New=1\n");
}

TEST(ConfigSaveCalls, AFlushOfTheStoreSavesTheSameWay) {
    TempFolder folder;
    const std::string target = folder.File("pvgui_app.ini");
    WriteWholeFile(target, "Old=1\n");
    std::unique_ptr<wxFileConfig> config = CreateConfigObject(wxString::FromUTF8(target.c_str()));
    config->Write("/QueuedFiles/File0000", "U|/home/someone/a.txt");
    ExpectSyncedBeforeReplacing(target, [&] { return config->Flush(); });
    EXPECT_NE(ReadWholeFile(target).find("File0000=U|/home/someone/a.txt"), std::string::npos);
}

}  // namespace
