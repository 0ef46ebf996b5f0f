#pragma once

#include <wx/string.h>

#include <array>
#include <cstddef>

#include "PVUtf8Text.h"

constexpr int kListColumns = 8;

// What a row says, column by column, refreshed at most once a second per
// transfer. Kept in UTF-8, the eight texts in one block, and made wide for
// the view as it asks for a column.
class PVRowTexts {
public:
    wxString operator[](size_t column) const { return m_texts.Wide(column); }
    void Assign(const std::array<const wxString*, kListColumns>& texts) { m_texts.Assign(texts); }

private:
    PVUtf8Texts<kListColumns> m_texts;
};
