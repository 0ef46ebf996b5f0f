// The transport against a loopback server that answers with fixed reply texts, for replies the real
// servers never give: redirect-like text in a body, odd header letter case, wrong or over-long ranges,
// interim status lines.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SilentAcceptor.h"
#include "TempDir.h"
#include "libpvapicore.h"

namespace {

using libpvapi::ByteRange;
using libpvapi::core::TransferRequest;
using libpvapi::core::TransferResult;
using libpvapi::core::Transport;

// Answers one connection after the other with the given reply texts, then stops accepting.
class CannedServer {
public:
    // The thread starts in the body, once all the members that Serve uses exist. It gets its own
    // copy of the descriptor number, so it need not read m_listener while the destructor closes
    // it.
    explicit CannedServer(std::vector<std::string> replies) : m_replies(std::move(replies)) {
        m_thread = std::thread([this, listener = m_listener.Fd()] { Serve(listener); });
    }
    // The close must come before the join. A test may open fewer connections than there are
    // replies, as when an address is refused before any request; Serve then still waits in accept,
    // and a join alone would not return.
    ~CannedServer() {
        m_listener.Close();
        m_thread.join();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + path;
    }
    // The request heads received, in order; read after the transfer has ended.
    std::vector<std::string> Requests() const {
        // The serving thread appends to the same vector, so the copy is made under the lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void Serve(int listener) {
        // Each connection takes one reply text, so a redirect or a retry, which connects anew,
        // gets the next one. The number of replies is thus the number of requests that a case can
        // have answered.
        for (const std::string& reply : m_replies) {
            const int connection = accept(listener, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::string head;
            char buffer[4096];
            // A head may arrive in several pieces, so reading goes on until the empty line that
            // ends it. Bytes of an upload body that came in with the last piece stay in the text
            // as well.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
                // When the client closes early or the read fails, what has arrived so far is still
                // recorded as a request.
                if (got <= 0) {
                    break;
                }
                head.append(buffer, static_cast<std::size_t>(got));
            }
            {
                // Recorded before the reply goes out: a client that has its reply can then rely on
                // Requests() holding the head. The inner block frees the lock before the sending,
                // which may take time.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(head);
            }
            // A client that refuses a reply from its head may already have closed the connection.
            // MSG_NOSIGNAL turns the SIGPIPE that would end the whole test process into a plain
            // error return.
            send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            // Closing only the sending side marks the end of the reply, which a text without a
            // length depends on. What the client still sends is then read away, because closing a
            // socket with unread bytes can reset the connection and cost the client the end of the
            // reply.
            shutdown(connection, SHUT_WR);
            while (recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            close(connection);
        }
    }

    std::vector<std::string> m_replies;
    // Mutable so that the const Requests() can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    pvtest::SilentAcceptor m_listener;
    std::thread m_thread;
};

// Puts the length and the closing header behind the given lines, so status_and_headers must itself
// end in a line end. With "200 OK\r\n" and "ok" the reply is the status line, "Content-Length: 2",
// "Connection: close", an empty line and "ok".
std::string Reply(const std::string& status_and_headers, const std::string& body) {
    return "HTTP/1.1 " + status_and_headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

class TransportCannedTest : public ::testing::Test {
protected:
    TransportCannedTest() {
        m_settings.service_domain = "localhost";
        // The canned server speaks plain http, as a service whose endpoint is http.
        m_settings.plain_http_service = true;
        // Retries do not wait here, so a test that unexpectedly tries again fails quickly and does
        // not hang for the real pause.
        m_settings.timing.pause = [](std::chrono::milliseconds) {};
    }

    // Runs one transfer into a fresh file and hands back both the result and the bytes on disk.
    // `attempts` counts the tries after the first, so the default 0 means a single request, which
    // suits a server with a single reply.
    TransferResult Download(const std::string& url, ByteRange range, std::string* written, int attempts = 0,
                            int64_t expected_size = -1) {
        const std::string path = m_dir.File("out.bin");
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w+b"), &std::fclose);
        TransferRequest request =
            TransferRequest::Download({}, url, "Trovel test", file.get(), range, nullptr, nullptr);
        request.attempts = attempts;
        request.expected_size = expected_size;
        const TransferResult result = Transport(m_settings).Transfer(request);
        // Closes the file first: bytes still in the stdio buffer would be absent when the file is
        // read again by its path.
        file.reset();
        *written = pvtest::ReadFileBytes(path);
        return result;
    }

    pvtest::TempDir m_dir;
    libpvapi::core::TransportSettings m_settings;
};

TEST_F(TransportCannedTest, LocationCountsOnlyAsAHeaderOfTheFinalReply) {
    // The body looks like a header line with a target outside the service domain. A transport that
    // searched the whole reply text for it would refuse or follow a redirect that was never sent.
    const std::string body = "Location: https://evil.example/\r\nnot a header\r\n";
    CannedServer server({Reply("200 OK\r\n", body)});
    std::string written;
    const TransferResult result = Download(server.Url("/file"), ByteRange::Whole(), &written);
    EXPECT_EQ(result.code, 0) << result.response;
    EXPECT_EQ(written, body);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(TransportCannedTest, LocationHeaderNameIsMatchedInAnyLetterCase) {
    // The target is relative, so it resolves to this same server, whose second connection gives
    // the second reply. That the file holds just "ok" also shows that the page sent with the
    // redirect was not written.
    CannedServer server(
        {Reply("302 Found\r\nlOcAtIoN: /second\r\n", "<html>moved</html>"), Reply("200 OK\r\n", "ok")});
    std::string written;
    const TransferResult result = Download(server.Url("/first"), ByteRange::Whole(), &written);
    EXPECT_EQ(result.code, 0) << result.response;
    EXPECT_EQ(written, "ok");
    ASSERT_EQ(server.Requests().size(), 2u);
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest of the text.
    EXPECT_EQ(server.Requests()[1].rfind("GET /second HTTP/1.1\r\n", 0), 0u) << server.Requests()[1];
}

// `text` is looked for anywhere in the result text, while `written` must equal the whole content
// of the file.
struct RangeCase {
    const char* name;
    std::string reply;
    int32_t code;
    const char* text;
    const char* written;
};

TEST_F(TransportCannedTest, RangeRepliesAreChecked) {
    // Each case is asked for bytes 10 to 19, ten bytes. In the case with more bytes than asked,
    // the server starts at the right place but sends twenty bytes, 10 to 29; the first ten are
    // written, the rest is dropped and the transfer counts as good. A wrong start, a missing range
    // or a whole file leaves the target empty.
    const RangeCase cases[] = {
        {"range as asked", Reply("206 Partial Content\r\nContent-Range: bytes 10-19/100\r\n", "0123456789"),
         0, "partial transfer ok", "0123456789"},
        {"other start", Reply("206 Partial Content\r\nContent-Range: bytes 0-9/100\r\n", "0123456789"), -1,
         "answered with another range", ""},
        {"no Content-Range", Reply("206 Partial Content\r\n", "0123456789"), -1, "answered without the range",
         ""},
        {"whole file", Reply("200 OK\r\n", std::string(100, 'w')), -1, "HTTP status 200", ""},
        {"more bytes than asked",
         Reply("206 Partial Content\r\nContent-Range: bytes 10-29/100\r\n", "0123456789abcdefghij"), 0,
         "partial transfer ok", "0123456789"},
        {"redirect without a target", Reply("302 Found\r\n", "<html>moved</html>"), -1, "Invalid location",
         ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server({c.reply});
        std::string written;
        const TransferResult result = Download(server.Url("/file"), ByteRange::Through(10, 19), &written);
        EXPECT_EQ(result.code, c.code) << result.response;
        EXPECT_NE(result.response.find(c.text), std::string::npos) << result.response;
        EXPECT_EQ(written, c.written);
        ASSERT_EQ(server.Requests().size(), 1u);
        // Checked for the refused replies too, so that a refusal is known to come from the reply
        // and not from a wrong question. The line ends on both sides make it match one complete
        // header line.
        EXPECT_NE(server.Requests()[0].find("\r\nRange: bytes=10-19\r\n"), std::string::npos);
    }
}

TEST_F(TransportCannedTest, ADownloadIsWholeOnlyWhenItsByteCountMatchesWhatWasAnnounced) {
    struct Case {
        const char* name;
        std::string reply;
        int64_t expected_size;  // -1: the service did not say
        int32_t code;
        const char* text;
    };
    const std::string body(100, 'b');
    // Neither a length nor chunks: only the closed connection ends this body, and a broken
    // connection would look the same. The transfer is therefore refused even where the 100 bytes
    // match the size that the service named.
    const std::string closed = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
    // The chunk size is hexadecimal: 64 stands for the 100 bytes of the body, and the chunk of
    // size 0 marks the end. That mark makes the reply complete without a Content-Length.
    const std::string chunked =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n64\r\n" + body +
        "\r\n0\r\n\r\n";
    // Two numbers are compared with the 100 bytes received: the reply's own length and the size
    // named by the service, -1 when it named none. With 60 or 160 named, the download fails
    // although the reply is complete in itself.
    const Case cases[] = {
        {"announced length", Reply("200 OK\r\n", body), -1, 0, ""},
        {"announced length and the size the service named", Reply("200 OK\r\n", body), 100, 0, ""},
        {"chunked", chunked, 100, 0, ""},
        {"ended by closing, without a length", closed, -1, -1, "announced no length"},
        {"ended by closing, size known", closed, 100, -1, "announced no length"},
        {"longer than the service said", Reply("200 OK\r\n", body), 60, -1,
         "holds 100 bytes where the service announced 60"},
        {"shorter than the service said", Reply("200 OK\r\n", body), 160, -1,
         "holds 100 bytes where the service announced 160"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server({c.reply});
        std::string written;
        const TransferResult result =
            Download(server.Url("/file"), ByteRange::Whole(), &written, 0, c.expected_size);
        EXPECT_EQ(result.code, c.code) << result.response;
        EXPECT_NE(result.response.find(c.text), std::string::npos) << result.response;
    }
}

TEST_F(TransportCannedTest, InterimStatusLineIsRemovedFromTheReplyText) {
    // Both heads go out in one piece. Only the final one may open the result text, since a reader
    // takes the status from the first line.
    CannedServer server({"HTTP/1.1 100 Continue\r\n\r\n" + Reply("200 OK\r\n", "<result/>")});
    const TransferRequest request =
        TransferRequest::ServiceRequest({}, server.Url("/rest/?method=x"), "Trovel test");
    // A copy that allows no second try, as the server has just one reply to give.
    TransferRequest once = request;
    once.attempts = 0;
    const TransferResult result = Transport(m_settings).Transfer(once);
    EXPECT_EQ(result.code, 0) << result.response;
    EXPECT_EQ(result.response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << result.response;
    EXPECT_NE(result.response.find("\r\n\r\n<result/>"), std::string::npos);
}

TEST_F(TransportCannedTest, ReplyTextsWhoseFirstLineEndStandsAtTheirEndComeBackWhole) {
    // Header lines ended by a line feed alone: the reply text's first "\r\n" is the one in the body's
    // last bytes, where no further status line can follow it.
    struct Case {
        const char* name;
        std::string body;
    };
    // The result text has a line feed added after the body. For the body "ab\r" this makes the
    // last bytes "ab\r\n", so the first complete line end only arises at the very end of the text.
    const Case cases[] = {
        {"body ending in a carriage return", "ab\r"},
        {"body ending in a line end and one byte", "\r\nx"},
        {"body of a line end alone", "\r\n"},
        {"body of a carriage return alone", "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server({"HTTP/1.1 200 OK\nContent-Length: " + std::to_string(c.body.size()) +
                             "\nConnection: close\n\n" + c.body});
        TransferRequest request =
            TransferRequest::ServiceRequest({}, server.Url("/rest/?method=auth.createToken"), "Trovel test");
        request.attempts = 0;
        TransferResult result;
        // Looking for a status line past the end of a std::string can throw. A throw is noted for
        // its case here, and the loop goes on with the others.
        EXPECT_NO_THROW(result = Transport(m_settings).Transfer(request));
        EXPECT_EQ(result.code, 0) << result.response;
        EXPECT_EQ(result.response.rfind("HTTP/1.1 200 OK\n", 0), 0u) << result.response;
        // Guards the subtraction below, which is unsigned: with a shorter text it would wrap round
        // and substr would throw.
        ASSERT_GT(result.response.size(), c.body.size());
        EXPECT_EQ(result.response.substr(result.response.size() - c.body.size() - 1), c.body + "\n");
    }
}

TEST_F(TransportCannedTest, AFileMovesOverPlainHttpOnlyWhereTheServiceItselfIsPlainHttp) {
    const std::string path = m_dir.File("up.bin");
    {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
        std::fputs("upload bytes", file.get());
    }
    struct Case {
        bool upload;
        bool plain_service;
        const char* refusal;  // the start of the refusal; null: the file moves
    };
    // The server speaks plain http in all four cases; only the setting differs, so the setting
    // alone decides. The uploads come first because they read the file that the downloads then
    // overwrite.
    const Case cases[] = {
        {true, true, nullptr},
        {true, false, "Upload address refused: the file goes only to an https address"},
        {false, true, nullptr},
        {false, false, "Download address refused: the file comes only from an https address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.upload ? "upload" : "download") +
                     (c.plain_service ? ", plain http service" : ", https service"));
        CannedServer server({Reply("200 OK\r\n", c.upload ? "file_id=abcd1234\n" : "download bytes")});
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), c.upload ? "rb" : "r+b"),
                                                   &std::fclose);
        TransferRequest request =
            c.upload ? TransferRequest::Upload({}, server.Url("/upload?u=1"), "Trovel test", file.get(), 0, 0,
                                               false, nullptr, nullptr)
                     : TransferRequest::Download({}, server.Url("/dl/t0k3n/up.bin"), "Trovel test",
                                                 file.get(), ByteRange::Whole(), nullptr, nullptr);
        request.attempts = 0;
        m_settings.plain_http_service = c.plain_service;
        const TransferResult result = Transport(m_settings).Transfer(request);
        if (c.refusal == nullptr) {
            EXPECT_EQ(result.code, 0) << result.response;
            EXPECT_EQ(server.Requests().size(), 1u);
        } else {
            EXPECT_EQ(result.code, -1) << result.response;
            EXPECT_EQ(result.response.rfind(c.refusal, 0), 0u) << result.response;
            // The last but one part of the download path stands for a secret, so the refusal may
            // not quote the address.
            EXPECT_EQ(result.response.find("t0k3n"), std::string::npos) << result.response;
            // The refusal comes before a request is sent. The server thread is then still waiting
            // and ends when the destructor closes the listener.
            EXPECT_TRUE(server.Requests().empty());
        }
    }
}

TEST_F(TransportCannedTest, UnansweringHostUsesEveryAttempt) {
    int pauses = 0;
    // Replaces the fixture's silent pause to check the length asked for. The test sets no retry
    // pause of its own, so the 10000 ms are the default.
    m_settings.timing.pause = [&pauses](std::chrono::milliseconds pause) {
        EXPECT_EQ(pause.count(), 10000);
        ++pauses;
    };
    // Nothing listens on port 1 of the loopback interface.
    const TransferRequest request =
        TransferRequest::ServiceRequest({}, "http://127.0.0.1:1/rest/", "Trovel test");
    const TransferResult result = Transport(m_settings).Transfer(request);
    EXPECT_EQ(result.code, 7);
    EXPECT_EQ(result.response, "Curl error text: Couldn't connect to server\n");
    // Three pauses lie between four tries; after the last failure there is none. The code 7 is
    // libcurl's for a failed connect.
    EXPECT_EQ(pauses, 3);
}

TEST_F(TransportCannedTest, SecretsInAReplyNeverReachTheTransferLog) {
    struct Case {
        const char* name;
        std::string body;
        const char* secret;
        const char* kept;
    };
    // Every secret sits in a different form: double quotes, single quotes, an attribute whose name
    // only ends in "password", and element text.
    const Case cases[] = {
        {"download password of a listed file",
         "<result><file id=\"f1\" name=\"a.txt\" password=\"dl-s3cret\"/></result>", "dl-s3cret",
         "name=\"a.txt\""},
        {"folder password in single quotes", "<result><folder id='d1' password='fold-s3cret'/></result>",
         "fold-s3cret", "id='d1'"},
        {"password digest attribute", "<result><x tokened_password=\"dig-s3cret\"/></result>", "dig-s3cret",
         "<x tokened_password="},
        {"password element", "<result><password>el-s3cret</password></result>", "el-s3cret", "<password>"},
        {"session key element", "<result><session_key>SK-s3cret</session_key></result>", "SK-s3cret",
         "<session_key>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CannedServer server({Reply("200 OK\r\n", c.body)});
        TransferRequest request =
            TransferRequest::ServiceRequest({}, server.Url("/rest/?method=folder.getInfo"), "Trovel test");
        request.attempts = 0;
        const TransferResult result = Transport(m_settings).Transfer(request);
        EXPECT_EQ(result.code, 0) << result.response;
        EXPECT_EQ(result.log.find(c.secret), std::string::npos) << result.log;
        // The text around the secret must survive, so masking cannot be met by leaving the reply
        // out of the log.
        EXPECT_NE(result.log.find(c.kept), std::string::npos) << result.log;
    }
}

}  // namespace
