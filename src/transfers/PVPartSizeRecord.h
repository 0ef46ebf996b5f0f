#pragma once

// The size a download's part files were made for, kept in a small file
// beside part 0 ("<name>.<id>.size", beside "<name>.<id>.part0"): parts made
// for another size of the file (it changed on the service between two runs)
// are never resumed into a file of two versions. The part files keep their
// names; the record goes with them at a delete, a join and a clear.

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

// The record's path for the download's target and id.
wxString PartSizeRecordPath(const wxString& target, const wxString& id);

// Reads a record's text: decimal digits, optionally one line end after them.
// False for anything else (an empty, cut or foreign file).
bool ParsePartSizeRecord(const std::string& text, uint64_t& size);

// The size the record at `path` names; none when there is no record or it
// cannot be read as one.
std::optional<uint64_t> ReadPartSizeRecord(const wxString& path);
// Whether a file (of any kind) is at `path`.
bool PartSizeRecordExists(const wxString& path);
// Writes the record; false when it cannot be written.
bool WritePartSizeRecord(const wxString& path, uint64_t size);
void RemovePartSizeRecord(const wxString& path);
