// The reply parser, the encoder, the digest and the XML helpers, on fixed texts (no service).
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdio>
#include <cstdlib>

#include <string>
#include <vector>

#include "libparcelviaapi.h"
#include "pvbuildconfig.h"
#include "pvmd5.h"
#include "pvrequest.h"
#include "pvxml.h"

namespace {

using libpvapi::ParseResponse;
using libpvapi::ResultInfo;

// Puts a status line, one header and the empty line in front of the body. Texts built this way
// have two blanks in the status line, so the parser gets past the status number and the case tests
// what it makes of the body.
std::string Http(const std::string& body, const std::string& status_line = "HTTP/1.1 200 OK") {
    return status_line + "\r\nContent-Type: text/xml\r\n\r\n" + body;
}

// The line break at the end belongs to the text: on success the message is the body byte for byte,
// so the expected texts are built from this same constant.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// One row of the table: the raw reply and what ParseResponse must return for it. Rows that leave
// out the last field expect that no document is handed out.
struct ReplyCase {
    const char* name;
    std::string reply;
    int32_t http_status;
    int32_t code;
    std::string message;  // exact, unless `message_prefix` is set
    // Set for messages that go on with details of the XML error. The test then compares the
    // beginning and looks for a line label instead of the whole text.
    bool message_prefix;
    std::string id;
    bool document = false;  // the parsed document is handed out
};

// Replies that the expected message quotes back are named first, so that input and expectation
// can't drift apart when one of them is edited.
std::vector<ReplyCase> ReplyCases() {
    // The one blank here stands before the 200, so no second blank closes the status number. The
    // row expects status 1, not 200, and the whole reply quoted after the error text.
    const std::string one_blank = "HTTP/1.1 200\r\n\r\n<result/>";
    // The status line has no reason phrase, so the second blank is the one after "X-Served-By:".
    // The piece between the two blanks starts with 200 and runs on into the header, and it must
    // still read as 200.
    const std::string later_blank =
        "HTTP/1.1 200\r\nX-Served-By: local\r\n\r\n" + kDecl + "<result status=\"ok\"/>";
    // No HTTP at all, but the text has two blanks. Between them stands the word "error", which
    // reads as status 0, and the row expects the message for an empty reply.
    const std::string failure_text = "Curl error text: Couldn't connect to server\n";
    // Kept without the closing empty line, which the row adds to the input. The expected message
    // is thus the header block alone, cut before the empty line.
    const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: https://www.localhost/";
    const std::string no_tag = Http("plain words");
    // Mixed case on purpose: the message shows the tag in lower case, while the raw copy after it
    // keeps the spelling and the HTTP headers.
    const std::string doctype = Http("<!DocType html><html><body>Maintenance</body></html>");
    const std::string html = Http("<HTML lang=\"en\"><body/></HTML>");
    const std::string single_quoted = Http("<?xml version='1.0' encoding='UTF-8'?><result status='ok'/>");
    const std::string root_other = Http(kDecl + "<response status=\"ok\"/>");
    // In these rows 403 goes with replies refused at the header or transport stage, 406 with text
    // that is not a usable XML reply and 407 with HTML pages. A reply with status "fail" gives the
    // service's own code, such as 6. Code 0 alone does not prove success: a failure whose code is
    // missing or not a number also reads as 0, and then no document is handed out.
    return {
        {"no blank at all", "garbage", -1, 403, "Error parsing HTML: Invalid data.", false, ""},
        {"exactly one blank", one_blank, 1, 403,
         "Error parsing HTML: Invalid HTML code. Raw follows:\n" + one_blank, false, ""},
        {"second blank searched past the status line", later_blank, 200, 0, kDecl + "<result status=\"ok\"/>",
         false, "", true},
        {"transport failure text", failure_text, 0, 403,
         "Error parsing HTML: Empty server response (no data). Raw follows:\n" + failure_text, false, ""},
        {"redirect status", redirect + "\r\n\r\n", 302, 403, redirect, false, ""},
        {"status that is not a number", "HTTP/1.1 abc Odd\r\n\r\n" + kDecl + "<result status=\"ok\"/>", 0,
         403, "HTTP/1.1 abc Odd", false, ""},
        {"body that is no document", no_tag, 200, 406, "Error parsing XML: Invalid XML: ", true, ""},
        {"doctype in any case", doctype, 200, 407,
         "Error parsing XML: The input data header is HTML:<!doctype html>\nRaw follows: " + doctype, false,
         ""},
        {"html element", html, 200, 407,
         "Error parsing XML: The input data header is HTML:<html lang=\"en\">\nRaw follows: " + html, false,
         ""},
        {"encoding in single quotes", single_quoted, 200, 0,
         "<?xml version='1.0' encoding='UTF-8'?><result status='ok'/>", false, "", true},
        {"no declaration", Http("<result status=\"ok\"><id>n1</id></result>"), 200, 0,
         "<result status=\"ok\"><id>n1</id></result>", false, "n1", true},
        {"declared single-byte encoding",
         Http("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<result "
              "status=\"ok\"><id>caf\xe9</id></result>"),
         200, 0,
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<result status=\"ok\"><id>caf\xe9</id></result>",
         false, "caf\xc3\xa9", true},
        {"external entity left unread",
         Http(kDecl + "<!DOCTYPE result [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<result status=\"ok\"><id>&x;</id></result>"),
         200, 0,
         kDecl + "<!DOCTYPE result [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                 "<result status=\"ok\"><id>&x;</id></result>",
         false, "", true},
        {"leading white space before a page", Http("\n  <html><body/></html>"), 200, 407,
         "Error parsing XML: The input data header is HTML:<html>\nRaw follows: " +
             Http("\n  <html><body/></html>"),
         false, ""},
        {"malformed document", Http(kDecl + "<result status=\"ok\"><id>1</result>"), 200, 406,
         "Error parsing XML: Invalid XML: ", true, ""},
        {"unknown root", root_other, 200, 406,
         "Error parsing XML: Root node is not <result> or <upload_done>", false, ""},
        {"service failure",
         Http(kDecl +
              "<result status=\"fail\"><id>f1</id><error code=\"6\" text=\"Invalid session key\"/></result>"),
         200, 6, "Invalid session key", false, "f1"},
        {"failure code that is not a number",
         Http(kDecl + "<result status=\"fail\"><error code=\"x7\" text=\"odd\"/></result>"), 200, 0, "odd",
         false, ""},
        {"failure without an error element", Http(kDecl + "<result status=\"fail\"/>"), 200, 0, "", false,
         ""},
        {"success with id", Http(kDecl + "<result status=\"ok\"><id>abc123</id></result>"), 200, 0,
         kDecl + "<result status=\"ok\"><id>abc123</id></result>", false, "abc123", true},
        {"final upload reply", Http(kDecl + "<upload_done status=\"ok\"/>"), 200, 0,
         kDecl + "<upload_done status=\"ok\"/>", false, "", true},
    };
}

// Runs the table row by row with non-fatal checks, so one wrong row does not hide the results of
// the rows after it.
TEST(ParseResponse, EveryCaseOfTheTable) {
    for (const ReplyCase& c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        // Set to null again for every row, so that the pointer check below shows what this call
        // did and not what an earlier one left behind.
        xmlDocPtr doc = nullptr;
        const ResultInfo result = ParseResponse(c.reply, &doc);
        EXPECT_EQ(result.GetHTTPStatus(), c.http_status);
        EXPECT_EQ(result.GetResult(), c.code);
        if (c.message_prefix) {
            // A search backwards from position 0 can match at the start only, so this is a "begins
            // with" test that doesn't scan the whole message.
            EXPECT_EQ(result.GetMessage().rfind(c.message, 0), 0u) << result.GetMessage();
            EXPECT_NE(result.GetMessage().find("Line: "), std::string::npos) << result.GetMessage();
        } else {
            EXPECT_EQ(result.GetMessage(), c.message);
        }
        EXPECT_EQ(result.GetID(), c.id);
        // The document comes back for successful replies alone. Rows that end in an error expect
        // the pointer to be still null.
        EXPECT_EQ(doc != nullptr, c.document);
        // The caller owns the document. xmlFreeDoc does nothing for null, so rows without a
        // document need no branch.
        xmlFreeDoc(doc);
    }
}

// libxml2 keeps its tree in UTF-8 whatever the input was. The single byte E9 for the accented
// letter must therefore come out as the two bytes C3 A9, both in the id and in a node read from
// the document. The message differs: the table expects the original bytes there.
TEST(ParseResponse, DeclaredEncodingIsUsedAndTheDocumentReadable) {
    // The hex escape takes in as many hex digits as follow it. It ends here because "<" is none; a
    // letter from a to f right after it would become part of the escape.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><result status=\"ok\"><id>caf\xe9</id></result>";
    xmlDocPtr doc = nullptr;
    const ResultInfo result = ParseResponse(Http(body), &doc);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(result.GetID(), "caf\xc3\xa9") << "Latin-1 reaches the caller as UTF-8";
    // Fatal, because the lines below read from the document.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(libpvapi::GetNodeText(libpvapi::FindChildElement(xmlDocGetRootElement(doc), "id")),
              "caf\xc3\xa9");
    xmlFreeDoc(doc);
    // The document pointer is optional: with null the reply is judged in the same way and the
    // parser has to release the tree itself.
    EXPECT_EQ(ParseResponse(Http(body), nullptr).GetResult(), 0) << "no document asked for";
}

