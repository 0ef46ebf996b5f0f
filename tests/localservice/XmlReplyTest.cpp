// The XML reply writer escapes everything it is given.
#include <gtest/gtest.h>

#include "XmlReply.h"

namespace {

// Checks the XML reply writer by comparing exact strings, first for XmlEscape alone and then for
// whole documents built through Root and printed by ToString. The exact comparison also fixes
// attribute order, the short form of empty elements and the final line feed.
TEST(XmlReplyTest, EscapesTextAndAttributes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The embedded null needs the explicit length of 9, or the string would end after "nul".
    // Control characters become question marks, while UTF-8 bytes pass unchanged.
    const Case cases[] = {
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<tag attr=\"x\">", "&lt;tag attr=&quot;x&quot;&gt;"},
        {"it's", "it&apos;s"},
        {"line\nnext\ttab\r", "line&#10;next&#9;tab&#13;"},
        {std::string("nul\0bell\x07", 9), "nul?bell?"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pvlocal::XmlEscape(c.in), c.out);
    }
}

TEST(XmlReplyTest, SuccessAndFailureForms) {
    pvlocal::XmlReply ok;
    ok.Root().AddTextChild("id", "a<b");
    ok.Root().AddChild("file").SetAttribute("name", "x\"y").SetAttribute("file_size", 12);
    EXPECT_EQ(ok.ToString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<result status=\"ok\"><id>a&lt;b</id><file name=\"x&quot;y\" file_size=\"12\"/></result>\n");

    // Fail discards children added earlier: the token must not appear beside the error.
    pvlocal::XmlReply failed;
    failed.Root().AddTextChild("token", "dropped");
    failed.Fail(6, "Invalid <session> & key");
    EXPECT_TRUE(failed.Failed());
    EXPECT_EQ(failed.ErrorCode(), 6);
    EXPECT_EQ(
        failed.ToString(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<result status=\"fail\"><error code=\"6\" text=\"Invalid &lt;session&gt; &amp; key\"/></result>\n");

    pvlocal::XmlReply upload;
    // Renaming the root leaves its status attribute in place.
    upload.SetRootName("upload_done");
    upload.Root().AddTextChild("file_id", "abc123");
    EXPECT_EQ(upload.ToString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<upload_done status=\"ok\"><file_id>abc123</file_id></upload_done>\n");
}

}  // namespace
