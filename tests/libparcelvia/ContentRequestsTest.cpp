// Folder, file and address-book requests against the local service's accounts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientFixture.h"

namespace {

using libpvapi::ResultInfo;

// Drives the folder, file and address-book calls of the client and checks what comes back in the
// result, the record and the lists. Set-up logs in once and keeps the session key, which the tests
// pass to each call that needs a session. Folders are made through the client, while files are put
// straight into the service's model, so no upload is needed. Calls that take several ids report
// success as a whole and list the refused items separately, so these tests look at both lists.
// Later steps in a test often depend on ids and states left by earlier ones.
class Content : public pvtest::ClientTest {
protected:
    // The base set-up creates the client that Login() uses, so it must come first. A failed login
    // marks the test as failed but does not stop it, which leaves the key empty.
    void SetUp() override {
        ClientTest::SetUp();
        m_key = Login().session_key;
    }

    const std::string& Key() const { return m_key; }

    // Uses EXPECT because the ASSERT macros need a function that returns nothing. When the call
    // fails, the caller gets a folder with an empty id. The default parent "0" is the root folder.
    libpvapi::FolderInfo CreateFolder(const std::string& name, const std::string& parent = "0",
                                      const std::string& password = "") {
        libpvapi::FolderInfo folder;
        const ResultInfo result = Api().FoldersCreate(Key(), name, false, parent, password, &folder);
        EXPECT_EQ(result.GetResult(), 0) << result.GetMessage();
        return folder;
    }

    // A file of `owner` stored at the service as an upload would leave it.
    std::string StoreFile(const std::string& name, const std::string& bytes,
                          const std::string& folder_id = "0", const std::string& owner = kEmail) {
        // The folder is set through the reference while the lambda still has the model. Only the
        // id is returned, so no reference into the model is left behind.
        return Service().WithModel([&](pvlocal::ServiceModel& model) {
            pvlocal::StoredFile& file = model.Transfers().AddFile(owner, name, bytes);
            file.folder_id = folder_id;
            return file.id;
        });
    }

    // Returns only the direct subfolders, in the order of the listing; files are left out. On a
    // failed call the test is marked as failed and the list is empty.
    std::vector<std::string> FolderNames(const std::string& folder_id) {
        libpvapi::FolderContents contents;
        const ResultInfo result = Api().FoldersGetContents(Key(), folder_id, &contents);
        EXPECT_EQ(result.GetResult(), 0) << result.GetMessage();
        std::vector<std::string> names;
        for (const auto& folder : contents.folders) {
            names.push_back(folder->name);
        }
        return names;
    }

private:
    std::string m_key;
};

TEST_F(Content, FolderLifeCycle) {
    const libpvapi::FolderInfo top = CreateFolder("Top");
    // Stops the test here on failure, since the id is used as parent and target in almost every
    // later step.
    ASSERT_FALSE(top.id.empty());
    EXPECT_EQ(top.parent_folder_id, "0");
    const libpvapi::FolderInfo inner = CreateFolder("Inner", top.id);
    EXPECT_EQ(inner.parent_folder_id, top.id);

    // Listing and totals.
    libpvapi::FolderInfo info;
    ResultInfo result = Api().FoldersGetInfo(Key(), top.id, &info);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(result.GetID(), top.id) << "no id in the reply: the call's id";
    EXPECT_EQ(info.total_folders, 1);
    // Inner lies under Top and must not appear: a listing covers one level, not the whole tree.
    EXPECT_EQ(FolderNames("0"), std::vector<std::string>{"Top"});

    // Rename with sharing and a password; the password never reaches the stored texts.
    result = Api().FoldersSetInfo(Key(), top.id, "Renamed", true, "", false, "fold3r-pw", &info);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(info.name, "Renamed");
    EXPECT_TRUE(info.shared);
    // Hiding applies to the texts kept in the result only. The record must hold the real password,
    // or the caller could not use it.
    EXPECT_EQ(info.password, "fold3r-pw") << "the record holds what the service sent";
    EXPECT_EQ(result.GetMessage().find("fold3r-pw"), std::string::npos);
    EXPECT_EQ(result.GetLog().find("fold3r-pw"), std::string::npos);
    EXPECT_EQ(result.GetRequest().find("fold3r-pw"), std::string::npos);

    // Move the inner folder to the root; moving a folder into itself is refused per item.
    libpvapi::FolderInfoList moved;
    libpvapi::ErrorInfoList errors;
    result = Api().FoldersMove(Key(), inner.id, "0", &moved, &errors);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0]->parent_folder_id, "0");
    EXPECT_TRUE(errors.empty());
    result = Api().FoldersMove(Key(), top.id, top.id, &moved, &errors);
    // The call succeeds although its only item was refused. Callers have to look at the error list
    // as well as the result code.
    EXPECT_EQ(result.GetResult(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->id, top.id);
    EXPECT_EQ(errors[0]->code, 10);

    // Delete: one folder goes, a non-empty one and an unknown one are reported per item.
    StoreFile("keep.txt", "x", top.id);
    libpvapi::FolderInfoList deleted;
    // Still holds the refused move from above, which must not count among the two errors expected
    // next.
    errors.clear();
    // One request with three outcomes: the inner folder is empty and goes, the top folder holds
    // keep.txt and gets 14, and 424242 does not exist. The refused ids do not stop the deletion of
    // the valid one.
    result = Api().FoldersDelete(Key(), inner.id + "," + top.id + ",424242", &deleted, &errors);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(result.GetID(), inner.id) << "the reply names what it deleted";
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->id, inner.id);
    ASSERT_EQ(errors.size(), 2u);
    // The errors come in the order of the ids in the request, so they can be checked by index.
    EXPECT_EQ(errors[0]->id, top.id);
    EXPECT_EQ(errors[0]->code, 14);
    EXPECT_EQ(errors[1]->id, "424242");
    EXPECT_EQ(errors[1]->text, "Folder not found");
    EXPECT_EQ(FolderNames("0"), std::vector<std::string>{"Renamed"});

    // A link e-mail about the folder; the message is optional.
    EXPECT_EQ(Api().FoldersSendMail(Key(), top.id, "a@b.example", "").GetResult(), 0);
    EXPECT_EQ(Api().FoldersSendMail(Key(), top.id, "", "hi").GetResult(), 2) << "no recipients";
    const auto mails =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Content().Mails(); });
    // Two sends were tried, but the one without recipients was refused and left no mail behind.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].kind, "folder");
    EXPECT_EQ(mails[0].id, top.id);

    // Errors of the request itself.
    EXPECT_EQ(Api().FoldersGetInfo(Key(), "999", &info).GetResult(), 10);
    // The record may be null when the caller only wants the code. An unknown parent gives the same
    // 10 as an unknown folder.
    EXPECT_EQ(Api().FoldersCreate(Key(), "x", false, "999", "", nullptr).GetResult(), 10);
}

