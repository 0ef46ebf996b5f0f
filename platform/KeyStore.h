#pragma once

// A per-user store of keys and values shaped like the Windows registry: key
// paths such as "parcelvia\shell\open\command", a default value (the empty
// name) and named values per key, key and value names compared without regard
// to ASCII case. The whole store is one text file under a root folder, read as
// a snapshot and replaced atomically (temporary file + rename) under a lock.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pvplatform {

enum class ValueType { String, Dword, Binary };

struct KeyValue {
    ValueType type = ValueType::String;
    // String: the text; Dword: decimal digits; Binary: the raw bytes.
    std::string data;

    static KeyValue Text(std::string text) { return KeyValue{ValueType::String, std::move(text)}; }
    bool IsText(std::string_view text) const { return type == ValueType::String && data == text; }
};

// The contents of a store, in memory. Paths use "\" between key names; the
// empty path is the root.
class KeyTree {
public:
    KeyTree();
    ~KeyTree();
    KeyTree(const KeyTree& other);
    KeyTree& operator=(const KeyTree& other);
    KeyTree(KeyTree&&) noexcept;
    KeyTree& operator=(KeyTree&&) noexcept;

    bool HasKey(std::string_view path) const;
    // Creates the key and every missing key above it.
    void CreateKey(std::string_view path);
    // Deletes the key with everything below it; false when it does not exist
    // (the root cannot be deleted).
    bool DeleteTree(std::string_view path);
    // Null when the key or the value does not exist.
    const KeyValue* GetValue(std::string_view path, std::string_view name) const;
    // False when the key does not exist.
    bool SetValue(std::string_view path, std::string_view name, KeyValue value);
    bool DeleteValue(std::string_view path, std::string_view name);
    // Names as they were created, in case-insensitive order.
    std::vector<std::string> SubKeyNames(std::string_view path) const;
    std::vector<std::string> ValueNames(std::string_view path) const;

    std::string Serialize() const;
    // Null with a reason in *error when the text is not a store.
    static std::optional<KeyTree> Parse(const std::string& text, std::string* error);

    bool operator==(const KeyTree& other) const { return Serialize() == other.Serialize(); }
    bool operator!=(const KeyTree& other) const { return !(*this == other); }

    struct Node;

private:
    const Node* Find(std::string_view path) const;
    Node* Find(std::string_view path);

    std::unique_ptr<Node> m_root;
};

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
        Transaction(const KeyStore& store, int lockFd, KeyTree tree);

        const KeyStore& m_store;
        int m_lockFd;
        KeyTree m_tree;
        std::string m_original;
        bool m_wrote = false;
    };

    // Creates the root folder (0700) when needed and takes the lock; null with
    // a reason when the store cannot be opened or does not parse.
    std::unique_ptr<Transaction> Begin(std::string* error) const;

private:
    bool WriteAtomically(const std::string& text, std::string* error) const;

    std::string m_root;
};

}  // namespace pvplatform
