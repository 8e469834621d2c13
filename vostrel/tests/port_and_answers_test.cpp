/*
 * Compares port parsing and HTTP answer building with exact expected results, so a changed space,
 * letter case or line end in the answers already fails here.
 */
#include "http/http_answers.h"
#include "http/port_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PortText, TheRulesOfTheHost) {
    // No value means the text names no port, which differs from port 0: "0" and 31 zeros both give
    // 0, while 65536, one past the largest quint16, gives none. Reading stops at the first
    // character after the digits, so "80abc" is 80.
    struct Row { QByteArray text; std::optional<quint16> port; } rows[] = {
        {"8080", 8080}, {"80abc", 80}, {"0", 0}, {"65535", 65535},
        {"65536", std::nullopt}, {"99999999999", std::nullopt},
        {"", std::nullopt}, {QByteArray(32, '1'), std::nullopt}, {QByteArray(31, '0') , 0},
        {"http", 80}, {"  http  ", 80}, {"no-such-service-x", std::nullopt}, {"   ", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(http::portFromText(row.text), row.port) << row.text.constData();
}

TEST(Answers, NotFoundBodyIsExactAndEscapesThePath) {
    EXPECT_EQ(http::notFoundBody("/a.htm"),
              "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested URL "
              "/a.htm was not found on this server.<P></BODY></HTML>\r\n");
    EXPECT_EQ(http::notFoundBody("/<script>&\""),
              "<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD><BODY><H1>404 Not Found</H1>The requested URL "
              "/&lt;script&gt;&amp;&quot; was not found on this server.<P></BODY></HTML>\r\n");
}

TEST(Answers, HeaderLines) {
    EXPECT_EQ(http::answerHeader("HTTP/1.0", "200 OK", "text/html", 12, ""),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 12\r\n\r\n");
    // The empty last argument above leaves the Connection line out; a length of 0 is still
    // written.
    EXPECT_EQ(http::answerHeader("HTTP/1.1", "404 Not Found", "text/html", 0, "close"),
              "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

} // namespace
