#include "PVSettingReader.h"

#include <wx/confbase.h>

namespace {

class CurrentConfigReader final : public PVSettingReader {
protected:
    const wxConfigBase* Config() const override { return wxConfigBase::Get(false); }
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
    return Text(key, fallback ? "Yes" : "No") == "Yes";
}

const PVSettingReader& ProgramSettings() {
    static const CurrentConfigReader reader;
    return reader;
}
