#pragma once

// The configuration keys that the preference pages read and write: one table
// with each key's form and default, shared by the pages' settings classes and
// their tests.

#include <wx/string.h>

#include <cstddef>

enum class PVKeyForm {
    Flag,      // "Yes" or "No", compared case-sensitively
    Long,      // decimal number through the store's long-integer form
    Text,      // written as typed (the store never expands "$")
    Colour,    // "rgb(r, g, b)"
    Font,      // the toolkit's native font description, empty for the default font
    Password,  // the protected form only
    Status,    // written from the shell-integration status, no default
};

// Where a default comes from when it is not a fixed text.
enum class PVDefaultFrom {
    Fixed,            // `defaultValue` as it stands
    DocumentsFolder,  // the user's documents folder and a trailing separator
    ProgramFolder,    // the program's folder followed by `defaultValue`
};

struct PVPreferenceKey {
    const char* name;
    PVKeyForm form;
    const char* defaultValue;
    PVDefaultFrom from;
    const char* page;  // the page that writes it
};

// Every key that OK writes, page by page in the order of the dialog's pages.
const PVPreferenceKey* PreferenceKeysBegin();
const PVPreferenceKey* PreferenceKeysEnd();
// The entry of a key; null for a key of no page.
const PVPreferenceKey* FindPreferenceKey(const wxString& name);

// A key's default as its readers see it.
wxString PreferenceDefault(const PVPreferenceKey& key, const wxString& documentsFolder,
                           const wxString& programFolder);
wxString PreferenceDefault(const char* name, const wxString& documentsFolder = wxString(),
                           const wxString& programFolder = wxString());
