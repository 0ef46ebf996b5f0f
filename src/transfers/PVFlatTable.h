#pragma once

// A hash table in one array (open addressing, linear probing) from a key that
// is a pointer or a hash to a value. The queue keeps three of these with an
// entry per row: a node of its own per entry cost an allocation when the row
// came and a free when it went, and ten thousand of each made adding and
// deleting many rows slow. A key may be entered more than once (the key index
// holds hashes, which two keys can share).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <class Value>
class PVFlatTable {
public:
    size_t Size() const { return m_full; }
    bool Empty() const { return m_full == 0; }

    // The value of the first entry of `key`; null when there is none.
    Value* Find(uintptr_t key) {
        for (size_t at = Home(key); !m_slots.empty(); at = Next(at)) {
            Slot& slot = m_slots[at];
            if (slot.mark == kEmpty) {
                return nullptr;
            }
            if (slot.mark == kFull && slot.key == key) {
                return &slot.value;
            }
        }
        return nullptr;
    }
    // The value of `key`, entered (default) when there is none.
    Value& operator[](uintptr_t key) {
        if (Value* found = Find(key)) {
            return *found;
        }
        return Add(key, Value());
    }
    // Enters `key` once more, whether or not it is there.
    Value& Add(uintptr_t key, Value value) {
        Reserve(m_full + 1);
        size_t at = Home(key);
        while (m_slots[at].mark == kFull) {
            at = Next(at);
        }
        Slot& slot = m_slots[at];
        m_used += slot.mark == kEmpty ? 1 : 0;
        ++m_full;
        slot.mark = kFull;
        slot.key = key;
        slot.value = std::move(value);
        return slot.value;
    }
    // Calls visit(value) for each entry of `key` until it answers true;
    // whether it did.
    template <class Visitor>
    bool Visit(uintptr_t key, Visitor&& visit) const {
        for (size_t at = Home(key); !m_slots.empty(); at = Next(at)) {
            const Slot& slot = m_slots[at];
            if (slot.mark == kEmpty) {
                return false;
            }
            if (slot.mark == kFull && slot.key == key && visit(slot.value)) {
                return true;
            }
        }
        return false;
    }
    // Removes the first entry of `key` for which match(value) is true.
    template <class Match>
    bool Remove(uintptr_t key, Match&& match) {
        for (size_t at = Home(key); !m_slots.empty(); at = Next(at)) {
            Slot& slot = m_slots[at];
            if (slot.mark == kEmpty) {
                return false;
            }
            if (slot.mark == kFull && slot.key == key && match(slot.value)) {
                slot.mark = kRemoved;
                slot.value = Value();
                --m_full;
                return true;
            }
        }
        return false;
    }
    bool Remove(uintptr_t key) {
        return Remove(key, [](const Value&) { return true; });
    }
    void Clear() {
        m_slots.clear();
        m_full = 0;
        m_used = 0;
    }
    void Swap(PVFlatTable& other) noexcept {
        m_slots.swap(other.m_slots);
        std::swap(m_full, other.m_full);
        std::swap(m_used, other.m_used);
    }
    // Room for `entries` without growing. Removed entries hold their slots
    // until the table is made anew, which growing does.
    void Reserve(size_t entries) {
        const size_t size = m_slots.size();
        if (size != 0 && entries * 10 <= size * 7 && (m_used + 1) * 10 <= size * 7) {
            return;
        }
        size_t grown = 16;
        while (grown * 7 < std::max(entries, m_full + 1) * 10) {
            grown *= 2;
        }
        Rehash(grown);
    }

private:
    enum Mark : uint8_t { kEmpty, kFull, kRemoved };
    struct Slot {
        uintptr_t key = 0;
        Value value{};
        Mark mark = kEmpty;
    };

    size_t Home(uintptr_t key) const {
        // Pointers and hashes both: their bits mixed, the high ones taken.
        const uint64_t mixed = static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ULL;
        return m_slots.empty() ? 0 : static_cast<size_t>(mixed >> 32) & (m_slots.size() - 1);
    }
    size_t Next(size_t at) const { return (at + 1) & (m_slots.size() - 1); }

    void Rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        m_full = 0;
        m_used = 0;
        for (Slot& slot : old) {
            if (slot.mark == kFull) {
                size_t at = Home(slot.key);
                while (m_slots[at].mark == kFull) {
                    at = Next(at);
                }
                m_slots[at].mark = kFull;
                m_slots[at].key = slot.key;
                m_slots[at].value = std::move(slot.value);
                ++m_full;
                ++m_used;
            }
        }
    }

    std::vector<Slot> m_slots;  // a power of two long, or empty
    size_t m_full = 0;          // entries
    size_t m_used = 0;          // entries and removed ones (slots not empty)
};
