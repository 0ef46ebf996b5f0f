// The properties dialog in its main forms and the time-limit dialog, over
// items made here (no service is asked: the destination is the root folder
// and nobody is logged in).

#include <chrono>
#include <ctime>
#include <memory>

#include "PVFileBrowserItem.h"
#include "PVFileProperties.h"
#include "PVTimeLimitDialog.h"
#include "PVTrovel.h"
#include "Screenshots.h"
#include "libparcelviaapi.h"

namespace {

using Items = CPVFileProperties::ItemList;

// Only the summary pause is changed, and the other hooks keep the values they are constructed
// with.
PVFilePropertiesHooks NoPause() {
    PVFilePropertiesHooks hooks;
    hooks.summarypause = std::chrono::milliseconds(0);
    return hooks;
}

// The download link is built from the same id as the item. The fill time is the moment of the run,
// so the item counts as freshly read.
std::unique_ptr<PVFileBrowserItem> File(const char* name, const char* id, int64_t size) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFileID(id);
    item->SetSize(size);
    item->SetFillTime(static_cast<int64_t>(std::time(nullptr)));
    item->SetDirectDownloadURL(wxString("https://www.parcelvia.com/get/") + id);
    return item;
}

// The parent is the root folder "0" for both kinds, but only a shared folder gets a public link.
std::unique_ptr<PVFileBrowserItem> Folder(const char* name, const char* id, bool shared) {
    auto item = std::make_unique<PVFileBrowserItemRemote>(name);
    item->SetFolderID(id);
    item->SetShared(shared);
    item->SetParentFolderID("0");
    if (shared) {
        item->SetPublicURL(wxString("https://www.parcelvia.com/folder/") + id);
    }
    return item;
}

// The flags separate the forms: `upload` marks items still to be sent, and `isfile` is false for
// the local folder below. A failed capture is reported by the shooter on stderr and does not stop
// the group.
void Shoot(pvshots::Shooter& shooter, Items& items, bool upload, bool isfile, const char* name) {
    auto* dialog =
        new CPVFileProperties(items, true, upload, isfile, false, wxGetApp().GetBrowserHost(), NoPause());
    shooter.Capture(dialog, name);
    // A dialog is a top-level window, so Destroy() queues its deletion until its pending events
    // are done, where a plain delete would not wait.
    dialog->Destroy();
}

}  // namespace

PV_SCREENSHOTS(Properties) {
    {
        Items items;
        auto file = File("Quarterly report 2026.pdf", "k3Jd8sPq", 4'718'592);
        file->SetDescription("Figures for the board meeting");
        file->SetPassword("secret");
        file->SetDownloads(7);
        file->SetDownloadLimit(10);
        // Three days and four hours: 259200 + 14400 = 273600 seconds.
        file->SetTimeLimit(3 * 86400 + 4 * 3600);
        file->SetLimitAction(3);
        file->SetLimitActionFolder("0");
        items.push_back(std::move(file));
        Shoot(shooter, items, false, true, "properties-file-limits");
    }
    {
        Items items;
        items.push_back(File("holiday-01.jpg", "aB3dE5fG", 2'400'000));
        items.push_back(File("holiday-02.jpg", "hJ7kL9mN", 2'650'000));
        items.push_back(Folder("Videos", "71234", false));
        Shoot(shooter, items, false, true, "properties-several-items");
    }
    {
        // The account is application-wide state, so the membership is set before the dialog is
        // built and put back to an empty AuthInfo after the picture. Otherwise the later dialogs
        // would be drawn for a business account too.
        libpvapi::AuthInfo business;
        business.membership_type = "business";
        wxGetApp().GetServices().account.SetAuthInfo(business);
        Items items;
        auto folder = Folder("Project Atlas", "71235", true);
        folder->SetPassword("atlas");
        items.push_back(std::move(folder));
        Shoot(shooter, items, false, true, "properties-shared-folder");
        wxGetApp().GetServices().account.SetAuthInfo(libpvapi::AuthInfo());
    }
    {
        Items items;
        // A plain base-class item made from a local path, with no id or link, stands for something
        // not yet uploaded.
        items.push_back(std::make_unique<PVFileBrowserItem>("/home/anna/Pictures/Trip to Lisbon"));
        Shoot(shooter, items, true, false, "properties-upload-folder");
    }
    {
        Items items;
        Shoot(shooter, items, false, true, "properties-no-items");
    }
    // 90061 is 86400 + 3600 + 60 + 1: one day, one hour, one minute and one second, so no unit is
    // zero.
    auto* limit = new CPVTimeLimitDialog(nullptr, 90061, wxGetApp().GetBrowserHost());
    shooter.Capture(limit, "time-limit-dialog");
    limit->Destroy();
}
