#pragma once

// Reading the user's settings with a fallback: a key that is missing, or a
// program without settings (the console program, a test), reads as the
// fallback the caller gives. Code that follows settings is handed a reader
// rather than reaching for the program's configuration itself.

#include <wx/string.h>

class wxConfigBase;

class PVSettingReader {
public:
    virtual ~PVSettingReader() = default;

    // The text stored at key.
    wxString Text(const wxString& key, const wxString& fallback = wxString()) const;
    // A whole number; a stored text that is not one reads as the fallback.
    long Long(const wxString& key, long fallback) const;
    // A "Yes"/"No" setting: true only for "Yes".
    bool Flag(const wxString& key, bool fallback) const;

protected:
    // The configuration read at this moment; null reads every key as its fallback.
    virtual const wxConfigBase* Config() const = 0;
};

// Reads one configuration, which outlives the reader (null: none).
class PVConfigReader final : public PVSettingReader {
public:
    explicit PVConfigReader(const wxConfigBase* config) : m_config(config) {}

protected:
    const wxConfigBase* Config() const override { return m_config; }

private:
    const wxConfigBase* m_config;
};

// Reads the program's configuration as it is at each read, so that one that
// is opened or replaced later is read too.
const PVSettingReader& ProgramSettings();