// The id consists of nothing but a reference to an entity that names a local file. The reply must
// still be accepted, with an empty id, so neither the file's content nor an error about the entity
// reaches the caller.
TEST(ParseResponse, ExternalEntitiesAreNeverLoaded) {
    const std::string body = kDecl +
                             "<!DOCTYPE result [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
                             "<result status=\"ok\"><id>&secret;</id></result>";
    xmlDocPtr doc = nullptr;
    const ResultInfo result = ParseResponse(Http(body), &doc);
    ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
    EXPECT_EQ(result.GetID(), "") << "the entity must stay unexpanded";
    xmlFreeDoc(doc);
}

// Covers four ways in which reply text can end up in an error message: broken XML, a redirect's
// header block, an HTML page and the text of a failed transfer. The key and the password must be
// gone from the message in each of them.
TEST(ParseResponse, SecretsInCopiedRepliesAreMasked) {
    const std::string login_body =
        "<result status=\"ok\"><session_key>0123abcd</session_key>";  // no end: 406
    // Another parameter follows the key, so the masking has to find the key in the middle of a
    // query string.
    const std::string header_block =
        "HTTP/1.1 302 Found\r\nLocation: https://x.localhost/?method=a&session_key=0123abcd&b=1";
    // Holds one secret as an attribute and one as element text, so that a single page needs both
    // kinds of masking.
    const std::string folder_html =
        "<html><folder id=\"1\" password=\"s3cret\"/><session_key>0123abcd</session_key></html>";
    // The braced list lives until the loop ends, so the references to its strings stay valid.
    for (const std::string& reply :
         {Http(kDecl + login_body), header_block + "\r\n\r\n", Http(folder_html),
          std::string("Curl error: https://api.localhost/?method=x&session_key=0123abcd failed")}) {
        SCOPED_TRACE(reply);
        const ResultInfo result = ParseResponse(reply, nullptr);
        // Makes sure the reply took an error path. A text accepted as a success would not test the
        // masking of error messages.
        EXPECT_NE(result.GetResult(), 0);
        EXPECT_EQ(result.GetMessage().find("0123abcd"), std::string::npos) << result.GetMessage();
        EXPECT_EQ(result.GetMessage().find("s3cret"), std::string::npos) << result.GetMessage();
    }
}

