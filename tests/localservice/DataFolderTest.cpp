// A given data folder keeps the accounts' files, folders, contacts and links
// from one start of the service to the next; a reset or a fresh folder starts
// empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "HttpFetch.h"
#include "LocalService.h"
#include "LocalServiceTest.h"
#include "PatternBytes.h"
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
    std::string Site() const { return m_service->HostUrl("www"); }
    int64_t Now() {
        return m_service->WithModel([](pvlocal::ServiceModel& model) { return model.Now(); });
    }
    // A PUT of `bytes` to an upload address; with `first` and `total` a piece
    // ("Content-Range: bytes FIRST-LAST/TOTAL") of an upload in pieces.
    pvtest::FetchResult Put(const std::string& url, const std::string& bytes, size_t first = 0,
                            size_t total = 0) {
        pvtest::FetchOptions put;
        put.method = "PUT";
        put.body = bytes;
        if (total != 0) {
            put.headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" +
                                  std::to_string(first + bytes.size() - 1) + "/" + std::to_string(total));
        }
        return Fetch(url + (total != 0 ? "&chunked=1" : ""), put);
    }
    // The whole bytes of a stored file, through a download address.
    std::string Download(const std::string& file_id) {
        const std::string url =
            pvtest::AttributeValue(Call("download.getInfo", "&file_id=" + file_id), "download", "url");
        return url.find("/dl/") == std::string::npos ? "<no such file>"
                                                     : Fetch(FileServer() + LinkPath(url)).body;
    }
    bool LoggedIn() const { return !m_session.empty(); }
    // Uploads the bytes as a file of the account; its id.
    std::string Upload(const std::string& name, const std::string& bytes) {
        const std::string url = pvtest::AttributeValue(Call("upload.getInfo"), "upload", "url");
        pvtest::FetchOptions put;
        put.method = "PUT";
        put.body = bytes;
        const std::string reply = Fetch(url + "&userfile=" + name, put).body;
        const size_t at = reply.find("file_id=");
        return at == std::string::npos ? std::string() : reply.substr(at + 8, 8);
    }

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

// The service keeps its uploads across restarts: an unfinished one goes on
// from the bytes it received, a finished one's address answers with the full
// count and the final reply again (never a second file), and an address not
// used yet still takes its upload. A whole file sent in one request large
// enough to be read into a body file of its own stays too.
TEST(ServiceDataFolder, KeepsUploadsAcrossRestarts) {
    pvtest::TempDir temp;
    const std::string cut = pvtest::PatternBytes(3 * 1048576 + 11, 7);
    const std::string done = "finished before the restart\n";
    const std::string big = pvtest::PatternBytes(8 * 1048576 + 1, 9);
    std::string cut_url;
    std::string done_url;
    std::string unused_url;
    std::string done_id;
    std::string big_id;
    {
        ServiceRun first(temp, false);
        ASSERT_TRUE(first.LoggedIn());
        const auto address = [&first](const char* name) {
            return pvtest::AttributeValue(first.Call("upload.getInfo"), "upload", "url") +
                   "&userfile=" + name;
        };
        cut_url = address("cut.bin");
        const pvtest::FetchResult piece = first.Put(cut_url, cut.substr(0, 1048576), 0, cut.size());
        ASSERT_EQ(piece.body, "1048576\n");
        done_url = address("done.txt");
        const std::string reply = first.Put(done_url, done).body;
        ASSERT_EQ(reply.rfind("file_id=", 0), 0u) << reply;
        done_id = reply.substr(8, 8);
        unused_url = address("unused.bin");
        const std::string whole = first.Put(address("big.bin"), big).body;
        ASSERT_EQ(whole.rfind("file_id=", 0), 0u) << whole;
        big_id = whole.substr(8, 8);
    }

    // Each start listens on a port of its own: the addresses go to this one.
    ServiceRun second(temp, false);
    ASSERT_TRUE(second.LoggedIn());
    for (std::string* url : {&cut_url, &done_url, &unused_url}) {
        *url = second.FileServer() + url->substr(url->find("/upload?"));
    }
    EXPECT_EQ(second.Fetch(cut_url + "&filesize=" + std::to_string(cut.size())).body, "1048576\n");
    const std::string finished = second.Put(cut_url, cut.substr(1048576), 1048576, cut.size()).body;
    ASSERT_EQ(finished.rfind("file_id=", 0), 0u) << finished;
    EXPECT_TRUE(second.Download(finished.substr(8, 8)) == cut) << "the bytes before the restart are lost";

    EXPECT_EQ(second.Fetch(done_url + "&filesize=" + std::to_string(done.size())).body,
              std::to_string(done.size()) + "\n");
    const std::string again =
        second.Put(done_url, done.substr(done.size() - 5), done.size() - 5, done.size()).body;
    EXPECT_EQ(again.rfind("file_id=" + done_id + "\n", 0), 0u) << again;
    const std::string root = second.Call("folders.getContents", "&folder_id=0");
    EXPECT_EQ(root.find("done.txt"), root.rfind("done.txt")) << "stored twice: " << root;

    EXPECT_EQ(second.Fetch(unused_url + "&filesize=10").body, "0\n");
    EXPECT_EQ(
        second.Fetch(unused_url.substr(0, unused_url.find("u=") + 2) + "nosuchupload&filesize=10").status,
        404);
    EXPECT_TRUE(second.Download(big_id) == big) << "the whole upload is lost";
}

