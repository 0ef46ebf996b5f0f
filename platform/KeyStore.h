#pragma once

// A per-user store of keys and values shaped like the Windows registry (see
// KeyTree). The whole store is one text file under a root folder, read as a
// snapshot and replaced atomically (temporary file + rename) under a lock.

#include "KeyTree.h"

#include <memory>
#include <string>

namespace pvplatform {

class KeyStore {
public:
    // The folder that holds the store file and its lock.
    explicit KeyStore(std::string root);
    // PV_REGISTRY_ROOT when set, else $XDG_DATA_HOME (or ~/.local/share) +
    // "/Parcelvia Trovel/registry".
    static std::string DefaultRoot();

    const std::string& Root() const { return m_root; }
    std::string StorePath() const;

    // A snapshot of the store; a store that does not exist yet is empty.
    bool Read(KeyTree* tree, std::string* error) const;

    // Read, change and write back while holding the store's lock.
    class Transaction {
    public:
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        KeyTree& Tree() { return m_tree; }
        // Writes the store only when the tree differs from what was read.
        // True when nothing needed writing or the write succeeded.
        bool Commit(std::string* error);
        // True when the last Commit replaced the store file.
        bool Wrote() const { return m_wrote; }

    private:
        friend class KeyStore;
        Transaction(std::string storePath, int lockFd, KeyTree tree);

        std::string m_storePath;
        int m_lockFd;
        KeyTree m_tree;
        std::string m_original;
        bool m_wrote = false;
    };

    // Creates the root folder (0700) when needed and takes the lock; null with
    // a reason when the store cannot be opened or does not parse.
    std::unique_ptr<Transaction> Begin(std::string* error) const;

private:
    std::string m_root;
};

}  // namespace pvplatform
