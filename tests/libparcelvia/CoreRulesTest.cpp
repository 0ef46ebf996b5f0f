// The transport's pure rules: masking, redirect targets and the number helpers of the upload protocol.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "libpvapicore.h"

namespace {

using libpvapi::core::IsAcceptableRedirect;
using libpvapi::core::MaskSecrets;
using libpvapi::core::ResolveRedirect;

// One masking example: text goes into MaskSecrets, secret must not occur anywhere in the result,
// and kept must still be found in it. When kept starts right after the secret value, as
// "&file_id=abc123" does, it also shows that the mask stops at the delimiter and swallows nothing
// behind it.
struct MaskCase {
    const char* text;
    const char* secret;  // must be gone
    const char* kept;    // must stay
};

// Covers the ways a value can end: an ampersand, a blank, a line break, an opening tag, a closing
// quote, an escaped quote-side attribute, or simply the end of the text. The same login text
// appears twice because one row can check only one secret, and it holds two.
TEST(Masking, HidesEverySecretValueButKeepsTheRest) {
    const MaskCase cases[] = {
        {"?method=files.getInfo&session_key=S3CR3T&file_id=abc123", "S3CR3T", "&file_id=abc123"},
        {"?method=auth.createToken&api_key=PVLOCAL001&api_version=1.2", "PVLOCAL001", "&api_version=1.2"},
        {"?method=auth.login&user_name=a&token=T0K3N&tokened_password=0123456789abcdef", "0123456789abcdef",
         "&user_name=a&token="},
        {"?method=auth.login&user_name=a&token=T0K3N&tokened_password=0123456789abcdef", "T0K3N",
         "&tokened_password="},
        {"<result><token>T0K3N</token></result>", "T0K3N", "<token>"},
        {"<result><token>T0K3N", "T0K3N", "<result><token>"},
        {"https://fs1.localhost/u?folder_id=1&password=hunter2", "hunter2",
         "https://fs1.localhost/u?folder_id=1&password="},
        {"<result><session_key>SK-77</session_key><email>a@b</email></result>", "SK-77",
         "<email>a@b</email>"},
        {"GET /x?session_key=AAA&session_key=BBB HTTP/1.1", "BBB", "HTTP/1.1"},
        {"/rest/?method=x&password=p%40ss\r\nHost: api", "p%40ss", "\r\nHost: api"},
        {"<file url=\"https://fs1.localhost/f?a=1&amp;password=pw9\" name=\"n\"/>", "pw9", "\" name=\"n\"/>"},
        {"<file id=\"a\" password=\"attr-pw\"/>", "attr-pw", "<file id=\"a\" password=\""},
    };
    // The trace prints the input with a failure, since the rows share the same two checks.
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string masked = MaskSecrets(c.text);
        EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
        EXPECT_NE(masked.find(c.kept), std::string::npos) << masked;
    }
    // A text without a secret must come back unchanged, so whole strings are compared here and not
    // just parts.
    EXPECT_EQ(MaskSecrets("?method=x&file_id=abc"), "?method=x&file_id=abc");
    // The name is matched by its ending: mypassword ends in password and is masked, while
    // password_hint only starts with it and stays readable. The mask is eight asterisks whatever
    // the value's length, so "hidden" with its six letters does not show how long it was.
    EXPECT_EQ(MaskSecrets("?a=1&mypassword=hidden"), "?a=1&mypassword=********") << "a name ending in one";
    EXPECT_EQ(MaskSecrets("?a=1&password_hint=visible"), "?a=1&password_hint=visible")
        << "only names ending in one";
}

// One redirect decision: from is the address that answered, target is the redirect value as
// received, which may be relative.
struct RedirectCase {
    const char* from;
    const char* target;
    bool accepted;
};

