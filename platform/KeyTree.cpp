/*
 * Holds a tree of keys and values in memory and converts it to and from line-based text. Lookups
 * and edits split a path at its backslashes and walk down from the root, comparing names in folded
 * form while each node keeps the spelling it was created with. Serialize writes a header, then a
 * "K" line for each key with its "V" lines below it; Parse rebuilds the tree through CreateKey and
 * SetValue. The maps are sorted, so the same contents and spellings give the same text, which
 * comparison of trees relies on.
 */
#include "KeyTree.h"

#include <algorithm>
#include <sstream>

#include "Hex.h"

namespace pvplatform {

namespace {

constexpr char kHeader[] = "PVKEYSTORE 1";

// Lowers only A to Z, whatever the locale, so the bytes of UTF-8 letters stay as they are. "Shell"
// and "SHELL" both get the map key "shell".
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// Empty parts are dropped, so "a\b", "\a\b" and "a\\b\" all give "a" and "b", and an empty path
// gives no parts, which stands for the root. The parts are views into path and must not outlive
// its text.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// These words are part of the file format: TypeFromName has to know each of them, or a written
// store would no longer parse.
const char* TypeName(ValueType type) {
    switch (type) {
        case ValueType::String:
            return "sz";
        case ValueType::Dword:
            return "dword";
        case ValueType::Binary:
            return "binary";
    }
    return "sz";
}

std::optional<ValueType> TypeFromName(std::string_view name) {
    if (name == "sz") {
        return ValueType::String;
    }
    if (name == "dword") {
        return ValueType::Dword;
    }
    if (name == "binary") {
        return ValueType::Binary;
    }
    return std::nullopt;
}

// Backslash, tab, line breaks and other control bytes are escaped so that
// every record stays on one line and splits on tabs.
std::string Escape(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Byte 1B becomes the four characters \x1b. Bytes from 80 up take the branch below and
            // stay as they are.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses Escape. A backslash at the end, an unknown letter after one or a bad hexadecimal pair
// gives null rather than a guess, so Parse can refuse the line.
std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) {
            return std::nullopt;
        }
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                // i is at the "x" and both digits must exist. In "\x1f" the size is 4 and i is 1,
                // so i + 2 is 3 and still inside; "\x1" fails here.
                if (i + 2 >= text.size()) {
                    return std::nullopt;
                }
                const int high = HexDigitValue(text[i + 1]);
                const int low = HexDigitValue(text[i + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                out += static_cast<char>(high * 16 + low);
                // Skips the two digits; the loop's own step then passes the "x".
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

// One key with its values and the keys below it. A parent owns its children, so erasing a map
// entry frees the whole branch. The map key is the folded name; the name field keeps the original
// spelling for output.
struct KeyTree::Node {
    struct NamedValue {
        std::string name;
        KeyValue value;
    };
    std::string name;
    std::map<std::string, std::unique_ptr<Node>> children;  // by folded name
    std::map<std::string, NamedValue> values;               // by folded name

    // Copies the branch down to its leaves, so that later edits to either tree do not show in the
    // other.
    std::unique_ptr<Node> Clone() const {
        auto copy = std::make_unique<Node>();
        copy->name = name;
        copy->values = values;
        for (const auto& [folded, child] : children) {
            copy->children.emplace(folded, child->Clone());
        }
        return copy;
    }

    // Writes this key and its values before its children, because Parse assigns each "V" line to
    // the last "K" line above it. A key without values still gets its "K" line and so survives a
    // round trip.
    void Write(const std::string& path, std::ostringstream& out) const {
        out << "K " << Escape(path) << '\n';
        for (const auto& [folded, named] : values) {
            const std::string data = named.value.type == ValueType::Binary ? HexEncode(named.value.data)
                                                                           : Escape(named.value.data);
            out << "V " << Escape(named.name) << '\t' << TypeName(named.value.type) << '\t' << data << '\n';
        }
        for (const auto& [folded, child] : children) {
            // The root's path is empty, so its children are written without a leading backslash:
            // "parcelvia", then "parcelvia\shell".
            child->Write(path.empty() ? child->name : path + "\\" + child->name, out);
        }
    }
};

// m_root is never null: Find, CreateKey and Write follow it without a check, and the copy and move
// operations below keep it that way.
KeyTree::KeyTree() : m_root(std::make_unique<Node>()) {}
KeyTree::~KeyTree() = default;
KeyTree::KeyTree(const KeyTree& other) : m_root(other.m_root->Clone()) {}
KeyTree& KeyTree::operator=(const KeyTree& other) {
    if (this != &other) {
        m_root = other.m_root->Clone();
    }
    return *this;
}
KeyTree::KeyTree(KeyTree&& other) noexcept : m_root(std::move(other.m_root)) {
    // Leaves the moved-from tree empty but usable.
    other.m_root = std::make_unique<Node>();
}
KeyTree& KeyTree::operator=(KeyTree&& other) noexcept {
    // The other tree ends up with this one's former contents, which go when it is destroyed.
    std::swap(m_root, other.m_root);
    return *this;
}

// Null as soon as one part is missing; an empty path finds the root.
const KeyTree::Node* KeyTree::Find(std::string_view path) const {
    const Node* node = m_root.get();
    for (const auto part : SplitPath(path)) {
        const auto it = node->children.find(Fold(part));
        if (it == node->children.end()) {
            return nullptr;
        }
        node = it->second.get();
    }
    return node;
}

KeyTree::Node* KeyTree::Find(std::string_view path) {
    return const_cast<Node*>(static_cast<const KeyTree*>(this)->Find(path));
}

bool KeyTree::HasKey(std::string_view path) const {
    return Find(path) != nullptr;
}

void KeyTree::CreateKey(std::string_view path) {
    Node* node = m_root.get();
    for (const auto part : SplitPath(path)) {
        // The entry is new when its pointer is null. A key that exists keeps its spelling:
        // creating "Parcelvia\Shell" when "parcelvia" exists adds only "Shell" below it.
        auto& slot = node->children[Fold(part)];
        if (!slot) {
            slot = std::make_unique<Node>();
            slot->name = std::string(part);
        }
        node = slot.get();
    }
}

bool KeyTree::DeleteTree(std::string_view path) {
    const auto parts = SplitPath(path);
    if (parts.empty()) {
        return false;
    }
    Node* parent = m_root.get();
    // Stops at the parent, because the entry has to be erased from the parent's map. For "a\b\c"
    // the loop walks "a" and "b", and "c" is erased below.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto it = parent->children.find(Fold(parts[i]));
        if (it == parent->children.end()) {
            return false;
        }
        parent = it->second.get();
    }
    return parent->children.erase(Fold(parts.back())) == 1;
}

const KeyValue* KeyTree::GetValue(std::string_view path, std::string_view name) const {
    const Node* node = Find(path);
    if (!node) {
        return nullptr;
    }
    const auto it = node->values.find(Fold(name));
    // The pointer leads into the tree: a later SetValue changes what it shows, and deleting the
    // value or a key above it leaves it dangling.
    return it == node->values.end() ? nullptr : &it->second.value;
}

bool KeyTree::SetValue(std::string_view path, std::string_view name, KeyValue value) {
    Node* node = Find(path);
    if (!node) {
        return false;
    }
    auto& slot = node->values[Fold(name)];
    // Only a new entry takes the name, so an overwritten value keeps its first spelling. The
    // default value's name is empty and simply stays so.
    if (slot.name.empty()) {
        slot.name = std::string(name);
    }
    slot.value = std::move(value);
    return true;
}

bool KeyTree::DeleteValue(std::string_view path, std::string_view name) {
    Node* node = Find(path);
    return node && node->values.erase(Fold(name)) == 1;
}

std::vector<std::string> KeyTree::SubKeyNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Node* node = Find(path)) {
        for (const auto& [folded, child] : node->children) {
            names.push_back(child->name);
        }
    }
    return names;
}

std::vector<std::string> KeyTree::ValueNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Node* node = Find(path)) {
        for (const auto& [folded, named] : node->values) {
            names.push_back(named.name);
        }
    }
    return names;
}