// The figures outlive a restart: the space used is that of the files the
// account keeps, and every download of a file counts with its time, by its
// link from download.getInfo (by id) or by the public links that
// files.getInfo hands out, which serve the file too.
TEST(ServiceDataFolder, KeepsTheFiguresOfAccountsAndFilesAcrossRestarts) {
    pvtest::TempDir temp;
    const std::string bytes(70000, 'k');
    const std::string size = std::to_string(bytes.size());
    std::string file_id;
    int64_t before = 0;
    int64_t after = 0;
    {
        ServiceRun first(temp, false);
        ASSERT_TRUE(first.LoggedIn());
        file_id = first.Upload("counted.bin", bytes);
        ASSERT_EQ(file_id.size(), 8u);
        EXPECT_EQ(pvtest::ElementText(first.Call("auth.checkSession"), "diskspace_used"), size);
        before = first.Now();
        const std::string link =
            pvtest::AttributeValue(first.Call("download.getInfo", "&file_id=" + file_id), "download", "url");
        EXPECT_TRUE(first.Fetch(link).body == bytes);
        // The rest of a download that was cut off is the same download.
        pvtest::FetchOptions rest;
        rest.range = "60000-";
        EXPECT_EQ(first.Fetch(link, rest).status, 206);
        const std::string info = first.Call("files.getInfo", "&file_id=" + file_id);
        const std::string direct = pvtest::AttributeValue(info, "file", "direct_download_url");
        const std::string page = pvtest::AttributeValue(info, "file", "download_page_url");
        EXPECT_EQ(direct, first.Site() + "/pro/dl/" + file_id);
        EXPECT_EQ(page, first.Site() + "/file/" + file_id);
        for (const std::string& url : {direct, page}) {
            const pvtest::FetchResult served = first.Fetch(url);
            EXPECT_EQ(served.status, 200) << url;
            EXPECT_TRUE(served.body == bytes) << url;
        }
        EXPECT_EQ(first.Fetch(first.Site() + "/file/zzzzzzzz").status, 404);
        after = first.Now();
    }

    ServiceRun second(temp, false);
    ASSERT_TRUE(second.LoggedIn());
    const std::string figures = second.Call("auth.checkSession");
    EXPECT_EQ(pvtest::ElementText(figures, "diskspace_used"), size) << figures;
    EXPECT_EQ(pvtest::ElementText(figures, "diskspace_left"),
              std::to_string(50LL * 1024 * 1024 * 1024 - static_cast<long long>(bytes.size())))
        << figures;
    const std::string info = second.Call("files.getInfo", "&file_id=" + file_id);
    EXPECT_EQ(pvtest::AttributeValue(info, "file", "downloads"), "3") << info;
    const long long last = std::atoll(pvtest::AttributeValue(info, "file", "last_download_time").c_str());
    EXPECT_GE(last, before) << info;
    EXPECT_LE(last, after) << info;
    // A removed file takes its bytes out of the figures.
    second.Call("files.delete", "&file_id=" + file_id);
    EXPECT_EQ(pvtest::ElementText(second.Call("auth.checkSession"), "diskspace_used"), "0");
}

}  // namespace
