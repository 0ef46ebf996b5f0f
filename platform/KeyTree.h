#pragma once

// The contents of a key store in memory: keys shaped like the Windows
// registry's ("parcelvia\shell\open\command"), each with a default value
// (the empty name) and named values; key and value names are compared without
// regard to ASCII case and keep the case they were created with.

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

}  // namespace pvplatform
