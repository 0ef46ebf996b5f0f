// A given data folder keeps the accounts' files, folders, contacts and links
// from one start of the service to the next; a reset or a fresh folder starts
// empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "HttpFetch.h"
#include "LocalService.h"
#include "LocalServiceTest.h"
#include "TempDir.h"

namespace {

constexpr const char* kEmail = "keeper@parcelvia.localhost";
constexpr const char* kPassword = "kept pa55";

// One start of the service on the test's data folder, logged in.
class ServiceRun {
public:
    ServiceRun(pvtest::TempDir& temp, bool reset) {
        pvlocal::ServiceOptions options;
        options.tls_dir = temp.File("tls");
        options.data_dir = temp.File("data");
        options.reset_data = reset;
        m_service = std::make_unique<pvlocal::LocalService>(options);
        m_service->AddAccount(kEmail, kPassword);
        m_service->Start();
        m_fetch.ca_file = m_service->CaFile();
        m_session = pvtest::LoginSessionKey(*m_service, kEmail, kPassword);
    }

    // The reply of a REST method of the account ("&name=value..." as `query`).
    std::string Call(const std::string& method, const std::string& query = "") {
        return pvtest::Fetch(
                   m_service->Endpoint() + "?method=" + method + "&session_key=" + m_session + query, m_fetch)
            .body;
    }
    pvtest::FetchResult Fetch(const std::string& url, const pvtest::FetchOptions& extra = {}) {
        pvtest::FetchOptions options = extra;
        options.ca_file = m_fetch.ca_file;
        return pvtest::Fetch(url, options);
    }
    // The link path of a download address, to ask the next start for it.
    static std::string LinkPath(const std::string& url) { return url.substr(url.find("/dl/")); }
    std::string FileServer() const { return m_service->HostUrl("fs2"); }
    bool LoggedIn() const { return !m_session.empty(); }

private:
    std::unique_ptr<pvlocal::LocalService> m_service;
    pvtest::FetchOptions m_fetch;
    std::string m_session;
};

TEST(ServiceDataFolder, KeepsFilesFoldersContactsAndLinksAcrossRestarts) {
    pvtest::TempDir temp;
    const std::string bytes = "kept bytes\n\twith a tab";
    std::string folder_id;
    std::string file_id;
    std::string link_path;
    {
        ServiceRun first(temp, false);
        ASSERT_TRUE(first.LoggedIn());
        folder_id = pvtest::AttributeValue(first.Call("folders.create", "&name=Kept%09Folder&shared=1"),
                                           "folder", "id");
        ASSERT_FALSE(folder_id.empty());
        first.Call("addressbook.add", "&email=friend%40example.org&name=A%20Friend");
        const std::string upload_url = pvtest::AttributeValue(first.Call("upload.getInfo"), "upload", "url");
        pvtest::FetchOptions put;
        put.method = "PUT";
        put.body = bytes;
        const std::string reply =
            first.Fetch(upload_url + "&userfile=kept.txt&folder_id=" + folder_id, put).body;
        ASSERT_NE(reply.find("file_id="), std::string::npos) << reply;
        file_id = reply.substr(reply.find("file_id=") + 8, 8);
        link_path = ServiceRun::LinkPath(
            pvtest::AttributeValue(first.Call("download.getInfo", "&file_id=" + file_id), "download", "url"));
    }

    ServiceRun second(temp, false);
    ASSERT_TRUE(second.LoggedIn());
    const std::string root = second.Call("folders.getContents", "&folder_id=0");
    EXPECT_EQ(pvtest::AttributeValue(root, "folder", "id"), folder_id) << root;
    // The tab comes back as the reply escapes it.
    EXPECT_EQ(pvtest::AttributeValue(root, "folder", "name"), "Kept&#9;Folder") << root;
    EXPECT_EQ(pvtest::AttributeValue(root, "folder", "shared"), "1") << root;
    const std::string inside = second.Call("folders.getContents", "&folder_id=" + folder_id);
    EXPECT_EQ(pvtest::AttributeValue(inside, "file", "id"), file_id) << inside;
    const std::string contacts = second.Call("addressbook.list");
    EXPECT_EQ(pvtest::AttributeValue(contacts, "contact", "email"), "friend@example.org") << contacts;
    const pvtest::FetchResult served = second.Fetch(second.FileServer() + link_path);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, bytes);
    // A new folder does not take a kept folder's id.
    EXPECT_NE(pvtest::AttributeValue(second.Call("folders.create", "&name=Next"), "folder", "id"), folder_id);
}

TEST(ServiceDataFolder, ARemovedFileStaysRemovedAndAResetStartsEmpty) {
    pvtest::TempDir temp;
    std::string kept_id;
    {
        ServiceRun first(temp, false);
        pvtest::FetchOptions put;
        put.method = "PUT";
        for (const char* name : {"gone.txt", "kept.txt"}) {
            put.body = name;
            const std::string url = pvtest::AttributeValue(first.Call("upload.getInfo"), "upload", "url");
            const std::string reply = first.Fetch(url + "&userfile=" + name, put).body;
            kept_id = reply.substr(reply.find("file_id=") + 8, 8);
            if (std::string(name) == "gone.txt") {
                first.Call("files.delete", "&file_id=" + kept_id);
            }
        }
        first.Call("folders.create", "&name=Folder");
        first.Call("addressbook.add", "&email=friend%40example.org");
    }
    {
        ServiceRun second(temp, false);
        const std::string root = second.Call("folders.getContents", "&folder_id=0");
        EXPECT_EQ(root.find("gone.txt"), std::string::npos) << root;
        EXPECT_EQ(pvtest::AttributeValue(root, "file", "id"), kept_id) << root;
    }
    ServiceRun reset(temp, true);
    const std::string root = reset.Call("folders.getContents", "&folder_id=0");
    EXPECT_EQ(root.find("<folder "), std::string::npos) << root;
    EXPECT_EQ(root.find("<file "), std::string::npos) << root;
    EXPECT_EQ(reset.Call("addressbook.list").find("<contact"), std::string::npos);
}

}  // namespace