TEST_F(Content, TextsThatLookEncodedArriveAsTyped) {
    // Each name would change or break if it were decoded once too often: "%41%42" would become
    // "AB" and "a%2Fb" would become "a/b". "100%" ends in a percent sign with no digits after it.
    for (const std::string name : {"%41%42", "%c3%a4", "100%", "a%2Fb", "%%41"}) {
        SCOPED_TRACE(name);
        const libpvapi::FolderInfo created = CreateFolder(name, "0", name);
        libpvapi::FolderInfo read;
        ASSERT_EQ(Api().FoldersGetInfo(Key(), created.id, &read).GetResult(), 0);
        EXPECT_EQ(read.name, name);
        // The last request is the FoldersGetInfo call just made, so this compares the id as the
        // service received it.
        EXPECT_EQ(Service().Requests().back().Param("folder_id"), created.id);
    }
    libpvapi::ContactInfo contact;
    // The address book gets the same check. Decoded once too often, the description "%20" would be
    // a single blank.
    ASSERT_EQ(Api().AddressBookAdd(Key(), "p@y.zz", "%41%42", "%20", 0, &contact).GetResult(), 0);
    EXPECT_EQ(contact.name, "%41%42");
    EXPECT_EQ(contact.description, "%20");
}

TEST_F(Content, SharedFolderOfAnotherAccount) {
    Service().AddAccount("friend@parcelvia.localhost", "friend-pw");
    // The same client serves both accounts, because the session key is passed with each call. The
    // key from set-up stays valid next to this one.
    const std::string friend_key = Login("friend@parcelvia.localhost", "friend-pw").session_key;
    libpvapi::FolderInfo shared;
    // This folder and the next differ in name and in the sharing flag, and it is the flag that
    // decides the two FoldersGetShared results below.
    ASSERT_EQ(Api().FoldersCreate(friend_key, "Holiday", true, "0", "", &shared).GetResult(), 0);
    libpvapi::FolderInfo hidden;
    ASSERT_EQ(Api().FoldersCreate(friend_key, "Private", false, "0", "", &hidden).GetResult(), 0);
    const std::string file_id = StoreFile("beach.jpg", "12345", shared.id, "friend@parcelvia.localhost");

    libpvapi::SharedFolderInfo listing;
    const ResultInfo result = Api().FoldersGetShared(Key(), shared.id, &listing);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(listing.folder.id, shared.id);
    EXPECT_EQ(listing.folder.name, "Holiday");
    EXPECT_TRUE(listing.folder.not_owned);
    EXPECT_EQ(listing.contents.GetFolderCount(), 0u) << "the folder itself is not listed in its content";
    ASSERT_EQ(listing.contents.GetFileCount(), 1u);
    EXPECT_EQ(listing.contents.GetFile(0)->id, file_id);
    // The size comes from the stored bytes: "12345" has five.
    EXPECT_EQ(listing.contents.GetFile(0)->file_size, 5);
    EXPECT_TRUE(listing.contents.GetFile(0)->not_owned);

    // A folder that is not shared gives 10, the same code as one that does not exist, so the reply
    // does not reveal that it is there.
    EXPECT_EQ(Api().FoldersGetShared(Key(), hidden.id, &listing).GetResult(), 10);
    EXPECT_EQ(Api().FoldersGetContents(Key(), shared.id, nullptr).GetResult(), 10) << "only own folders list";
}

