#include <gtest/gtest.h>

#include "common/byte_string.h"
#include "http/http_date.h"
#include "http/request_headers.h"
#include "http/response_headers.h"
#include "net/date_header.h"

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

TEST(RequestHeadersTest, EveryFieldInItsPlace) {
    RequestHeaders request;
    request.Connection = "keep-alive";
    request.ContentType = "text/plain";
    request.SetContentLength(0);
    request.CacheControl = "no-cache";
    request.Pragma = "no-cache";
    request.CustomHeaders.Add("X-Custom: 1");
    request.ProxyConnection = "close";
    request.Host = "h";
    request.AcceptLanguage = "en";
    request.Referer = "http://r/";
    request.ContentRangeStart = 100;
    request.BasicAuthentication = true;
    request.Username = "Aladdin";
    request.Password = "open sesame";
    request.SetHeaders();
    EXPECT_EQ(
        request.RawHeaders().Lines(),
        (Lines{"Connection: keep-alive", "Content-Type: text/plain", "Content-Length: 0", "Cache-control: no-cache",
               "Pragma: no-cache", "X-Custom: 1", "Proxy-Connection: close", "Host: h", "Accept: text/html, */*",
               "Accept-Language: en", "Referer: http://r/", "User-Agent: Mozilla/3.0 (compatible; Corvasse)",
               "Range: bytes=100-", "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="}));

    // Filling again starts from an empty list.
    request.SetHeaders();
    EXPECT_EQ(request.RawHeaders().Count(), 14);

    // Clearing restores the defaults and drops the flag, keeping the host.
    request.Accept = "x";
    request.Clear();
    EXPECT_EQ(request.Accept, "text/html, */*");
    EXPECT_FALSE(request.BasicAuthentication);
    EXPECT_FALSE(request.LengthGiven());
    EXPECT_EQ(request.ContentLength(), -1);
    EXPECT_EQ(request.RawHeaders().Count(), 0);
}

TEST(RequestHeadersTest, LongHeaderLinesFoldAt1024) {
    RequestHeaders request;
    std::string referer;
    for (int i = 0; i < 300; ++i) referer += "seg" + std::to_string(i) + " ";
    request.Referer = Trim(referer);
    request.SetHeaders();
    const HeaderList& raw = request.RawHeaders();
    int index = raw.IndexOfHeader("Referer");
    ASSERT_GE(index, 0);
    EXPECT_LE(raw[index].size(), 1024u);
    EXPECT_EQ(raw[index + 1][0], ' ');
    EXPECT_EQ(raw.GetHeaderValue("Referer"), request.Referer);
}

TEST(ResponseHeadersTest, ReadsTheFieldsTheClientActsOn) {
    ResponseHeaders response = Parsed({"content-length:  1234 ", "Connection: close", "LOCATION: http://h/a", "  /b",
                                       "Server: nginx", "Transfer-Encoding: chunked"});
    EXPECT_EQ(response.ContentLength(), 1234);
    EXPECT_TRUE(response.LengthGiven());
    EXPECT_EQ(response.Connection, "close");
    EXPECT_EQ(response.Location, "http://h/a /b");
    EXPECT_EQ(response.Server, "nginx");
    // No Content-Type: the default is lost.
    EXPECT_EQ(response.ContentType, "");
    EXPECT_EQ(response.RawHeaders().GetHeaderValue("transfer-encoding"), "chunked");
}

TEST(ResponseHeadersTest, ContentLengthThatIsNotANumber) {
    for (const char* bad : {"abc", "12 34", "", "99999999999"}) {
        ResponseHeaders response = Parsed({std::string("Content-Length: ") + bad});
        EXPECT_EQ(response.ContentLength(), -1) << bad;
        EXPECT_FALSE(response.LengthGiven()) << bad;
    }
    ResponseHeaders zero = Parsed({"Content-Length: 0"});
    EXPECT_TRUE(zero.LengthGiven());
    EXPECT_EQ(zero.ContentLength(), 0);
}

TEST(ResponseHeadersTest, RangesChallengesAndDates) {
    ResponseHeaders response =
        Parsed({"Content-Range: bytes 100-199/1000", "WWW-Authenticate: Basic realm=\"x\"", "WWW-Authenticate: Digest",
                "Date: Sun, 06 Nov 1994 08:49:37 GMT", "Expires: 86400", "Content-Type: text/plain"});
    EXPECT_EQ(response.ContentRangeStart, 100u);
    EXPECT_EQ(response.ContentRangeEnd, 199u);
    EXPECT_EQ(response.WWWAuthenticate, (Lines{"Basic realm=\"x\"", "Digest"}));
    EXPECT_EQ(response.Date, 784111777);
    // A day or more of seconds is a plain offset from now.
    EXPECT_NEAR(static_cast<double>(response.Expires - std::time(nullptr)), 86400.0, 5.0);
    EXPECT_EQ(response.ContentType, "text/plain");
    EXPECT_THROW(Parsed({"Content-Range: bytes */1000"}), ConversionError);

    response.Clear();
    EXPECT_EQ(response.ContentType, "text/html");
    EXPECT_TRUE(response.WWWAuthenticate.empty());
    EXPECT_EQ(response.ContentRangeEnd, 0u);
}

TEST(HttpDateTest, ReadsTheThreeServerForms) {
    EXPECT_EQ(ParseInternetDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseInternetDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseInternetDate("Sun Nov  6 08:49:37 1994"), 784111777);
    EXPECT_EQ(ParseInternetDate("Sun, 06 Nov 1994 09:49:37 +0100"), 784111777);
    EXPECT_EQ(ParseInternetDate("Sun, 06 Nov 1994 03:49:37 -0500"), 784111777);
    EXPECT_EQ(ParseInternetDate("not a date"), 0);
    EXPECT_EQ(ParseInternetDate(""), 0);
    EXPECT_EQ(FormatHttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(ParseInternetDate(FormatDateHeader(784111777)), 784111777);
}

}  // namespace
}  // namespace corvasse
