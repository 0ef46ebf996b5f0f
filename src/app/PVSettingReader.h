#pragma once

// Reading the user's settings with a fallback: a key that is missing, or a
// program without settings (the console program, a test), reads as the
// fallback the caller gives. Code that follows settings is handed a reader
// rather than reaching for the program's configuration itself; the windows
// are handed a PVSettings, which writes as well.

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

// The settings a window reads and writes. Without a store every read gives
// its fallback and every write is dropped.
class PVSettings : public PVSettingReader {
public:
    // The store used at this moment (null: none), for the readers and
    // writers of whole groups that take a configuration.
    virtual wxConfigBase* Store() const = 0;

    // False when there is no store or it refused the value.
    bool Write(const wxString& key, const wxString& value) const;
    bool Write(const wxString& key, const char* value) const { return Write(key, wxString(value)); }
    bool Write(const wxString& key, long value) const;
    bool Has(const wxString& key) const;
    void DeleteGroup(const wxString& group) const;
    void Flush() const;

protected:
    const wxConfigBase* Config() const final { return Store(); }
};

// Reads and writes one configuration, which outlives the object (null: none).
class PVConfigSettings final : public PVSettings {
public:
    explicit PVConfigSettings(wxConfigBase* config) : m_config(config) {}

    wxConfigBase* Store() const override { return m_config; }

private:
    wxConfigBase* m_config;
};

// The program's configuration as it is at each use, so that one that is
// opened or replaced later is used too.
const PVSettings& ProgramSettings();