// What counts is how the name ends: tokened_password and has_password are masked, password_set is
// not. Attributes, element texts and query parameters are all covered, and quotes and blanks
// around the equals sign stay as they were.
TEST(MaskReplySecrets, PasswordAttributesAndElementsOnly) {
    // The replacement is eight asterisks whatever the length, so "pw" and "k" look alike
    // afterwards and the length isn't given away. An empty value stays empty.
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<file id=\"a\" password=\"pw\" name=\"n\"/>", "<file id=\"a\" password=\"********\" name=\"n\"/>"},
        {"<folder password='pw'/>", "<folder password='********'/>"},
        {"<folder password=\"\"/>", "<folder password=\"\"/>"},
        {"<x tokened_password = \"d1\"/><password>pw</password>",
         "<x tokened_password = \"********\"/><password>********</password>"},
        {"<x session_key=\"k\"/>", "<x session_key=\"********\"/>"},
        {"<x has_password=\"1\"/>", "<x has_password=\"********\"/>"},
        {"<x password_set=\"1\"/>", "<x password_set=\"1\"/>"},
        {"?method=a&session_key=k&name=n", "?method=a&session_key=********&name=n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(libpvapi::MaskReplySecrets(c.text), c.expected) << c.text;
    }
}

// Letters, digits and the four marks "-", ".", "_" and "~" pass unchanged; other bytes become a
// percent sign and two upper-case hex digits. The percent sign is encoded too, so "%41" turns into
// "%2541" and one decoding gives back the text passed in. Encoding a text twice therefore changes
// it twice.
TEST(URLEncode, EncodesAllButUnreservedEvenTextsThatLookEncoded) {
    // Encoding works on bytes, not characters: one accented letter in UTF-8 gives "%C3%A9". The
    // last row passes a length of 3, because a string built from the bare literal would stop at
    // the zero byte.
    const std::pair<std::string, std::string> cases[] = {
        {"a b", "a%20b"},
        {"a&b", "a%26b"},
        {"\xc3\xa9", "%C3%A9"},
        {"~", "~"},
        {"Az09-._", "Az09-._"},
        {"%c3%a9", "%25c3%25a9"},
        {"%C3%A9", "%25C3%25A9"},
        {"%41%42", "%2541%2542"},
        {"%zz", "%25zz"},
        {"%41b", "%2541b"},
        {"%4", "%254"},
        {"a,b@c", "a%2Cb%40c"},
        {"", ""},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(libpvapi::URLEncode(text), expected) << text;
    }
}

