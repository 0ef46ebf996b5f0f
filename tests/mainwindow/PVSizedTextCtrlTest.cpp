/*
 * Checks that a text field takes its minimum width from the value it is created with. The expected
 * width is measured again in the field's own font, so the tests hold for whatever font and theme
 * the display has. A second measure, taken from the toolkit's text extent alone, serves as a lower
 * bound. The remaining tests cover the field inside a sizer and the rule that a later value
 * changes the width only after FitToContent.
 */
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "GuiTestApp.h"
#include "PVSizedTextCtrl.h"

namespace {

// The width the rule gives for a value in the control's font, with the
// entry's padding and border.
int ExpectedWidth(wxTextCtrl& control, const wxString& value) {
    int width = 0;
    int height = 0;
    int descent = 0;
    int leading = 0;
    // The two blanks are measured together with the value, so an empty value still has a width.
    control.GetTextExtent(value + "  ", &width, &height, &descent, &leading);
    // The descent is added twice before the toolkit adds padding and border: a text 100 wide with
    // a descent of 4 asks for room for 108.
    return control.GetSizeFromTextSize(width + 2 * descent).GetWidth();
}

class SizedTextCtrlTest : public ::testing::Test {
protected:
    // The fields are created as children of this dialog, which owns them, so the tests never
    // delete a field themselves.
    void SetUp() override { dialog = new wxDialog(nullptr, wxID_ANY, "sized"); }
    void TearDown() override { dialog->Destroy(); }
    wxDialog* dialog = nullptr;
};

struct WidthCase {
    const char* name;
    const char* value;
    bool readonly;
};

class SizedTextCtrlWidthTest : public SizedTextCtrlTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(SizedTextCtrlWidthTest, MinimumWidthIsValuePlusTwoBlanksTwiceTheDescentAndThePadding) {
    const WidthCase& c = GetParam();
    auto* field = new CPVSizedTextCtrl(dialog, wxString::FromUTF8(c.value), c.readonly, 4711);
    EXPECT_EQ(ExpectedWidth(*field, wxString::FromUTF8(c.value)), field->GetMinSize().GetWidth());
    // Only the width is given a minimum; the height is left for the toolkit to choose.
    EXPECT_EQ(wxDefaultCoord, field->GetMinSize().GetHeight());
    EXPECT_EQ(field->GetMinSize().GetWidth(), field->GetSize().GetWidth());
    EXPECT_EQ(wxPoint(0, 0), field->GetPosition());
    EXPECT_EQ(4711, field->GetId());
    EXPECT_EQ("text", field->GetName());
    EXPECT_EQ(!c.readonly, field->IsEditable());
    EXPECT_EQ(wxString::FromUTF8(c.value), field->GetValue());
}

// The values are UTF-8 bytes, which is why the tests convert them with FromUTF8. The names become
// part of the test names and may hold only letters, digits and underscores.
const WidthCase kWidthCases[] = {
    {"Empty", "", false},
    {"Name", "J\xc3\xb6rg M\xc3\xbcller", false},
    {"LongLink", "https://www.localhost/folder/AbCdEf12?with=a-rather-long-query-text-that-goes-on", true},
};

// The toolkit's own answer to how wide an entry must be to show the value:
// the text plus the entry's padding and border.
TEST_P(SizedTextCtrlWidthTest, WholeValueFitsInsideTheEntrysPadding) {
    const WidthCase& c = GetParam();
    const wxString value = wxString::FromUTF8(c.value);
    auto* field = new CPVSizedTextCtrl(dialog, value, c.readonly);
    // Neither the blanks nor the descent are counted here, so the field may be wider than this but
    // not narrower.
    const int needed = field->GetSizeFromTextSize(field->GetTextExtent(value).GetWidth()).GetWidth();
    EXPECT_GE(field->GetMinSize().GetWidth(), needed);
    EXPECT_GE(field->GetSize().GetWidth(), needed);
}

INSTANTIATE_TEST_SUITE_P(Values, SizedTextCtrlWidthTest, ::testing::ValuesIn(kWidthCases),
                         [](const ::testing::TestParamInfo<WidthCase>& info) { return info.param.name; });

TEST_F(SizedTextCtrlTest, EmptyValueIsTwoBlanksWide) {
    auto* field = new CPVSizedTextCtrl(dialog, wxEmptyString, false);
    const int blanks = ExpectedWidth(*field, wxEmptyString);
    EXPECT_GT(blanks, 0);
    EXPECT_EQ(blanks, field->GetMinSize().GetWidth());
}

TEST_F(SizedTextCtrlTest, LongLinkMakesTheDialogAtLeastAsWide) {
    const wxString link = "https://www.localhost/file/AbCdEf12/" + wxString('x', 120);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* field = new CPVSizedTextCtrl(dialog, link, true);
    sizer->Add(field, 0, wxEXPAND | wxALL, 5);
    dialog->SetSizerAndFit(sizer);
    // The sizer puts a border of 5 on both sides of the field, which makes the 10.
    EXPECT_GE(dialog->GetClientSize().GetWidth(), ExpectedWidth(*field, link) + 10);
    EXPECT_GE(field->GetSize().GetWidth(), ExpectedWidth(*field, link));
}

TEST_F(SizedTextCtrlTest, ValueSetLaterLeavesTheMinimumWidth) {
    auto* field = new CPVSizedTextCtrl(dialog, "short", false);
    const int before = field->GetMinSize().GetWidth();
    // Both ways of setting a text are tried, as SetValue sends a change event and ChangeValue does
    // not; neither may touch the width.
    field->SetValue(wxString('W', 200));
    field->ChangeValue(wxString('W', 300));
    EXPECT_EQ(before, field->GetMinSize().GetWidth());
    // Asking again measures the new value.
    field->FitToContent();
    EXPECT_EQ(ExpectedWidth(*field, wxString('W', 300)), field->GetMinSize().GetWidth());
}

}  // namespace
