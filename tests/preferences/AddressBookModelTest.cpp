/*
 * Checks the address book's free functions on plain values, without opening a window or calling a
 * service. The sorting tests run CompareContacts over small contact lists and NextSortOrder over
 * column clicks. The selection tests split a comma-separated text, bring it up to date with the
 * checks of the rows and join it again, so the expected results can stay plain strings. The last
 * test feeds IsAcceptableEmail with texts that do and don't hold separators.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PVAddressBookModel.h"
#include "libparcelviaapi.h"

namespace {

using libpvapi::ContactInfo;

ContactInfo Contact(const char* name, const char* email, const char* description) {
    ContactInfo contact;
    contact.name = name;
    contact.email = email;
    contact.description = description;
    return contact;
}

// The names of the contacts in the order a sort with `order` gives.
std::string SortedNames(std::vector<ContactInfo> contacts, int order) {
    // Only a result below zero means "comes before", so two equal contacts never precede each
    // other, which the sort requires. Being stable, it leaves equal contacts in input order and
    // the result stays predictable.
    std::stable_sort(contacts.begin(), contacts.end(), [order](const ContactInfo& a, const ContactInfo& b) {
        return CompareContacts(a, b, order) < 0;
    });
    std::string names;
    for (const ContactInfo& contact : contacts) {
        // An empty name is written as "-" so that its place shows, as in "amy zed -". It also
        // keeps `names` non-empty after the first contact, which the choice of the blank depends
        // on.
        names += (names.empty() ? "" : " ") + (contact.name.empty() ? std::string("-") : contact.name);
    }
    return names;
}

struct SortCase {
    const char* name;
    std::vector<ContactInfo> contacts;
    int order;
    const char* expected;
};

class ContactSortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(ContactSortTest, OrdersTheRows) {
    EXPECT_EQ(GetParam().expected, SortedNames(GetParam().contacts, GetParam().order));
}

const std::vector<ContactInfo> kBook = {
    Contact("carl", "c@x.yy", "beta"),
    Contact("Anna", "a@x.yy", ""),
    Contact("bert", "B@x.yy", "Alpha"),
};
// Equal addresses and equal descriptions, told apart by the name.
const std::vector<ContactInfo> kTies = {
    Contact("ann", "same@x.yy", "same"),
    Contact("Cid", "SAME@x.yy", "Same"),
    Contact("bob", "same@x.yy", "same"),
};
const std::vector<ContactInfo> kEmptyKeys = {
    Contact("", "e@x.yy", ""),
    Contact("zed", "", "d"),
    Contact("amy", "a@x.yy", "a"),
};

// The lists are copied into the cases during static initialization, so they must be defined above
// this table. Ties on address or description fall back to the name in the opposite direction: with
// three equal addresses, ascending gives "Cid bob ann" and descending "ann bob Cid".
const SortCase kSortCases[] = {
    {"NameAscendingIgnoresCase", kBook, kSortNameAscending, "Anna bert carl"},
    {"NameDescending", kBook, kSortNameDescending, "carl bert Anna"},
    {"EmailAscending", kBook, kSortEmailAscending, "Anna bert carl"},
    {"EmailDescending", kBook, kSortEmailDescending, "carl bert Anna"},
    {"EmptyDescriptionLastAscending", kBook, kSortDescriptionAscending, "bert carl Anna"},
    {"EmptyDescriptionLastDescending", kBook, kSortDescriptionDescending, "carl bert Anna"},
    {"EmailTieNamesDescending", kTies, kSortEmailAscending, "Cid bob ann"},
    {"EmailDescendingTieNamesAscending", kTies, kSortEmailDescending, "ann bob Cid"},
    {"DescriptionTieNamesDescending", kTies, kSortDescriptionAscending, "Cid bob ann"},
    {"DescriptionDescendingTieNamesAscending", kTies, kSortDescriptionDescending, "ann bob Cid"},
    {"EmptyNameLastAscending", kEmptyKeys, kSortNameAscending, "amy zed -"},
    {"EmptyNameLastDescending", kEmptyKeys, kSortNameDescending, "zed amy -"},
    {"EmptyEmailLastAscending", kEmptyKeys, kSortEmailAscending, "amy - zed"},
    {"EmptyEmailLastDescending", kEmptyKeys, kSortEmailDescending, "- amy zed"},
    {"EmptyDescriptionLastBothKinds", kEmptyKeys, kSortDescriptionDescending, "zed amy -"},
};

// The case's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Orders, ContactSortTest, ::testing::ValuesIn(kSortCases),
                         [](const ::testing::TestParamInfo<SortCase>& info) { return info.param.name; });

TEST(ContactSortTest, Utf8NamesCompareWithoutCase) {
    const ContactInfo upper = Contact("\xc3\x96ZIL", "o@x.yy", "");
    const ContactInfo lower = Contact("\xc3\x96zil", "p@x.yy", "");
    // The two bytes are one UTF-8 letter outside ASCII, and it has to sort after "Z".
    EXPECT_GT(CompareContacts(Contact("\xc3\x96", "", ""), Contact("Z", "", ""), kSortNameAscending), 0);
    EXPECT_EQ(0, CompareContacts(upper, lower, kSortNameAscending));
    // The tie on the name is not broken: only e-mail and description ties are.
    EXPECT_EQ(0, CompareContacts(upper, lower, kSortNameDescending));
}

struct ClickCase {
    int order;
    int column;
    int expected;
};

TEST(ContactSortTest, ColumnClicksSortAscendingThenDescending) {
    // Clicking the sorted column flips its direction, while another column starts ascending
    // whatever the direction was before. Column 3 doesn't exist and gives -1.
    const ClickCase cases[] = {
        {kSortNameAscending, 0, kSortNameDescending},  // a new list is already by name ascending
        {kSortNameDescending, 0, kSortNameAscending},
        {kSortNameAscending, 1, kSortEmailAscending},
        {kSortEmailAscending, 1, kSortEmailDescending},
        {kSortEmailDescending, 1, kSortEmailAscending},
        {kSortEmailAscending, 2, kSortDescriptionAscending},
        {kSortDescriptionAscending, 2, kSortDescriptionDescending},
        {kSortDescriptionDescending, 0, kSortNameAscending},
        {kSortNameAscending, 3, -1},
    };
    for (const ClickCase& c : cases) {
        EXPECT_EQ(c.expected, NextSortOrder(c.order, c.column)) << c.order << " / column " << c.column;
    }
}

// --- the selection text of a checkable list ---

std::string Joined(const wxArrayString& addresses) {
    // The std::string copies the bytes before the temporary UTF-8 buffer is gone at the end of the
    // statement.
    return std::string(JoinAddresses(addresses).utf8_str());
}

TEST(ContactSelectionTest, SplitKeepsPiecesAsTheyStandAndDropsEmptyOnes) {
    EXPECT_EQ("a@x.yy,B@x.yy", Joined(SplitAddressList("a@x.yy,,B@x.yy")));
    EXPECT_EQ(" a@x.yy", Joined(SplitAddressList(",, a@x.yy,")));
    EXPECT_TRUE(SplitAddressList("").empty());
    EXPECT_TRUE(SplitAddressList(",,,").empty());
}

struct SelectionCase {
    const char* name;
    const char* preselected;
    std::vector<PVContactCheck> rows;
    const char* expected;
};

class ContactSelectionTableTest : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(ContactSelectionTableTest, BringsTheSelectionUpToDate) {
    wxArrayString selected = SplitAddressList(GetParam().preselected);
    UpdateSelectedAddresses(selected, GetParam().rows);
    EXPECT_EQ(GetParam().expected, Joined(selected));
}

// In "UncheckOneCheckAnother" the text starts as a, c, b. Unchecking a removes it, c and b keep
// their old order although the rows list b first, and d, newly checked, is appended: c, b, d.
const SelectionCase kSelectionCases[] = {
    {"UnchangedChecks", "a@x.yy,,zz@out.side", {{"A@X.yy", true}, {"b@x.yy", false}}, "a@x.yy,zz@out.side"},
    {"AddressOfNoRowStays", "zz@out.side", {{"a@x.yy", false}}, "zz@out.side"},
    {"UncheckOneCheckAnother",
     "a@x.yy,c@x.yy,b@x.yy",
     {{"a@x.yy", false}, {"b@x.yy", true}, {"c@x.yy", true}, {"d@x.yy", true}},
     "c@x.yy,b@x.yy,d@x.yy"},
    {"CaseDifferenceCountsAsSelected", "ANNA@X.YY", {{"anna@x.yy", true}}, "ANNA@X.YY"},
    {"UncheckedByOtherCase", "ANNA@X.YY", {{"anna@x.yy", false}}, ""},
    {"NewlyCheckedInRowOrder", "", {{"b@x.yy", true}, {"a@x.yy", true}}, "b@x.yy,a@x.yy"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ContactSelectionTableTest, ::testing::ValuesIn(kSelectionCases),
                         [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

// --- the contact dialog's address check ---

struct EmailCase {
    const char* text;
    bool accepted;
};

TEST(ContactEmailTest, AcceptsAnAtAndADotAnywhereButNoSeparators) {
    // One "@" and one dot in any position are enough, so even ".@" passes. A comma, blank, tab,
    // line feed or control character refuses the text wherever it stands.
    const EmailCase cases[] = {
        {"a@x.yy", true},      {".@", true},
        {"@.", true},          {"j\xc3\xb6rg@m\xc3\xbcller.de", true},
        {"", false},           {"x@y", false},
        {"x.y", false},        {"a,b@x.yy", false},
        {"a b@x.yy", false},   {" a@x.yy", false},
        {"a@x.yy\t", false},   {"a@x.yy\n", false},
        {"a\x01@x.yy", false},
    };
    for (const EmailCase& c : cases) {
        // The quotes make an empty text or an outer blank visible in a failure message.
        EXPECT_EQ(c.accepted, IsAcceptableEmail(wxString::FromUTF8(c.text))) << "\"" << c.text << "\"";
    }
}

}  // namespace