TEST_F(Content, FileRequests) {
    const libpvapi::FolderInfo target = CreateFolder("Target");
    const std::string first = StoreFile("first.txt", "hello");
    const std::string second = StoreFile("second.txt", "hello world");

    libpvapi::FileInfo info;
    ResultInfo result = Api().FilesGetInfo(Key(), first, &info);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(result.GetID(), first);
    EXPECT_EQ(info.id, first);
    EXPECT_EQ(info.name, "first.txt");
    EXPECT_EQ(info.file_size, 5);
    EXPECT_EQ(info.folder_id, "0");
    EXPECT_GT(info.upload_time, 0);

    result = Api().FilesSetInfo(Key(), first, "renamed.txt", "a description", "file-pw", "", 4102444800LL, 3,
                                3, target.id, true, &info);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(info.name, "renamed.txt");
    EXPECT_EQ(info.description, "a description");
    // The limit is above 2147483647, so it comes back intact only if it stays 64-bit both in the
    // request and in the reply.
    EXPECT_EQ(info.time_limit, 4102444800LL);
    EXPECT_EQ(info.download_limit, 3);
    EXPECT_EQ(info.limit_action, 3);
    EXPECT_EQ(info.limit_action_to_folder, target.id);
    EXPECT_TRUE(info.business_shared);
    EXPECT_EQ(result.GetMessage().find("file-pw"), std::string::npos);
    EXPECT_EQ(result.GetLog().find("file-pw"), std::string::npos);

    libpvapi::FileInfoList moved;
    libpvapi::ErrorInfoList errors;
    // The unknown id stands between two good ones to show that the work goes on after a refused
    // item.
    result = Api().FilesMoveToFolder(Key(), first + ",zzzzzzzz," + second, target.id, &moved, &errors);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0]->folder_id, target.id);
    // The second entry is the third id of the request: refused ids leave no gap in the list, so
    // its indexes do not line up with the ids sent.
    EXPECT_EQ(moved[1]->id, second);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->id, "zzzzzzzz");
    EXPECT_EQ(errors[0]->code, 11);

    EXPECT_EQ(Api().FilesSendMail(Key(), first, "a@b.example,c@d.example", "look", false).GetResult(), 0);
    // A bad address fails the request as a whole, unlike an unknown id in a list, which is
    // reported per item.
    EXPECT_EQ(Api().FilesSendMail(Key(), first, "not an address", "", false).GetResult(), 24);
    // This call takes the API key and the sender's address in place of a session key. With a wrong
    // API key, the call below gets 4, as a login does.
    EXPECT_EQ(Api()
                  .AnonymousFilesSendMail(ApiKey(), second, "me@x.example", "e@f.example", "", kAppVersion)
                  .GetResult(),
              0);
    EXPECT_EQ(
        Api().AnonymousFilesSendMail("WRONGKEY00", second, "me@x.example", "e@f.example", "", "").GetResult(),
        4);
    const auto mails =
        Service().WithModel([](pvlocal::ServiceModel& model) { return model.Content().Mails(); });
    // Of the four sends above only two were accepted. The mails are kept in the order of sending,
    // so index 0 is the one sent with the session.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[1].id, second);
    EXPECT_EQ(mails[0].id, first);
    EXPECT_EQ(mails[0].emails, "a@b.example,c@d.example");
    EXPECT_EQ(mails[0].message, "look");

    libpvapi::FileInfoList deleted;
    // Drops the entry left by the move, so the single error expected below belongs to the
    // deletion.
    errors.clear();
    result = Api().FilesDelete(Key(), first + ",zzzzzzzz", &deleted, &errors);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0]->id, first);
    ASSERT_EQ(errors.size(), 1u);
    // Asks for the file again to show that it is really gone and not just named in the deleted
    // list.
    EXPECT_EQ(Api().FilesGetInfo(Key(), first, &info).GetResult(), 11);
}

