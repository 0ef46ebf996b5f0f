// The exact request text of every request method, as the local service received it:
// keys, their order, what is left out, and the encoding of the values.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ClientFixture.h"

namespace {

using libpvapi::ResultInfo;
using libpvapi::ServiceAPI;

// Passed by the cases that need a session. It comes from no login, which is enough here because
// the test compares request texts and does not look at a call's result code.
constexpr const char* kSession = "SESSIONKEY42";

// Secret values become "#" (both masks look alike then) and a login token "{token}".
std::string Normalised(std::string text) {
    // The separator in front and the equals sign behind pin the whole key, so "password" does not
    // match inside "tokened_password". The value may be empty: "&password=&time_limit=0" becomes
    // "&password=#&time_limit=0", so a "#" in an expected text shows that the key was sent, not
    // that it had a value.
    text = std::regex_replace(text, std::regex("([?&](session_key|password|tokened_password|api_key)=)[^&]*"),
                              "$1#");
    // The equals sign directly after "token" keeps this rule off "tokened_password". The separate
    // marker lets an expected text show that a login token stands at this place.
    return std::regex_replace(text, std::regex("(&token=)[^&]*"), "$1{token}");
}

// One call on the client object together with the queries it must cause. The test runs the entries
// one after the other against the same service.
struct TextCase {
    const char* name;
    // The API key comes in as a parameter because only the running fixture can supply it. Cases
    // that work with a session ignore it.
    std::function<ResultInfo(ServiceAPI&, const std::string& api_key)> call;
    std::vector<std::string> expected;  // every query sent, in order
};

// Expected texts are written in the form Normalised() returns. A new case must therefore use "#"
// for the masked keys and "{token}" for a login token.
std::vector<TextCase> Cases() {
    // Both kinds of login first fetch a token, so their expected lists start with this query. A
    // given program version is appended as app_version; an empty one adds no key, as the second
    // case shows.
    const std::string create_token = "?method=auth.createToken&api_key=#&api_version=1.2";
    return {
        {"login",
         [](ServiceAPI& api, const std::string& key) {
             // Two queries are expected, the token request and then the login that uses the token.
             // In the user name the blank becomes %20 and the at sign %40, while the dot stays as
             // it is.
             return api.AuthLogin(key, "a b@c.d", "pw", "1.6.3", nullptr);
         },
         {create_token + "&app_version=1.6.3",
          "?method=auth.login&user_name=a%20b%40c.d&token={token}&tokened_password=#"}},
        {"login without password or version",
         [](ServiceAPI& api, const std::string& key) { return api.AuthLogin(key, "u", "", "", nullptr); },
         {create_token, "?method=auth.login&user_name=u&token={token}"}},
        {"foreign login",
         [](ServiceAPI& api, const std::string& key) {
             // The info text is itself a key and value pair, so its equals sign must arrive as
             // %3D. This login sends no tokened_password.
             return api.AuthForeignLogin(key, "2.0", "id=7", nullptr);
         },
         {create_token + "&app_version=2.0", "?method=auth.foreignLogin&info=id%3D7&token={token}"}},
        {"logout",
         [](ServiceAPI& api, const std::string&) { return api.AuthLogout(kSession); },
         {"?method=auth.logout&session_key=#"}},
        {"check session",
         [](ServiceAPI& api, const std::string&) { return api.AuthCheckSession(kSession, nullptr); },
         {"?method=auth.checkSession&session_key=#"}},
        {"register",
         [](ServiceAPI& api, const std::string& key) {
             // Here api_version and app_version close the query, whereas the token request has
             // api_version directly after the API key. The comparison is on text, so that
             // difference counts.
             return api.AuthRegister(key, "1.6.3", "user", "Full Name", "e@x.yz", "pw");
         },
         {"?method=auth.register&api_key=#&user_name=user&full_name=Full%20Name&email=e%40x.yz&password=#"
          "&api_version=1.2&app_version=1.6.3"}},
        {"providers",
         [](ServiceAPI& api, const std::string& key) { return api.AuthGetProviders(key, "", nullptr); },
         {"?method=auth.getProviders&api_key=#&app_version=&api_version=1.2"}},
        {"file info",
         [](ServiceAPI& api, const std::string&) { return api.FilesGetInfo(kSession, "abc123", nullptr); },
         {"?method=files.getInfo&session_key=#&file_id=abc123"}},
        {"text that looks encoded is encoded too",
         [](ServiceAPI& api, const std::string&) { return api.FilesGetInfo(kSession, "%41%42", nullptr); },
         {"?method=files.getInfo&session_key=#&file_id=%2541%2542"}},
        {"move files",
         [](ServiceAPI& api, const std::string&) {
             // Several files travel as one file_id value. The comma between the ids is encoded
             // like other special characters, giving a1%2Cb2.
             return api.FilesMoveToFolder(kSession, "a1,b2", "7", nullptr, nullptr);
         },
         {"?method=files.movetoFolder&session_key=#&file_id=a1%2Cb2&folder_id=7"}},
        {"file properties without limits",
         [](ServiceAPI& api, const std::string&) {
             // Both limits are 0, so the action 3 and its target folder "9" are dropped although
             // they are passed. The empty folder is left out too, but empty name, description and
             // password still send their keys.
             return api.FilesSetInfo(kSession, "f1", "", "d e", "", "", 0, 0, 3, "9", false, nullptr);
         },
         {"?method=files.setInfo&session_key=#&file_id=f1&name=&description=d%20e&password=#&time_limit=0"
          "&download_limit=0&business_shared=0"}},
        {"file properties moving at the download limit",
         [](ServiceAPI& api, const std::string&) {
             // A download limit of 5 is enough to bring in limit_action. With action 3 the target
             // folder key follows even when its value is empty.
             return api.FilesSetInfo(kSession, "f1", "n", "", "pw", "12", 0, 5, 3, "", true, nullptr);
         },
         {"?method=files.setInfo&session_key=#&file_id=f1&name=n&description=&password=#&folder_id=12"
          "&time_limit=0&download_limit=5&limit_action=3&limit_action_to_folder=&business_shared=1"}},
        {"file properties with a time limit after 2038",
         [](ServiceAPI& api, const std::string&) {
             // 4102444800 is above 2147483647, the largest signed 32-bit number, so a narrowing on
             // the way would change the text. The time limit alone brings in limit_action, and
             // with action 2 the folder "9" is not sent.
             return api.FilesSetInfo(kSession, "f1", "n", "", "", "", 4102444800LL, 0, 2, "9", false,
                                     nullptr);
         },
         {"?method=files.setInfo&session_key=#&file_id=f1&name=n&description=&password=#"
          "&time_limit=4102444800&download_limit=0&limit_action=2&business_shared=0"}},
        {"delete files",
         [](ServiceAPI& api, const std::string&) {
             return api.FilesDelete(kSession, "a1,b2", nullptr, nullptr);
         },
         {"?method=files.delete&session_key=#&file_id=a1%2Cb2"}},
        {"file link mail without message",
         [](ServiceAPI& api, const std::string&) {
             // An empty message removes its key altogether, unlike the empty description of the
             // file properties. The flag is sent in both states, here as 0.
             return api.FilesSendMail(kSession, "f1", "x@y.zz,w@y.zz", "", false);
         },
         {"?method=files.sendmail&session_key=#&file_id=f1&emails=x%40y.zz%2Cw%40y.zz&direct_link=0"}},
        {"file link mail with message",
         [](ServiceAPI& api, const std::string&) {
             // A message takes its place between emails and direct_link, not at the end.
             return api.FilesSendMail(kSession, "f1", "x@y.zz", "hi there", true);
         },
         {"?method=files.sendmail&session_key=#&file_id=f1&emails=x%40y.zz&message=hi%20there&direct_link="
          "1"}},
        {"anonymous link mail",
         [](ServiceAPI& api, const std::string& key) {
             // Identified by the API key instead of a session. The empty fifth argument leaves no
             // key behind, and app_version comes last.
             return api.AnonymousFilesSendMail(key, "f1", "s@y.zz", "x@y.zz", "", "1.6.3");
         },
         {"?method=anonymous.filesSendMail&api_key=#&api_version=1.2&file_id=f1&sender_email=s%40y.zz"
          "&emails=x%40y.zz&app_version=1.6.3"}},
        {"address book",
         [](ServiceAPI& api, const std::string&) { return api.AddressBookList(kSession, nullptr); },
         {"?method=addressbook.list&session_key=#"}},
        {"add contact without type",
         [](ServiceAPI& api, const std::string&) {
             // Adding a contact sends the empty texts and the type -1 as they are; the update
             // below treats the same values differently.
             return api.AddressBookAdd(kSession, "x@y.zz", "", "", -1, nullptr);
         },
         {"?method=addressbook.add&session_key=#&email=x%40y.zz&name=&description=&type=-1"}},
        {"update contact with nothing to change",
         [](ServiceAPI& api, const std::string&) {
             // For an update, empty texts and the type -1 mean no change, so only the email that
             // selects the contact remains.
             return api.AddressBookUpdate(kSession, "x@y.zz", "", "", -1, nullptr);
         },
         {"?method=addressbook.update&session_key=#&email=x%40y.zz"}},
        {"update contact",
         [](ServiceAPI& api, const std::string&) {
             return api.AddressBookUpdate(kSession, "x@y.zz", "N", "D", 2, nullptr);
         },
         {"?method=addressbook.update&session_key=#&email=x%40y.zz&name=N&description=D&type=2"}},
        {"delete contacts",
         [](ServiceAPI& api, const std::string&) { return api.AddressBookDelete(kSession, "a@y.zz,b@y.zz"); },
         {"?method=addressbook.delete&session_key=#&email=a%40y.zz%2Cb%40y.zz"}},
        {"folder info",
         [](ServiceAPI& api, const std::string&) { return api.FoldersGetInfo(kSession, "12", nullptr); },
         {"?method=folders.getInfo&session_key=#&folder_id=12"}},
        {"create folder without password",
         [](ServiceAPI& api, const std::string&) {
             // The password key is sent although the password is empty; the "#" comes from
             // Normalised().
             return api.FoldersCreate(kSession, "New folder", true, "0", "", nullptr);
         },
         {"?method=folders.create&session_key=#&name=New%20folder&shared=1&parent_folder_id=0&password=#"}},
        {"folder properties with a parent",
         [](ServiceAPI& api, const std::string&) {
             // With a parent folder given, business_shared and password are not sent, even though
             // the call passes true and "pw".
             return api.FoldersSetInfo(kSession, "12", "N", false, "3", true, "pw", nullptr);
         },
         {"?method=folders.setInfo&session_key=#&folder_id=12&name=N&shared=0&parent_folder_id=3"}},
        {"folder properties without a parent",
         [](ServiceAPI& api, const std::string&) {
             // Same call with an empty parent: now parent_folder_id is missing, and
             // business_shared and password appear in its stead.
             return api.FoldersSetInfo(kSession, "12", "N", true, "", true, "pw", nullptr);
         },
         {"?method=folders.setInfo&session_key=#&folder_id=12&name=N&shared=1&business_shared=1&password=#"}},
        {"delete folders",
         [](ServiceAPI& api, const std::string&) {
             return api.FoldersDelete(kSession, "1,2", nullptr, nullptr);
         },
         {"?method=folders.delete&session_key=#&folder_id=1%2C2"}},
        {"move folder",
         [](ServiceAPI& api, const std::string&) {
             return api.FoldersMove(kSession, "1", "2", nullptr, nullptr);
         },
         {"?method=folders.move&session_key=#&folder_id=1&parent_folder_id=2"}},
        {"folder contents",
         [](ServiceAPI& api, const std::string&) { return api.FoldersGetContents(kSession, "0", nullptr); },
         {"?method=folders.getContents&session_key=#&folder_id=0"}},
        {"shared folder",
         [](ServiceAPI& api, const std::string&) { return api.FoldersGetShared(kSession, "12", nullptr); },
         {"?method=folders.getShared&session_key=#&folder_id=12"}},
        {"folder link mail without message",
         [](ServiceAPI& api, const std::string&) {
             return api.FoldersSendMail(kSession, "12", "x@y.zz", "");
         },
         {"?method=folders.sendmail&session_key=#&folder_id=12&emails=x%40y.zz"}},
        {"folder link mail with message",
         [](ServiceAPI& api, const std::string&) {
             // Unencoded, the ampersand would end the message after "a" and start a new key "b".
             // Folder mails have no direct_link key.
             return api.FoldersSendMail(kSession, "12", "x@y.zz", "a&b");
         },
         {"?method=folders.sendmail&session_key=#&folder_id=12&emails=x%40y.zz&message=a%26b"}},
    };
}

class RequestText : public pvtest::ClientTest {};

// Runs each case on its own record of requests, then checks two things: what the service received,
// and what the result object keeps of it.
TEST_F(RequestText, EveryMethodSendsItsKeysInOrder) {
    // The returned vector lives until the loop ends, so the reference to its elements stays valid.
    for (const TextCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        // Without this, the queries of earlier cases would still be in the record and the
        // comparison below would fail.
        Service().ClearRequests();
        const ResultInfo result = c.call(Api(), ApiKey());
        std::vector<std::string> sent;
        for (const std::string& query : RestQueries()) {
            sent.push_back(Normalised(query));
        }
        // Comparing whole lists also catches a missing, additional or reordered request, for
        // example a login that skips its token.
        EXPECT_EQ(sent, c.expected);
        // The stored request text is the last one sent, with its secrets masked.
        ASSERT_FALSE(c.expected.empty());
        // The assertion before it guards back(), which must not be called on an empty vector.
        EXPECT_EQ(Normalised(result.GetRequest()), c.expected.back());
        // Normalised() turns a plain and a masked value into the same "#", so the untouched text
        // has to be searched as well. The equals sign in front limits the search for "pw" to the
        // start of a value.
        for (const char* secret : {kSession, "pw"}) {
            EXPECT_EQ(result.GetRequest().find(std::string("=") + secret), std::string::npos)
                << result.GetRequest();
        }
        // The API key is searched for without an equals sign, so it may not appear anywhere in the
        // stored text.
        EXPECT_EQ(result.GetRequest().find(ApiKey()), std::string::npos);
    }
}

}  // namespace
