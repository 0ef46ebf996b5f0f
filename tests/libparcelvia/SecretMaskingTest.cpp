// The masking of secrets against the forms the program's readers take them from: every form of a reply
// element or attribute that the reply parser accepts, query keys as servers read them, and the service's
// download and upload addresses.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "libparcelviaapi.h"
#include "libpvapicore.h"
#include "pvrequest.h"
#include "pvxml.h"

namespace {

using libpvapi::MaskReplySecrets;
using libpvapi::core::MaskSecrets;

// ParseResponse() and MaskReplySecrets() are given a complete reply, so the body needs a status
// line, a header and the empty line that separates them from it.
std::string Http(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + body;
}

// How a reader takes the value out of the parsed reply.
using Reader = std::string (*)(xmlDocPtr doc);

// The node belongs to the document and is valid only as long as the document is.
xmlNodePtr Root(xmlDocPtr doc) {
    return xmlDocGetRootElement(doc);
}

// The name is a template argument so that each instance is a plain function without state, which
// is what the Reader pointer can hold. A capturing lambda would not convert to it.
template <const char* Name>
std::string ElementText(xmlDocPtr doc) {
    return libpvapi::GetNodeText(libpvapi::FindChildElement(Root(doc), Name));
}

// Goes through the library's own attribute map rather than libxml calls, so a prefixed name such
// as p:password is looked up the way the library does it.
template <const char* Element, const char* Attribute>
std::string AttributeOf(xmlDocPtr doc) {
    return libpvapi::LookupIn(libpvapi::NodeToMap(libpvapi::FindChildElement(Root(doc), Element)))(Attribute);
}

// For attributes on the root element itself, where there is no child to find first.
template <const char* Attribute>
std::string RootAttribute(xmlDocPtr doc) {
    return libpvapi::LookupIn(libpvapi::NodeToMap(Root(doc)))(Attribute);
}

// Reads through UploadInfo, so the form counts as accepted only if the library's own type takes
// the identifier from it.
std::string UploadIdentifier(xmlDocPtr doc) {
    libpvapi::UploadInfo info;
    info.Read(libpvapi::LookupIn(libpvapi::RootChildAttributes(doc, "upload")));
    return info.upload_identifier;
}

// The secret is only a part of this value: the test looks for the path segment inside the whole
// address.
std::string DownloadAddress(xmlDocPtr doc) {
    libpvapi::DownloadInfo info;
    info.Read(libpvapi::LookupIn(libpvapi::RootChildAttributes(doc, "download")));
    return info.url;
}

// The parser has already resolved the &amp; in the attribute, so the address returned here holds a
// plain ampersand while the raw reply does not.
std::string DirectDownloadAddress(xmlDocPtr doc) {
    libpvapi::FileInfo info;
    info.Read(libpvapi::LookupIn(libpvapi::RootChildAttributes(doc, "file")));
    return info.direct_download_url;
}

// Named arrays with static storage are needed because a string literal cannot be a template
// argument.
constexpr char kPassword[] = "password";
constexpr char kSessionKey[] = "session_key";
constexpr char kToken[] = "token";
constexpr char kFile[] = "file";
constexpr char kFilePassword[] = "file_password";

// One way to write a secret in a reply, paired with the reader that takes it out. The pairing
// proves that a form matters before its masking is checked.
struct ReplyForm {
    const char* name;
    // Only the XML; the test puts the HTTP part in front. It must contain the closing result tag,
    // because the test cuts there to get a broken reply.
    std::string body;
    Reader read;
    std::string secret;  // what the reader takes (a part of it), and what must not survive
    std::string kept;    // what the masked reply still shows
};

// For each form: the reader must find the secret in the plain reply, the masked reply must lose it
// yet still parse, and the message for a damaged reply must not show it either.
TEST(SecretMasking, NoSecretSurvivesInAnyFormTheReplyReaderTakesItFrom) {
    // Several forms defeat a search for the nearest closing tag: with "</password>" inside a
    // comment or a nested element, the secret stands after the first such tag. The upload form
    // holds its identifier twice, in the address and in an attribute, and both must go.
    const ReplyForm forms[] = {
        {"element with an attribute", "<result><password type=\"x\">pw-typed</password></result>",
         ElementText<kPassword>, "pw-typed", "<password type=\"x\">"},
        {"element name followed by a blank", "<result><password >pw-blank</password ></result>",
         ElementText<kPassword>, "pw-blank", "<password >"},
        {"element name followed by a line break", "<result><session_key\n>sk-break</session_key\n></result>",
         ElementText<kSessionKey>, "sk-break", "<session_key\n>"},
        {"element with a namespace prefix",
         "<result xmlns:p=\"urn:p\"><p:session_key>sk-prefixed</p:session_key></result>",
         ElementText<kSessionKey>, "sk-prefixed", "<p:session_key>"},
        {"element text after a comment that holds the closing tag",
         "<result><password><!-- </password> -->pw-commented</password></result>", ElementText<kPassword>,
         "pw-commented", "</result>"},
        {"element text in a CDATA section", "<result><token><![CDATA[tk-cdata]]></token></result>",
         ElementText<kToken>, "tk-cdata", "<token>"},
        {"element text after a nested element of the same name",
         "<result><password><password>x</password>pw-nested</password></result>", ElementText<kPassword>,
         "pw-nested", "</result>"},
        {"element text between line breaks", "<result><token>\ntk-lines\n</token></result>",
         ElementText<kToken>, "tk-lines", "<token>"},
        {"attribute in single quotes, blanks around the equals sign",
         "<result><file id=\"f1\" password = 'pw-single'/></result>", AttributeOf<kFile, kPassword>,
         "pw-single", "id=\"f1\""},
        {"attribute after line breaks", "<result><file\nid=\"f1\"\npassword\n=\n\"pw-lines\"/></result>",
         AttributeOf<kFile, kPassword>, "pw-lines", "id=\"f1\""},
        {"attribute with a namespace prefix",
         "<result xmlns:p=\"urn:p\"><file id=\"f1\" p:password=\"pw-prefixed\"/></result>",
         AttributeOf<kFile, kPassword>, "pw-prefixed", "id=\"f1\""},
        {"attribute whose name ends in a secret name",
         "<result><file id=\"f1\" file_password=\"pw-suffixed\"/></result>",
         AttributeOf<kFile, kFilePassword>, "pw-suffixed", "id=\"f1\""},
        {"attribute of the root", "<result status=\"ok\" session_key=\"sk-root\"></result>",
         RootAttribute<kSessionKey>, "sk-root", "status=\"ok\""},
        {"upload identifier, also in the upload address",
         "<result><upload url=\"https://fs1.localhost:4443/upload?u=up-ident\" "
         "upload_identifier=\"up-ident\" "
         "max_file_size=\"0\" extra_info=\"x\"/></result>",
         UploadIdentifier, "up-ident", "https://fs1.localhost:4443/upload?u="},
        {"download address of a protected file",
         "<result><download file_id=\"abcdef\" url=\"https://fs2.localhost:4443/dl/dl-token-1/report.pdf\" "
         "name=\"report.pdf\" file_size=\"3\"/></result>",
         DownloadAddress, "dl-token-1", "url=\"https://fs2.localhost:4443/********/report.pdf\""},
        {"direct download address of a listed file",
         "<result><file id=\"abcdef\" name=\"a.txt\" "
         "direct_download_url=\"https://fs1.localhost/dl/dl-token-2/a.txt?x=1&amp;y=2\"/></result>",
         DirectDownloadAddress, "dl-token-2",
         "https://fs1.localhost/********/a.txt?x=********&amp;y=********"},
    };
    for (const ReplyForm& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string reply = Http(form.body);
        xmlDocPtr raw = nullptr;
        const libpvapi::ResultInfo result = libpvapi::ParseResponse(reply, &raw);
        // Takes over the document before the assertions below, since a failing ASSERT leaves the
        // test at once.
        const libpvapi::XmlDocHolder doc(raw);
        // A form that does not parse would make the later checks meaningless, so the test stops
        // here instead of going on.
        ASSERT_EQ(result.GetResult(), 0) << result.GetMessage();
        ASSERT_NE(doc, nullptr);
        // A substring search, because the reader may return more than the secret: line breaks
        // around "tk-lines", or the full address around "dl-token-1".
        EXPECT_NE(form.read(doc.get()).find(form.secret), std::string::npos)
            << "the reader does not take the value: the form is not one it accepts";
        const std::string masked = MaskReplySecrets(reply);
        EXPECT_EQ(masked.find(form.secret), std::string::npos) << masked;
        // Guards against masking too much; a function that blanked the whole reply would pass the
        // check above but fail here.
        EXPECT_NE(masked.find(form.kept), std::string::npos) << masked;
        // A masked reply is still a reply (as the log shows it).
        xmlDocPtr again = nullptr;
        // The mask must leave tags and quotes intact, or the masked text would no longer be
        // well-formed XML.
        EXPECT_EQ(libpvapi::ParseResponse(masked, &again).GetResult(), 0) << masked;
        libpvapi::XmlDocHolder held(again);
        // A rejected reply shows its text in the result's message, masked alike.
        const std::string cut = reply.substr(0, reply.rfind("</result>"));
        // Without its last closing tag the XML is not well-formed, so the parser takes its
        // rejecting path. The headers stand before the body, so the cut text is not empty for
        // these forms.
        const libpvapi::ResultInfo rejected = libpvapi::ParseResponse(cut.empty() ? reply : cut, nullptr);
        EXPECT_EQ(rejected.GetMessage().find(form.secret), std::string::npos) << rejected.GetMessage();
    }
}

// Like ReplyForm but without a reader: these texts go straight to MaskSecrets(), not through the
// reply parser.
struct TextForm {
    const char* name;
    std::string text;
    std::string secret;
    std::string kept;
};

// Each text loses its secret, keeps what stands around it, and a second
// masking changes nothing.
void ExpectMaskedKeeping(const std::vector<TextForm>& forms) {
    // Uses EXPECT throughout, so one failing form does not hide the results of those after it.
    for (const TextForm& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string masked = MaskSecrets(form.text);
        EXPECT_EQ(masked.find(form.secret), std::string::npos) << masked;
        EXPECT_NE(masked.find(form.kept), std::string::npos) << masked;
        // A mask already in place has to be seen as a value again and replaced by the same mask,
        // neither growing nor eating into the text behind it.
        EXPECT_EQ(MaskSecrets(masked), masked) << "masking twice changes nothing";
    }
}

// Covers the spelling of the key, the character before it and the end of the value. The key itself
// stays as written.
TEST(SecretMasking, QueryKeysInEveryFormAServerReads) {
    // In the percent-escaped form %77 stands for "w", so the key reads as password once decoded,
    // but the output keeps pass%77ord. In the XML form the value ends before &amp; and the
    // following b=1 survives. The last form looks for the second of two equal keys, so stopping
    // after one match would fail.
    const std::vector<TextForm> forms = {
        {"upper-case key", "?method=a&PASSWORD=qp-upper&b=1", "qp-upper", "&b=1"},
        {"mixed-case key", "?method=a&Password=qp-mixed", "qp-mixed", "?method=a&Password="},
        {"semicolon before the key", "?method=a;password=qp-semicolon", "qp-semicolon", ";password="},
        {"key written in XML", "<a href=\"?method=a&amp;password=qp-xml&amp;b=1\"/>", "qp-xml", "&amp;b=1"},
        {"percent-escaped key", "?method=a&pass%77ord=qp-escaped", "qp-escaped", "&pass%77ord="},
        {"key ending in a secret name", "?method=a&file_password=qp-suffix", "qp-suffix", "&file_password="},
        {"mixed-case session key", "?method=a&Session_Key=qp-session", "qp-session", "?method=a"},
        {"upload identifier", "&UPLOAD_IDENTIFIER=qp-upload&userfile=a.txt", "qp-upload", "&userfile=a.txt"},
        {"key at the start of the text", "password=qp-start", "qp-start", "password="},
        {"key after a blank", "Using password=qp-blank now", "qp-blank", " now"},
        {"two keys of the same name", "?session_key=qp-one&session_key=qp-two", "qp-two", "?session_key="},
    };
    ExpectMaskedKeeping(forms);
    // The end of the name decides: file_password is masked above, while password_hint and
    // passwords go on after the secret name and keep their values.
    EXPECT_EQ(MaskSecrets("?method=a&password_hint=visible&passwords=2"),
              "?method=a&password_hint=visible&passwords=2")
        << "a name that only holds a secret name is no secret";
}

// Texts that quote a secret as a person, a header or another format writes it: the error texts of a
// server, a reply copied into a message, an address handed on as a query value.
TEST(SecretMasking, NamedValuesAndAddressesInOtherForms) {
    // Quoted values must lose their content but keep the quotes and the next pair. In the encoded
    // address, %2F separates segments as a slash would, so "dl" and "nv-encoded" fall under one
    // mask. In the last form the quote opened on the first line must not pair with the one on the
    // second, or the api_key value would be taken for text outside quotes.
    const std::vector<TextForm> forms = {
        {"name, colon and blank", "Password: nv-colon", "nv-colon", "Password: "},
        {"name and colon", "token:nv-tight", "nv-tight", "token:"},
        {"blanks around the equals sign", "session_key = nv-spaced here", "nv-spaced", " here"},
        {"quoted pair", "{\"password\": \"nv-json\", \"name\": \"kept\"}", "nv-json", "\"kept\""},
        {"quoted pair without blanks", "{\"api_key\":\"nv-json2\"}", "nv-json2", "{\"api_key\":\""},
        {"single-quoted pair", "{'upload_identifier': 'nv-single'}", "nv-single", "{'upload_identifier': '"},
        {"name ending in a secret name, upper case", "FILE_PASSWORD = nv-upper", "nv-upper", "FILE_PASSWORD"},
        {"percent-encoded address", "redirect=https%3A%2F%2Ffs1.localhost%2Fdl%2Fnv-encoded%2Freport.pdf&x=1",
         "nv-encoded", "https%3A%2F%2Ffs1.localhost%2F********%2Freport.pdf&x=1"},
        {"percent-encoded address in lower case with a query",
         "https%3a%2f%2ffs1.localhost%2fupload%3fu%3dnv-query", "nv-query", "https%3a%2f%2ffs1.localhost"},
        {"ftp address", "Invalid download address: \"ftp://fs1.localhost/dl/nv-ftp/a.bin\"", "nv-ftp",
         "ftp://fs1.localhost/********/a.bin\""},
        {"file address", "file:///home/u/nv-file/a.bin", "nv-file", "file:///********/a.bin"},
        {"address of a scheme with a digit and a plus", "svn+ssh2://h/nv-odd/x", "nv-odd", "svn+ssh2://h/"},
        {"a quote left open on the line before", "password=\"s3c\n<e api_key=\"nv-open\"/>", "nv-open",
         "<e api_key=\""},
    };
    ExpectMaskedKeeping(forms);
    // Ordinary sentences that must come out unchanged: a secret name with no separator after it,
    // names that merely begin like one, and a quoted id with no secret name before it.
    for (const char* plain : {"the password is wrong", "password_hint: visible", "tokens = 2",
                              "Invalid file ID \"abc12\" on download request"}) {
        EXPECT_EQ(MaskSecrets(plain), plain);
    }
}

// Holds the complete expected text, so these cases fix what is replaced as well as what is kept,
// down to the number of masks.
struct AddressForm {
    const char* name;
    std::string text;
    std::string masked;
};

// Fixes the shape of a masked address: scheme, host and port stay, the path segments before the
// last collapse into a single mask, and query values are masked depending on their key.
TEST(SecretMasking, AddressesKeepTheirSchemeHostAndFileName) {
    const AddressForm forms[] = {
        {"download address", "Setting URL to https://fs1.localhost:4443/dl/0a1b2c3d4e5f/report%20v2.pdf\n",
         "Setting URL to https://fs1.localhost:4443/********/report%20v2.pdf\n"},
        {"upload address with the client's fields",
         "Using upload url "
         "https://fs1.localhost:4443/upload?u=0a1b2c&MAX_FILE_SIZE=0&UPLOAD_IDENTIFIER=0a1b2c"
         "&extra_info=trovel&userfile=a.txt&description=d&password=pw&folder_id=12&notify_uploader=0"
         "&filesize=5&chunked=1",
         "Using upload url https://fs1.localhost:4443/upload?u=********&MAX_FILE_SIZE=0"
         "&UPLOAD_IDENTIFIER=********&extra_info=********&userfile=a.txt&description=d&password=********"
         "&folder_id=12&notify_uploader=0&filesize=5&chunked=1"},
        {"transport line", "\nURL: HTTPS://FS3.localhost/a/b/c/name.bin retry: 3\n",
         "\nURL: HTTPS://FS3.localhost/********/name.bin retry: 3\n"},
        {"address ending in a slash", "https://fs1.localhost/t0k3n/folder/",
         "https://fs1.localhost/********/folder/"},
        {"address with user information and a fragment", "https://user:pw@fs1.localhost/k/f.txt#frag-token",
         "https://********@fs1.localhost/********/f.txt#********"},
        {"one path segment", "https://fs1.localhost/upload", "https://fs1.localhost/upload"},
        {"request to the endpoint",
         "https://api.localhost:4443/rest/?method=files.getInfo&session_key=sk&file_id=ab",
         "https://api.localhost:4443/rest/?method=files.getInfo&session_key=********&file_id=ab"},
        {"endpoint", "https://api.localhost:4443/rest/", "https://api.localhost:4443/rest/"},
        {"redirect target outside the service", "redirect outside: https://evil.example/dl/t0k3n/f.bin",
         "redirect outside: https://evil.example/dl/t0k3n/f.bin"},
        {"two addresses in a line", "a http://h/x/y/z b https://h/p/q c",
         "a http://h/********/z b https://h/********/q c"},
    };
    for (const AddressForm& form : forms) {
        SCOPED_TRACE(form.name);
        EXPECT_EQ(MaskSecrets(form.text), form.masked);
        // Starts from the expected text rather than from the first result, so it checks the repeat
        // on its own even when the comparison above fails.
        EXPECT_EQ(MaskSecrets(form.masked), form.masked) << "masking twice changes nothing";
    }
}

}  // namespace
