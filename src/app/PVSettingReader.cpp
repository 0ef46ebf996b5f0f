/*
 * Reads and writes settings through whatever configuration the Config or Store override returns at
 * the time of the call. Each method asks for it anew and tests it for null, so a program without
 * one gets fallbacks and dropped writes.
 */
#include "PVSettingReader.h"

#include <wx/confbase.h>

namespace {

class CurrentConfigSettings final : public PVSettings {
public:
    // The false keeps wxWidgets from creating a configuration just because one was asked for.
    wxConfigBase* Store() const override { return wxConfigBase::Get(false); }
};

}  // namespace

wxString PVSettingReader::Text(const wxString& key, const wxString& fallback) const {
    const wxConfigBase* config = Config();
    return config != nullptr ? config->Read(key, fallback) : fallback;
}

long PVSettingReader::Long(const wxString& key, long fallback) const {
    const wxConfigBase* config = Config();
    return config != nullptr ? config->ReadLong(key, fallback) : fallback;
}

bool PVSettingReader::Flag(const wxString& key, bool fallback) const {
    // The comparison is exact: a stored "yes" or "1" reads as false even when the fallback is
    // true.
    return Text(key, fallback ? "Yes" : "No") == "Yes";
}

bool PVSettings::Write(const wxString& key, const wxString& value) const {
    wxConfigBase* config = Store();
    return config != nullptr && config->Write(key, value);
}

bool PVSettings::Write(const wxString& key, long value) const {
    wxConfigBase* config = Store();
    return config != nullptr && config->Write(key, value);
}

bool PVSettings::Has(const wxString& key) const {
    const wxConfigBase* config = Store();
    return config != nullptr && config->HasEntry(key);
}

void PVSettings::DeleteGroup(const wxString& group) const {
    if (wxConfigBase* config = Store()) {
        config->DeleteGroup(group);
    }
}

void PVSettings::Flush() const {
    if (wxConfigBase* config = Store()) {
        config->Flush();
    }
}

const PVSettings& ProgramSettings() {
    // Made at the first call and shared; it holds no configuration pointer that could go stale.
    static const CurrentConfigSettings settings;
    return settings;
}
