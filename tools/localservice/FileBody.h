// The bytes of a file the service holds or serves. Stored files and uploads in
// progress live in files of the service's data folder, so that any number of
// large transfers costs disk, not memory; reply texts stay in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pvlocal {

class FileBody {
public:
    virtual ~FileBody() = default;
    virtual uint64_t size() const = 0;
    // Copies up to `count` bytes from `offset` into `out`; the number copied
    // (0 at or past the end, or when the file cannot be read).
    virtual size_t Read(uint64_t offset, char* out, size_t count) const = 0;
    // The bytes when they are held in memory, else null.
    virtual const std::string* Memory() const { return nullptr; }
    // The file that holds the bytes when they live in the data folder, else empty.
    virtual std::string DiskPath() const { return {}; }
    // `length` bytes from `offset` (for tests and small texts).
    std::string ReadText(uint64_t offset, uint64_t length) const;
    std::string ReadAll() const { return ReadText(0, size()); }

    static std::shared_ptr<const FileBody> InMemory(std::string bytes);
    // A file of `size` zero bytes that stores nothing: listings can carry sizes
    // far above what a test could hold.
    static std::shared_ptr<const FileBody> Zeros(uint64_t size);
    // A file a kept data folder holds from an earlier run; it stays on disk
    // when dropped. Null when it cannot be opened.
    static std::shared_ptr<const FileBody> OpenKept(const std::string& path);
};

using FileBytes = std::shared_ptr<const FileBody>;

// A file of the data folder being written (an upload in progress). It is
// removed when dropped, unless Seal handed it on as a stored body or it is
// kept.
class BodyWriter {
    struct Opened {};  // made by OpenKept only

public:
    explicit BodyWriter(Opened) {}
    // Creates a new private file in `folder`; throws when it cannot. With
    // `kept` (a data folder that outlives the service) neither the writer nor
    // the body it seals into removes the file: an unfinished upload goes on
    // after a restart, a stored file is there again.
    explicit BodyWriter(const std::string& folder, bool kept = false);
    ~BodyWriter();
    BodyWriter(const BodyWriter&) = delete;
    BodyWriter& operator=(const BodyWriter&) = delete;

    // The writer of a kept file an earlier run left (an unfinished upload),
    // writing on after its bytes; null when it cannot be opened.
    static std::unique_ptr<BodyWriter> OpenKept(const std::string& path);
    // From now on the file is kept as `kept` above says.
    void Keep() { m_kept = true; }

    const std::string& Path() const { return m_path; }
    uint64_t size() const { return m_size; }
    // Writes at `offset` (at most the current size: no holes); false on a
    // write error.
    bool WriteAt(uint64_t offset, const char* data, size_t count);
    bool Truncate(uint64_t size);
    // Writes `count` bytes of `source` (from its start) at `offset`, as WriteAt.
    bool CopyAt(uint64_t offset, const BodyWriter& source, uint64_t count);
    // Counts the bytes up to `end` as written: a BodyStream put them into the
    // file (from at most the current size on, so no hole is left).
    void CountUpTo(uint64_t end);
    // Cuts the file back to the bytes counted: what a stream wrote that was
    // never counted (a body cut short, a request not taken) goes.
    bool DropUncounted();
    // The written bytes as a stored body; the writer is empty afterwards.
    FileBytes Seal();

private:
    friend class BodyStream;

    std::string m_path;
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_kept = false;
};

// Writes a request body into a BodyWriter's file from `offset` on as it
// arrives, through a descriptor of its own: the body arrives without the
// model's lock while the writer stays with the model, which counts the bytes
// (CountUpTo) only once the request is taken. The body is gathered in slices,
// so that it costs few system calls and little memory.
class BodyStream {
public:
    // Keeps the first `keep` bytes of the body; the rest is read and dropped.
    // Throws when the file cannot be reached.
    BodyStream(const BodyWriter& file, uint64_t offset, uint64_t keep);
    ~BodyStream();
    BodyStream(const BodyStream&) = delete;
    BodyStream& operator=(const BodyStream&) = delete;

    // False when the bytes could not be written.
    bool Write(const char* data, size_t count);
    // Writes what is gathered; false on a write error.
    bool Flush();
    uint64_t Received() const { return m_received; }
    // The bytes kept, written into the file once flushed.
    uint64_t Kept() const { return std::min(m_received, m_keep); }

private:
    int m_fd = -1;
    uint64_t m_offset;  // where the slice goes
    uint64_t m_keep;
    uint64_t m_received = 0;
    std::string m_slice;
};

// A private folder for the bodies: the given one (made when missing), or a new
// temporary one that goes with this object.
class DataFolder {
public:
    DataFolder() = default;
    ~DataFolder();
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    // Uses `path` from now on; empty: a temporary folder made when first needed.
    void Use(const std::string& path);
    // The folder, made on first use; throws when it cannot be made.
    const std::string& Path();
    // Whether the folder was given: its files outlive the service.
    bool Kept() const { return !m_path.empty() && !m_temporary; }

private:
    std::string m_path;
    bool m_temporary = false;
    bool m_ready = false;
};

}  // namespace pvlocal
