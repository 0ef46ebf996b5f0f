#pragma once

// Writes the UTF-8 form of wide texts (as the toolkit converts them: a lone
// surrogate is encoded as it stands, a character past U+10FFFF has no form)
// into room made beforehand. The saved queue's entries and the debug lines
// of a save are made this way straight from the rows' texts: making them
// wide and converting them would cost more than the save's write.
//
// The kept form (Kept; read back by PVUtf8Text.h) is the same UTF-8 in which a character
// past U+10FFFF takes one of the longer forms of the first UTF-8 design (up
// to seven bytes), so that every wide text has one and reads back exactly:
// the transfers keep their texts in it (see PVUtf8Text.h).

#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class PVUtf8Writer {
public:
    // The room for `length` characters of text written: four bytes each.
    static constexpr size_t Room(size_t length) { return 4 * length; }
    // The room for `length` characters in the kept form: seven bytes each.
    static constexpr size_t KeptRoom(size_t length) { return 7 * length; }

    explicit PVUtf8Writer(char* at) : m_at(at) {}

    void Char(char c) { *m_at++ = c; }
    template <size_t N>
    void Chars(const char (&text)[N]) {
        std::memcpy(m_at, text, N - 1);
        m_at += N - 1;
    }
    void Flag(bool value) { Char(value ? '1' : '0'); }
    // False (and nothing more written) at a character that has no UTF-8 form.
    bool Text(const wxString& text) { return Encode<false>(text); }
    // "%" as "%25" and "|" as "%7C".
    bool Escaped(const wxString& text) { return Encode<true>(text); }
    // The kept form: every character has one.
    void Kept(const wxString& text) { Encode<false, true>(text); }
    // A text in the kept form, as Text and Escaped write its wide form: false
    // (and nothing written) when a character has no UTF-8 form.
    bool TextFromKept(std::string_view kept) { return CopyKept<false>(kept); }
    bool EscapedFromKept(std::string_view kept) { return CopyKept<true>(kept); }
    void Number(uint64_t value) {
        char digits[24];
        size_t length = 0;
        do {
            digits[length++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (length > 0) {
            *m_at++ = digits[--length];
        }
    }
    char* At() const { return m_at; }

private:
    template <bool kEscape>
    static bool IsSpecial(uint32_t c) {
        return kEscape && (c == '%' || c == '|');
    }

    // Copies the characters at `chars` that are written as they stand (ASCII;
    // escaped: not "%" or "|") in groups of eight and four, up to the first
    // group holding another; how many were copied.
    template <bool kEscape>
    static size_t CopyPlain(const wxStringCharType* chars, size_t length, char* at) {
        size_t done = 0;
#if defined(__SSE2__)
        static_assert(sizeof(wxStringCharType) == 4, "four characters to a vector");
        const auto load = [chars](size_t i) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        };
        // Nonzero in the lanes of characters that are not written as they stand.
        const auto other = [](__m128i four) {
            __m128i found = _mm_and_si128(four, _mm_set1_epi32(~0x7F));
            if constexpr (kEscape) {
                found = _mm_or_si128(found, _mm_cmpeq_epi32(four, _mm_set1_epi32('%')));
                found = _mm_or_si128(found, _mm_cmpeq_epi32(four, _mm_set1_epi32('|')));
            }
            return found;
        };
        const auto none = [](__m128i found) {
            return _mm_movemask_epi8(_mm_cmpeq_epi32(found, _mm_setzero_si128())) == 0xFFFF;
        };
        for (; done + 8 <= length; done += 8) {
            const __m128i low = load(done);
            const __m128i high = load(done + 4);
            if (!none(_mm_or_si128(other(low), other(high)))) {
                break;
            }
            const __m128i words = _mm_packs_epi32(low, high);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(at + done), _mm_packus_epi16(words, words));
        }
        if (done + 4 <= length) {
            const __m128i four = load(done);
            if (none(other(four))) {
                const __m128i words = _mm_packs_epi32(four, four);
                const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
                std::memcpy(at + done, &bytes, 4);
                done += 4;
            }
        }
#else
        static_cast<void>(chars);
        static_cast<void>(length);
        static_cast<void>(at);
#endif
        return done;
    }

    // Copies kept UTF-8, escaped or not; false (nothing written) at a
    // character past U+10FFFF, which has no UTF-8 form.
    template <bool kEscape>
    bool CopyKept(std::string_view kept) {
        const size_t length = kept.size();
        if (length == 0) {
            return true;  // an empty view may hold no pointer, which memcpy must not get
        }
        const char* const bytes = kept.data();
        for (size_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            if (c > 0xF4 ||
                (c == 0xF4 && i + 1 < length && static_cast<unsigned char>(bytes[i + 1]) >= 0x90)) {
                return false;
            }
        }
        if constexpr (!kEscape) {
            std::memcpy(m_at, bytes, length);
            m_at += length;
        } else {
            char* at = m_at;
            size_t run = 0;
            for (size_t i = 0; i < length; ++i) {
                const char c = bytes[i];
                if (c != '%' && c != '|') {
                    continue;
                }
                std::memcpy(at, bytes + run, i - run);
                at += i - run;
                at[0] = '%';
                at[1] = c == '%' ? '2' : '7';
                at[2] = c == '%' ? '5' : 'C';
                at += 3;
                run = i + 1;
            }
            std::memcpy(at, bytes + run, length - run);
            m_at = at + (length - run);
        }
        return true;
    }

    // Continuation bytes of `c`, highest first, after a lead byte `lead`.
    static char* Sequence(char* at, uint32_t c, unsigned char lead, int continuations) {
        *at++ = static_cast<char>(lead);
        for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6) {
            *at++ = static_cast<char>(0x80 | ((c >> shift) & 0x3F));
        }
        return at;
    }

    template <bool kEscape, bool kKept = false>
    bool Encode(const wxString& text) {
        const wxStringCharType* chars = text.wx_str();
        const wxStringCharType* const end = chars + text.length();
        char* at = m_at;
        while (chars != end) {
            const size_t copied = CopyPlain<kEscape>(chars, static_cast<size_t>(end - chars), at);
            chars += copied;
            at += copied;
            if (chars == end) {
                break;
            }
            const uint32_t c = static_cast<uint32_t>(*chars++);
            if (IsSpecial<kEscape>(c)) {
                at[0] = '%';
                at[1] = c == '%' ? '2' : '7';
                at[2] = c == '%' ? '5' : 'C';
                at += 3;
            } else if (c < 0x80) {
                *at++ = static_cast<char>(c);
            } else if (c < 0x800) {
                at[0] = static_cast<char>(0xC0 | (c >> 6));
                at[1] = static_cast<char>(0x80 | (c & 0x3F));
                at += 2;
            } else if (c < 0x10000) {
                at[0] = static_cast<char>(0xE0 | (c >> 12));
                at[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                at[2] = static_cast<char>(0x80 | (c & 0x3F));
                at += 3;
            } else if (c <= 0x10FFFF) {
                at[0] = static_cast<char>(0xF0 | (c >> 18));
                at[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                at[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                at[3] = static_cast<char>(0x80 | (c & 0x3F));
                at += 4;
            } else if constexpr (kKept) {
                if (c < 0x200000) {
                    at = Sequence(at, c, static_cast<unsigned char>(0xF0 | (c >> 18)), 3);
                } else if (c < 0x4000000) {
                    at = Sequence(at, c, static_cast<unsigned char>(0xF8 | (c >> 24)), 4);
                } else if (c < 0x80000000U) {
                    at = Sequence(at, c, static_cast<unsigned char>(0xFC | (c >> 30)), 5);
                } else {
                    at = Sequence(at, c, 0xFE, 6);
                }
            } else {
                return false;
            }
        }
        m_at = at;
        return true;
    }

    char* m_at;
};

// Appends `text` in UTF-8; false, with nothing appended, when it has no
// UTF-8 form.
inline bool AppendUtf8(std::string& out, const wxString& text) {
    const size_t start = out.size();
    out.resize(start + PVUtf8Writer::Room(text.length()));
    PVUtf8Writer writer(&out[start]);
    const bool encoded = writer.Text(text);
    out.resize(encoded ? static_cast<size_t>(writer.At() - out.data()) : start);
    return encoded;
}
