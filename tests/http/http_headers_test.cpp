#include <gtest/gtest.h>

#include "common/byte_string.h"
#include "http/request_headers.h"
#include "http/response_headers.h"

namespace corvasse {
namespace {

using Lines = std::vector<std::string>;

ResponseHeaders Parsed(const Lines& lines) {
    ResponseHeaders response;
    for (const auto& line : lines) response.RawHeaders().Add(line);
    response.ProcessHeaders();
    return response;
}

TEST(RequestHeadersTest, TheProgramsRequestCarriesHostAcceptAndUserAgentOnly) {
    RequestHeaders request;
    request.Host = "example.com:8080";
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Lines(), (Lines{"Host: example.com:8080", "Accept: text/html, */*",
                                                   "User-Agent: Mozilla/3.0 (compatible; Corvasse)"}));
}

TEST(RequestHeadersTest, ChallengedRequestsCarryAuthorizationLast) {
    RequestHeaders request;
    request.Host = "h";
    request.Authentication = std::make_unique<Authentication>();
    request.Authentication->Username = "Aladdin";
    request.Authentication->Password = "open sesame";
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Lines(),
              (Lines{"Host: h", "Accept: text/html, */*", "User-Agent: Mozilla/3.0 (compatible; Corvasse)",
                     "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));

    // Filling again starts from an empty list.
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Count(), 4);

    // Clearing restores the defaults, keeping the host.
    request.Accept = "x";
    request.Clear();
    EXPECT_EQ(request.Accept, "text/html, */*");
    EXPECT_EQ(request.Host, "h");
    EXPECT_EQ(request.RawHeaders().Count(), 0);
}

TEST(RequestHeadersTest, LongHeaderLinesFoldAt1024) {
    RequestHeaders request;
    std::string agent;
    for (int i = 0; i < 300; ++i) agent += "seg" + std::to_string(i) + " ";
    request.UserAgent = Trim(agent);
    request.SetHeaders();
    const HeaderList& raw = request.RawHeaders();
    int index = raw.IndexOfHeader("User-Agent");
    ASSERT_GE(index, 0);
    EXPECT_LE(raw[index].size(), 1024u);
    EXPECT_EQ(raw[index + 1][0], ' ');
    EXPECT_EQ(raw.GetHeaderValue("User-Agent"), request.UserAgent);
}

TEST(ResponseHeadersTest, ReadsTheFieldsTheClientActsOn) {
    ResponseHeaders response = Parsed({"content-length:  1234 ", "Connection: close", "LOCATION: http://h/a", "  /b",
                                       "Server: nginx", "Transfer-Encoding: chunked"});
    EXPECT_EQ(response.ContentLength(), 1234);
    EXPECT_EQ(response.Connection, "close");
    EXPECT_EQ(response.Location, "http://h/a /b");
    EXPECT_EQ(response.RawHeaders().GetHeaderValue("transfer-encoding"), "chunked");
}

TEST(ResponseHeadersTest, ContentLengthThatIsNotANumber) {
    for (const char* bad : {"abc", "12 34", "", "99999999999"}) {
        ResponseHeaders response = Parsed({std::string("Content-Length: ") + bad});
        EXPECT_EQ(response.ContentLength(), -1) << bad;
    }
    ResponseHeaders zero = Parsed({"Content-Length: 0"});
    EXPECT_EQ(zero.ContentLength(), 0);
}

TEST(ResponseHeadersTest, RangesAndChallenges) {
    ResponseHeaders response = Parsed(
        {"Content-Range: bytes 100-199/1000", "WWW-Authenticate: Basic realm=\"x\"", "WWW-Authenticate: Digest"});
    EXPECT_EQ(response.ContentRangeStart, 100u);
    EXPECT_EQ(response.ContentRangeEnd, 199u);
    EXPECT_EQ(response.WWWAuthenticate, (Lines{"Basic realm=\"x\"", "Digest"}));
    EXPECT_THROW(Parsed({"Content-Range: bytes */1000"}), ConversionError);

    response.Clear();
    EXPECT_TRUE(response.WWWAuthenticate.empty());
    EXPECT_EQ(response.ContentRangeEnd, 0u);
}

}  // namespace
}  // namespace corvasse
