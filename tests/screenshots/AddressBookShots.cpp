// The address book in both modes, the contact dialog and the send-links
// dialog, filled from a local service of their own.

#include <wx/config.h>

#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "ContentStore.h"
#include "LocalService.h"
#include "PVAddressBookDialog.h"
#include "PVContactDialog.h"
#include "PVSendLinksDialog.h"
#include "PVSendLinksModel.h"
#include "PVTrovel.h"
#include "PVeMailListCtrl.h"
#include "Screenshots.h"
#include "ShotLogin.h"

namespace {

// Runs a local service holding one account and four contacts, logs the program in to it, and
// pictures the address book, contact and send-links dialogs on top. The service object lives for
// the whole group, so the login holds until the last picture and is undone when the function
// returns. Every dialog uses the program's one address book host and is destroyed before the next
// is made.
const char* const kAccount = "tester@parcelvia.localhost";
const char* const kPassword = "screenshot password";

// A service with a small address book, and the program logged in to it.
class ShotService {
public:
    ShotService() {
        pvlocal::ServiceOptions options;
        options.tls_dir = m_folder.File("tls");
        m_service = std::make_unique<pvlocal::LocalService>(options);
        m_service->AddAccount(kAccount, kPassword);
        m_service->WithModel([](pvlocal::ServiceModel& model) {
            // Filled before Start, so that the first request already finds the contacts. The
            // entries are out of alphabetical order and one has an empty third field.
            model.Content().Contacts(pvlocal::OwnerKey(kAccount)) = {
                {"bert.brown@example.localhost", "Bert Brown", "Design team", 0},
                {"anna@example.localhost", "Anna Andersson", "Project lead", 0},
                {"joerg@example.localhost", "J\xc3\xb6rg M\xc3\xbcller", "", 0},
                {"carla@example.localhost", "Carla Costa", "Photos of the trip", 0},
            };
        });
        m_service->Start();
        // After a failed login the constructor still finishes, without a password set, and the
        // group goes on to its pictures.
        if (pvshots::LogInForShots(*m_service, kAccount, kPassword)) {
            wxGetApp().SetLoginPassword(kPassword);
        }
    }
    // The body runs before the members are destroyed, so the service is still there to log out
    // from.
    ~ShotService() { pvshots::LogOutAfterShots(*m_service); }
    ShotService(const ShotService&) = delete;
    ShotService& operator=(const ShotService&) = delete;

private:
    // Declared before the service and so destroyed after it: the service's TLS directory lies
    // inside this folder.
    TempFolder m_folder;
    std::unique_ptr<pvlocal::LocalService> m_service;
};

}  // namespace

PV_SCREENSHOTS(AddressBook) {
    const ShotService service;
    PVAddressBookHost& host = wxGetApp().GetAddressBookHost();

    auto* manage = new CPVAddressBookDialog(nullptr, wxEmptyString, false, host);
    shooter.Capture(manage, "addressbook-manage");
    manage->Destroy();

    auto* select = new CPVAddressBookDialog(
        nullptr, "someone@else.localhost,carla@example.localhost,anna@example.localhost", true, host);
    shooter.Capture(select, "addressbook-select");
    select->Destroy();

    auto* contact =
        new CPVContactDialog(nullptr, "anna@example.localhost", "Anna Andersson", "Project lead", host);
    contact->Show();
    contact->Raise();
    contact->SetFocus();
    shooter.Capture(contact, "contact-dialog");
    contact->Destroy();

    auto* fresh = new CPVContactDialog(nullptr, wxEmptyString, wxEmptyString, wxEmptyString, host);
    shooter.Capture(fresh, "contact-dialog-new");
    fresh->Destroy();

    wxConfigBase* config = wxConfigBase::Get();
    wxArrayString saved;
    saved.Add("Here are the photos from Saturday.\nHave fun!");
    saved.Add(
        "The report for the meeting on Monday, with the figures of the third quarter and the notes "
        "we took.");
    saved.Add("Thanks!");
    // Stored before the dialog is built, so that it can find them: one text of two lines, one long
    // and one short.
    StoreSavedMessages(*config, saved);
    auto* send = new CPVSendLinksDialog(nullptr, 2, 1, host);
    send->Show();
    send->SetFocus();
    shooter.Capture(send, "send-links");
    send->Destroy();
}