std::string KeyTree::Serialize() const {
    std::ostringstream out;
    out << kHeader << '\n';
    m_root->Write("", out);
    return out.str();
}

// Reads the text line by line and stops at the first bad one, giving its number and the reason.
// The tree under construction is local, so a failure hands out no partial result. Empty text gives
// an empty tree.
std::optional<KeyTree> KeyTree::Parse(const std::string& text, std::string* error) {
    auto fail = [error](size_t lineNumber, const std::string& why) -> std::optional<KeyTree> {
        if (error) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
        }
        return std::nullopt;
    };
    KeyTree tree;
    std::istringstream in(text);
    std::string line;
    size_t lineNumber = 0;
    // Null means no "K" line so far, which differs from an empty path: the root's own line is "K "
    // with nothing behind it.
    std::optional<std::string> currentKey;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) {
                return fail(lineNumber, "not a key store");
            }
            continue;
        }
        if (line.empty()) {
            continue;
        }
        if (line.compare(0, 2, "K ") == 0) {
            currentKey = Unescape(std::string_view(line).substr(2));
            if (!currentKey) {
                return fail(lineNumber, "bad key path");
            }
            tree.CreateKey(*currentKey);
        } else if (line.compare(0, 2, "V ") == 0) {
            if (!currentKey) {
                return fail(lineNumber, "value outside a key");
            }
            const std::string_view record = std::string_view(line).substr(2);
            const size_t tab1 = record.find('\t');
            // When the first tab is missing, npos is passed on instead of searching from npos + 1,
            // which would wrap to 0.
            const size_t tab2 = tab1 == std::string_view::npos ? tab1 : record.find('\t', tab1 + 1);
            if (tab2 == std::string_view::npos) {
                return fail(lineNumber, "bad value record");
            }
            const auto name = Unescape(record.substr(0, tab1));
            const auto type = TypeFromName(record.substr(tab1 + 1, tab2 - tab1 - 1));
            if (!name || !type) {
                return fail(lineNumber, "bad value name or type");
            }
            const std::string_view raw = record.substr(tab2 + 1);
            // Binary data is written as hexadecimal digits and the other types as escaped text, so
            // the type has to be known before the data can be read.
            const auto data = *type == ValueType::Binary ? HexDecode(raw) : Unescape(raw);
            if (!data) {
                return fail(lineNumber, "bad value data");
            }
            // The key exists since its "K" line was read. When a name comes twice under a key, the
            // later data wins.
            tree.SetValue(*currentKey, *name, KeyValue{*type, *data});
        } else {
            return fail(lineNumber, "unknown record");
        }
    }
    if (lineNumber == 0 && !text.empty()) {
        return fail(1, "not a key store");
    }
    return tree;
}

}  // namespace pvplatform