TEST(Redirects, OnlyOneLabelInTheServiceDomainAndNoDowngrade) {
    const RedirectCase cases[] = {
        {"https://fs1.localhost:4443/f/a", "https://fs2.localhost:4443/f/a", true},
        {"https://fs1.localhost:4443/f/a", "https://WWW.LOCALHOST:4443/", true},
        {"https://fs1.localhost:4443/f/a", "/x", true},
        {"https://fs1.localhost:4443/f/a", "b?c=1", true},
        {"https://fs1.localhost:4443/f/a", "https://evil.example/", false},
        {"https://fs1.localhost:4443/f/a", "https://localhost.evil.example/", false},
        {"https://fs1.localhost:4443/f/a", "https://localhostx/", false},
        {"https://fs1.localhost:4443/f/a", "https://a.b.localhost/", false},
        {"https://fs1.localhost:4443/f/a", "https://.localhost/", false},
        {"https://fs1.localhost:4443/f/a", "http://fs2.localhost/", false},
        {"http://fs1.localhost/f/a", "http://fs2.localhost/", true},
        {"https://fs1.localhost:4443/f/a", "https://user:pw@fs2.localhost/", false},
        {"https://fs1.localhost:4443/f/a", "https://fs2.localhost@evil.example/", false},
        {"https://fs1.localhost:4443/f/a", "//evil.example/x", false},
        {"https://fs1.localhost:4443/f/a", "ftp://fs2.localhost/", false},
        {"https://fs1.localhost:4443/f/a", "https://fs2.localhost\r\nX: y", false},
    };
    for (const RedirectCase& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.target);
        std::string why;
        EXPECT_EQ(IsAcceptableRedirect(c.from, c.target, "localhost", &why), c.accepted) << why;
        if (!c.accepted) {
            // A refusal has to give its reason. For accepted targets the text is left unchecked.
            EXPECT_FALSE(why.empty());
        }
    }
}

// A target starting with a slash replaces the path and drops the old query; a bare name replaces
// only the last path segment, so /a/b with "c" gives /a/c and the port stays. A full address is
// taken as it is.
TEST(Redirects, RelativeTargetsKeepSchemeAndHost) {
    EXPECT_EQ(ResolveRedirect("https://h1.localhost/a/b?q=1", "/x"), "https://h1.localhost/x");
    EXPECT_EQ(ResolveRedirect("https://h1.localhost:8443/a/b", "c"), "https://h1.localhost:8443/a/c");
    EXPECT_EQ(ResolveRedirect("https://h1.localhost/a", "https://h2.localhost/z"), "https://h2.localhost/z");
}

TEST(UploadNumbers, ReadTheServicesCounts) {
    using namespace libpvapi::core;
    // -1 means the marker was not found, which keeps it apart from a real count of 0.
    EXPECT_EQ(NumberAfterMarker("abc", "x"), -1);
    EXPECT_EQ(NumberAfterMarker("size=77;", "size="), 77);
    EXPECT_EQ(NumberAfterHeaders("HTTP/1.1 200 OK\r\n\r\n1048576\n200000\n"), 1048576);
    EXPECT_EQ(NumberAfterHeaders("HTTP/1.1 200 OK\r\n"), -1);
    // With the blank line present but no digits after it the answer is 0; without the blank line,
    // as in the row above, it is -1.
    EXPECT_EQ(NumberAfterHeaders("HTTP/1.1 200 OK\r\n\r\nnone"), 0);
    EXPECT_EQ(SecondLineNumber("HTTP/1.1 200 OK\r\n\r\n1048576\n200000\n"), 200000);
    // The body has one line here, so there is no second number to read.
    EXPECT_EQ(SecondLineNumber("HTTP/1.1 200 OK\r\n\r\n1048576"), -1);
    EXPECT_EQ(SecondLineNumber("no headers"), -1);
    // 6000000000 does not fit into 32 bits, so this fails if a count is narrowed on its way.
    EXPECT_EQ(NumberAfterHeaders("HTTP/1.1 200 OK\r\n\r\n6000000000\n"), 6000000000LL);
}

TEST(UploadNumbers, FileSizeMeasuresAndRewinds) {
    // The deleter closes the temporary file even when an assertion leaves the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    std::fputs("twelve bytes", file.get());
    EXPECT_EQ(libpvapi::core::FileSize(file.get()), 12);
    // Writing left the position at 12; measuring must put it back to 0, so that a following read
    // starts with the first byte.
    EXPECT_EQ(std::ftell(file.get()), 0);
    EXPECT_EQ(libpvapi::core::FileSize(nullptr), -1);
}

}  // namespace
