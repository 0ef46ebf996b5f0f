// The configuration file as the program's settings readers see it: any text of the file, and any text
// typed into a number field.
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/sstream.h>

#include "FuzzSupport.h"
#include "PVConnectionsSettings.h"
#include "PVInterfaceSettings.h"
#include "PVSettingsForms.h"
#include "PVSettingsReaders.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The file reader reports what it skips through the log; here that is only noise.
    wxLog::EnableLogging(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const wxString text = pvfuzz::Text(pvfuzz::Bytes(data, size));
    if (const std::optional<long> number = ParseWholeNumber(text, 0, 100000)) {
        pvfuzz::Require(*number >= 0 && *number <= 100000, "a field's number lies in its range");
    }
    long decimal = 0;
    (void)ParseDecimalSetting(text, decimal);

    wxStringInputStream stream(text);
    const wxFileConfig config(stream);
    const PVRateLimits limits = ReadRateLimitSettings(config);
    const PVSpeedDialPercents percents = ReadSpeedDialPercents(config);
    (void)ApplySpeedDial(limits.upload, percents.upload);
    (void)ApplySpeedDial(limits.download, percents.download);
    (void)ReadTransferSlotSettings(config);
    (void)ReadAutoResumeSettingValues(config);
    (void)PVConnectionsSettings::Load(config);
    (void)PVInterfaceSettings::Load(config);
    for (const char* key : {"UserName", "ProxyHost", "DownloadFolder"}) {
        (void)ReadText(config, key);
        (void)ReadFlag(config, key, "No");
        (void)ReadLong(config, key, 0);
    }
    return 0;
}