TEST(MD5, KnownDigestsAndTheTokenedPassword) {
    EXPECT_EQ(libpvapi::MD5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(libpvapi::MD5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(libpvapi::MD5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // The length 7 keeps the zero and "def" inside the string. The equal digests thus show that
    // the digest stops at the zero, not that the string was cut short before the call.
    EXPECT_EQ(libpvapi::MD5Hex(std::string("abc\0def", 7)), libpvapi::MD5Hex("abc"))
        << "up to the first zero";
    // The password is hashed first, and its 32 hex digits are appended to the token and hashed
    // again. Token first, password digest second: the other order gives a different result.
    EXPECT_EQ(libpvapi::TokenedPassword("tok", "pw"), libpvapi::MD5Hex("tok" + libpvapi::MD5Hex("pw")));
    // One byte and 1000 bytes: the long password fills many of MD5's 64-byte blocks, the short one
    // not even one.
    for (const std::string& password : {std::string("x"), std::string(1000, 'p')}) {
        const std::string digest = libpvapi::TokenedPassword("t", password);
        EXPECT_EQ(digest.size(), 32u);
        // Upper-case digits would change the outer digest, since the inner one is hashed as text.
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

// Parses a small document anew for every test. The holder owns the tree, so node pointers taken
// from it are valid only as long as the fixture lives.
class XmlHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        // There is no white space between the tags, so the root's children are exactly a text
        // node, a, an empty b and a second b. Added blanks would become text nodes of their own
        // and shift the first and last child used below.
        const std::string text =
            "<result status=\"ok\">text<a node_name=\"renamed\" x=\"1\"/><b/><b y=\"\">second</b></result>";
        m_doc.reset(
            xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET));
        // A fatal failure in SetUp keeps the test body from running, so the body can use the root
        // without checking it.
        ASSERT_TRUE(m_doc);
    }
    xmlNodePtr Root() const { return xmlDocGetRootElement(m_doc.get()); }

    libpvapi::XmlDocHolder m_doc;
};

TEST_F(XmlHelpers, FindReadAndMap) {
    using namespace libpvapi;
    // The root's own text only: the "second" inside the last b is not joined to it, as reading the
    // whole content of the node would do.
    EXPECT_EQ(GetNodeText(Root()), "text");
    EXPECT_EQ(GetNodeText(nullptr), "");
    // The search stops at the first child of that name, even though the later b would have text to
    // offer.
    EXPECT_EQ(GetNodeText(FindChildElement(Root(), "b")), "") << "the first b has no text";
    EXPECT_EQ(FindChildElement(Root(), "B"), nullptr) << "names compare exactly";
    EXPECT_EQ(FindChildElement(nullptr, "b"), nullptr);
    const xmlNodePtr first_child = Root()->children;  // the text node
    // Started on a text node, the search moves along the siblings to the first element, here a.
    EXPECT_EQ(FirstElement(first_child), FindChildElement(Root(), "a"));
    // The map is asked for with the text node and describes a, so NodeToMap moves on to an element
    // as well. The element's name goes in under node_name before the attributes do, which is why
    // an attribute of that name wins.
    EXPECT_EQ(NodeToMap(first_child)["node_name"], "renamed") << "an attribute node_name overwrites";
    EXPECT_EQ(NodeToMap(first_child)["x"], "1");
    // Null gives one marker entry instead of an empty map, so a caller can look up node_name
    // without testing the pointer first.
    EXPECT_EQ(NodeToMap(nullptr), (std::map<std::string, std::string>{{"node_name", "empty_node"}}));
    const auto last = NodeToMap(Root()->last);
    EXPECT_EQ(last.at("node_name"), "b");
    // Read with at(), which throws for a missing key. The [] operator would add an empty text and
    // hide that the attribute was dropped.
    EXPECT_EQ(last.at("y"), "");
}

// A comma ends a piece, and what follows the last comma counts only if it isn't empty. So "a,,b"
// gives three pieces and "a,b," two. Blanks are kept, so callers who want trimmed ids have to trim
// them.
TEST(SplitIdList, PiecesBetweenCommas) {
    using libpvapi::SplitIdList;
    using List = std::vector<std::string>;
    EXPECT_EQ(SplitIdList(""), List{});
    EXPECT_EQ(SplitIdList("a"), List{"a"});
    // The extra parentheses are for the macro: the preprocessor would otherwise take the commas
    // inside the braces as separators between arguments.
    EXPECT_EQ(SplitIdList("a,,b"), (List{"a", "", "b"}));
    EXPECT_EQ(SplitIdList("a,b,"), (List{"a", "b"}));
    EXPECT_EQ(SplitIdList(" a , b"), (List{" a ", " b"}));
}

TEST(Version, TextsOfTheLibrary) {
    EXPECT_EQ(libpvapi::GetAPIVersion(), "1.2");
    const std::string info = libpvapi::ServiceAPI::GetVersionInfo();
    // Fixes the beginning of the text as far as "libXML2 v". The version numbers after it depend
    // on the installed libraries and are compared separately below.
    EXPECT_EQ(
        info.rfind(std::string("libparcelvia v") + PV_VERSION_TEXT + "\n\tAPI Version: 1.2\n\tlibXML2 v", 0),
        0u)
        << info;
    EXPECT_EQ(info.back(), '\n');
    // The versions of the libraries the program runs with: libxml2's dotted text names the same release
    // as its run-time number ("2.9.14" and "20914"), libcurl's is asked at run time.
    const std::string xml_version = info.substr(
        info.find("libXML2 v") + 9, info.find('\n', info.find("libXML2")) - info.find("libXML2 v") - 9);
    // The 9 used in the cut above is the length of "libXML2 v". The piece starts right after that
    // label and ends before the next line break.
    int major = 0;
    int minor = 0;
    int micro = 0;
    // All three numbers have to be read; a text such as "2.9" would fill two and fail here.
    ASSERT_EQ(std::sscanf(xml_version.c_str(), "%d.%d.%d", &major, &minor, &micro), 3) << xml_version;
    // Puts the dotted parts together as libxml2 does: 2, 9 and 14 give 20000 + 900 + 14 = 20914.
    // atoi stops at the first character that isn't a digit, so a suffix after the run-time number
    // does no harm.
    EXPECT_EQ(major * 10000 + minor * 100 + micro, std::atoi(xmlParserVersion)) << xml_version;
    EXPECT_NE(info.find(std::string("libcurl v") + curl_version_info(CURLVERSION_NOW)->version),
              std::string::npos)
        << info;
}

}  // namespace
