#pragma once

// A message catalogue made in memory and installed as the process's
// translations for the life of the object, so that a test sees the texts a
// translated program shows. The catalogue is written in the binary form the
// toolkit reads from a .mo file.

#include <wx/buffer.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace pvtest {

class TestCatalogue {
public:
    // `texts`: untranslated text to translation (UTF-8).
    explicit TestCatalogue(std::initializer_list<std::pair<const char*, const char*>> texts) {
        auto* translations = new wxTranslations;
        translations->SetLoader(
            new Loader(MoBytes(std::map<std::string, std::string>(texts.begin(), texts.end()))));
        translations->SetLanguage("de");
        translations->AddCatalog(kDomain);
        wxTranslations::Set(translations);  // takes ownership
    }
    ~TestCatalogue() { wxTranslations::Set(nullptr); }
    TestCatalogue(const TestCatalogue&) = delete;
    TestCatalogue& operator=(const TestCatalogue&) = delete;

private:
    static constexpr const char* kDomain = "pvtest";

    class Loader : public wxTranslationsLoader {
    public:
        explicit Loader(std::string bytes) : m_bytes(std::move(bytes)) {}
        wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override {
            return wxMsgCatalog::CreateFromData(
                wxScopedCharBuffer::CreateNonOwned(m_bytes.data(), m_bytes.size()), domain);
        }
        wxArrayString GetAvailableTranslations(const wxString&) const override {
            wxArrayString languages;
            languages.push_back("de");
            return languages;
        }

    private:
        std::string m_bytes;
    };

    static void Put32(std::string& out, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    }

    // The catalogue file: a header, the tables of (length, offset) of the
    // originals and of the translations, then the texts, each ending in NUL.
    static std::string MoBytes(std::map<std::string, std::string> texts) {
        texts[""] = "Content-Type: text/plain; charset=UTF-8\n";  // sorted first
        const uint32_t count = static_cast<uint32_t>(texts.size());
        const uint32_t originals = 28;
        const uint32_t translations = originals + 8 * count;
        std::string out(translations + 8 * count, '\0');
        Put32(out, 0, 0x950412de);
        Put32(out, 8, count);
        Put32(out, 12, originals);
        Put32(out, 16, translations);
        Put32(out, 24, static_cast<uint32_t>(out.size()));  // no hash table
        uint32_t index = 0;
        for (const auto& text : texts) {
            for (const auto& [table, value] :
                 {std::pair(originals, &text.first), std::pair(translations, &text.second)}) {
                Put32(out, table + 8 * index, static_cast<uint32_t>(value->size()));
                Put32(out, table + 8 * index + 4, static_cast<uint32_t>(out.size()));
                out += *value;
                out += '\0';
            }
            ++index;
        }
        return out;
    }
};

}  // namespace pvtest
