/*
 * Keeps a KeyTree in one text file and lets one transaction at a time change it. Read parses the
 * file as it stands and takes no lock. Begin takes an exclusive lock, reads the tree under it and
 * hands both to a Transaction; the caller edits Tree() and calls Commit, which writes the new text
 * beside the store file and renames it into place. The lock lasts until the Transaction is
 * destroyed, and edits not committed by then are dropped.
 */
#include "KeyStore.h"

#include "Paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pvplatform {

namespace {

constexpr char kStoreFile[] = "keys";
// The lock has its own file because a commit renames a new file over the store; a lock on the
// store file would stay with the replaced one.
constexpr char kLockFile[] = "lock";

std::string ErrnoText(const std::string& what) {
    return what + ": " + strerror(errno);
}

}  // namespace

KeyStore::KeyStore(std::string root) : m_root(std::move(root)) {}

std::string KeyStore::DefaultRoot() {
    // An empty variable counts as unset; taken as the root, it would put the store at "/keys".
    if (const char* root = getenv("PV_REGISTRY_ROOT"); root && *root) {
        return root;
    }
    return UserDataHome() + "/Parcelvia Trovel/registry";
}

std::string KeyStore::StorePath() const {
    return m_root + "/" + kStoreFile;
}

namespace {

// Null when the file does not exist; sets *failed on any other error.
std::optional<std::string> ReadWholeFile(const std::string& path, bool* failed, std::string* error) {
    *failed = false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            *failed = true;
            if (error) {
                *error = ErrnoText("cannot open " + path);
            }
        }
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *failed = true;
            if (error) {
                *error = ErrnoText("cannot read " + path);
            }
            close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}

}  // namespace

bool KeyStore::Read(KeyTree* tree, std::string* error) const {
    bool failed = false;
    const auto text = ReadWholeFile(StorePath(), &failed, error);
    if (failed) {
        return false;
    }
    // No file and no failure: the caller gets an empty tree and success. When Read fails, *tree
    // keeps what it held.
    if (!text) {
        *tree = KeyTree();
        return true;
    }
    auto parsed = KeyTree::Parse(*text, error);
    if (!parsed) {
        if (error) {
            *error = StorePath() + ": " + *error;
        }
        return false;
    }
    *tree = std::move(*parsed);
    return true;
}

std::unique_ptr<KeyStore::Transaction> KeyStore::Begin(std::string* error) const {
    if (!EnsurePrivateDirectory(m_root, error)) {
        return nullptr;
    }
    const std::string lockPath = m_root + "/" + kLockFile;
    const int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        if (error) {
            *error = ErrnoText("cannot open " + lockPath);
        }
        return nullptr;
    }
    // Waits while another transaction holds the lock; a signal only restarts the wait.
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            if (error) {
                *error = ErrnoText("cannot lock " + lockPath);
            }
            close(lockFd);
            return nullptr;
        }
    }
    KeyTree tree;
    // Read only once the lock is held: a tree read earlier could miss another transaction's
    // commit, and committing it would undo that change.
    if (!Read(&tree, error)) {
        close(lockFd);
        return nullptr;
    }
    // From here the Transaction owns lockFd and closes it; the error paths above close it
    // themselves.
    return std::unique_ptr<Transaction>(new Transaction(StorePath(), lockFd, std::move(tree)));
}

namespace {

bool WriteAtomically(const std::string& target, const std::string& text, std::string* error) {
    // The name is fixed, so two writers at once would truncate each other's text; the caller must
    // hold the store's lock. Staying in the target's folder keeps the rename within one file
    // system.
    const std::string temporary = target + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) {
            *error = ErrnoText("cannot create " + temporary);
        }
        return false;
    }
    size_t written = 0;
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped.
    while (written < text.size()) {
        const ssize_t put = write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (error) {
                *error = ErrnoText("cannot write " + temporary);
            }
            close(fd);
            unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(put);
    }
    // Flushed before the rename, so that a crash does not leave the store's name on a file whose
    // text never reached the disk.
    const bool synced = fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!synced || !closed) {
        if (error) {
            *error = ErrnoText("cannot write " + temporary);
        }
        unlink(temporary.c_str());
        return false;
    }
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        if (error) {
            *error = ErrnoText("cannot replace " + target);
        }
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// m_original is taken from m_tree, which is declared before it and so already filled. It is the
// parsed tree's text, not the file's, so a blank line in the file does not count as a change.
KeyStore::Transaction::Transaction(std::string storePath, int lockFd, KeyTree tree)
    : m_storePath(std::move(storePath)),
      m_lockFd(lockFd),
      m_tree(std::move(tree)),
      m_original(m_tree.Serialize()) {}

KeyStore::Transaction::~Transaction() {
    if (m_lockFd >= 0) {
        // Closing the descriptor releases the lock.
        close(m_lockFd);
    }
}

bool KeyStore::Transaction::Commit(std::string* error) {
    m_wrote = false;
    const std::string text = m_tree.Serialize();
    if (text == m_original) {
        return true;
    }
    if (!WriteAtomically(m_storePath, text, error)) {
        return false;
    }
    // Moves on only after a successful write: a second Commit without edits writes nothing, and
    // one after a failure tries again.
    m_original = text;
    m_wrote = true;
    return true;
}

}  // namespace pvplatform