TEST_F(Content, AddressBookRoundTrip) {
    libpvapi::ContactInfo contact;
    ResultInfo result = Api().AddressBookAdd(Key(), "ann@example.org", "Ann", "colleague", -1, &contact);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(result.GetID(), "");
    EXPECT_EQ(contact.email, "ann@example.org");
    // The type was passed as -1 and the contact comes back with 0.
    EXPECT_EQ(contact.type, 0);
    EXPECT_EQ(Api().AddressBookAdd(Key(), "bob@example.org", "", "", 2, nullptr).GetResult(), 0);

    // A marker that a failed call must leave alone. The next add repeats the address in capitals
    // and gets 28, so addresses are compared without regard to case.
    contact.name = "unchanged";
    result = Api().AddressBookAdd(Key(), "ANN@example.org", "Ann again", "", 0, &contact);
    EXPECT_EQ(result.GetResult(), 28);
    EXPECT_EQ(contact.name, "unchanged") << "a failed request reads nothing";
    EXPECT_EQ(Api().AddressBookAdd(Key(), "no-at-sign", "", "", 0, nullptr).GetResult(), 24);

    result = Api().AddressBookUpdate(Key(), "ann@example.org", "", "friend", -1, &contact);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(contact.name, "Ann") << "an empty name is not sent, so it stays";
    EXPECT_EQ(contact.description, "friend");

    libpvapi::AddressBookInfo book;
    ASSERT_EQ(Api().AddressBookList(Key(), &book).GetResult(), 0);
    // Ann and Bob only: the duplicate and the address without an at sign were refused and added
    // nothing.
    ASSERT_EQ(book.GetContactCount(), 2u);
    EXPECT_EQ(book.GetContact(0)->description, "friend");
    EXPECT_EQ(book.GetContact(1)->email, "bob@example.org");
    EXPECT_EQ(book.GetContact(1)->type, 2);

    EXPECT_EQ(Api().AddressBookDelete(Key(), "ann@example.org,bob@example.org").GetResult(), 0);
    // Emptied first so that the zero below can only come from the new listing, not from contacts
    // read earlier.
    book.Clear();
    ASSERT_EQ(Api().AddressBookList(Key(), &book).GetResult(), 0);
    EXPECT_EQ(book.GetContactCount(), 0u);
    // Both contacts are already gone, so deleting one again is an error and not a silent success.
    EXPECT_EQ(Api().AddressBookDelete(Key(), "ann@example.org").GetResult(), 11);
}

TEST_F(Content, PathsResolveThroughListings) {
    const libpvapi::FolderInfo docs = CreateFolder("Docs");
    const libpvapi::FolderInfo year = CreateFolder("2026", docs.id);
    const std::string file_id = StoreFile("plan.txt", "p", year.id);

    std::string id;
    // The bare slash stands for the root and gives its id, "0".
    EXPECT_EQ(Api().GetFolderIDFromPath(Key(), "/", &id).GetResult(), 0);
    EXPECT_EQ(id, "0");
    EXPECT_EQ(Api().GetFolderIDFromPath(Key(), "/Docs/2026", &id).GetResult(), 0);
    EXPECT_EQ(id, year.id);
    EXPECT_NE(Api().GetFolderIDFromPath(Key(), "/Docs/1999", &id).GetResult(), 0);
    // The leading slash may be left out. The folders are followed first and only the last part is
    // taken as a file name.
    EXPECT_EQ(Api().GetFileIDFromPath(Key(), "Docs/2026/plan.txt", &id).GetResult(), 0);
    EXPECT_EQ(id, file_id);
    // A name of an id's length that matches no file is tried as an id.
    id.clear();
    // The file lies in /Docs/2026 under the name plan.txt, so nothing in the root matches this
    // name. The lookup can succeed only by treating it as an id.
    EXPECT_EQ(Api().GetFileIDFromPath(Key(), "/" + file_id, &id).GetResult(), 0);
    EXPECT_EQ(id, file_id);
    // A name that is neither in the folder nor usable as an id must fail, even though the folder
    // part of the path is valid.
    EXPECT_NE(Api().GetFileIDFromPath(Key(), "/Docs/none.txt", &id).GetResult(), 0);
}

}  // namespace
