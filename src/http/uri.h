#pragma once
// A URL split into its parts as typed by a user or sent in a Location header,
// and joined back. Purely textual: nothing is decoded, encoded, lower-cased
// or checked, and no default port is filled in.

#include <string>
#include <string_view>

namespace corvasse {

class Uri {
public:
    Uri() = default;
    // Parses `text` when it is not empty.
    explicit Uri(std::string_view text);

    // Clears every field, then splits `text`. Never fails.
    //  Absolute form "proto://user:pass@host:port/path/resource?query#fragment";
    //  a text without "://" is a relative reference (path, resource and query;
    //  only the query is searched for a fragment). Backslashes count as slashes.
    //  The query starts at the first "?", or at the first "=" when there is none.
    void Parse(std::string_view text);

    std::string Text;      // the URL as given, backslashes turned into slashes
    std::string Protocol;  // before "://", case kept
    std::string Username;
    std::string Password;  // empty when there is no user name
    std::string Host;      // an IPv6 address with its brackets ("[::1]")
    std::string Port;      // text after the host's ":", not checked
    std::string Path;      // "/" up to and including the last "/" before the query
    std::string Resource;  // the last path segment
    std::string Query;     // with its leading "?" (or "=")
    std::string Fragment;  // without its "#"
};

// Joins a new path onto a base path the way a browser resolves a relative
// reference: a new path starting with "/" replaces the base; otherwise the two
// are joined, "//" collapses and each "../" removes one segment. A single "."
// segment is kept. The trailing "/" of the result survives only when the new
// path ended with one or was empty.
std::string MergePath(std::string_view base, std::string_view newPath);

// The request target as it may stand on an HTTP request line: every blank,
// control character and byte above 127 percent-encoded as browsers do ("%20",
// UTF-8 "\xC3\xB6" as "%C3%B6"); every other character, "%" included, as it is.
std::string EncodeRequestTarget(std::string_view target);

// The address with "http://" before it unless it starts with a scheme and
// "://": an address typed without one is a host (and path), as a browser
// takes it, never a path relative to whatever was fetched before.
std::string AbsoluteAddress(const std::string& url);

}  // namespace corvasse
