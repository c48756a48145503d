#pragma once

// HTML escaping and links of report cells, URL encoding and decoding, URL
// parts, and IPv4 addresses between dotted text and their stored 32-bit form.
// None of these keeps state; character classes are ASCII only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Escapes '&' (unless keepAmpersands), '"', '\'', '<' and '>' as "&amp;",
// "&quot;", "&#39;", "&lt;" and "&gt;". A page never carries a control byte
// other than tab and line feed: every other C0 byte and DEL is shown as
// "\x01" (upper-case hex), or percent-encoded ("%01") with keepAmpersands,
// the form of addresses. A text without any of these comes back unchanged.
std::string EscapeHtml(std::string_view text, bool keepAmpersands = false);

// Inserts blanks into a long text so that a browser can wrap it: after one of
// "/#?=&" once more than 20 characters have passed (not within the last five
// characters), and at the latest after 56 characters. A multi-byte UTF-8
// character counts as one and is never split.
void InsertBreakSpaces(std::string& text);
// The same places, marked by `mark` instead of a blank (for example a
// zero-width space that becomes a <wbr> element once the text is escaped).
void InsertBreakMarks(std::string& text, std::string_view mark);

// True when a URL may become the href of a report link: an http, https or ftp
// address, or a path without a scheme (nothing that a browser could read as
// another scheme such as javascript: or data:).
bool IsLinkableUrl(std::string_view url);

// "No Referrer" for an empty URL. Otherwise an anchor element
// <a href="URL" target="_blank" rel="nofollow">TEXT</a> with the URL escaped
// (ampersands kept) and the display text (the URL when absent) broken by
// InsertBreakSpaces and escaped. A URL that IsLinkableUrl refuses gives only the
// escaped display text, without an anchor.
// With softBreaks the display text breaks at <wbr> elements instead of blanks,
// so that the reader sees (and copies) the address as it is.
std::string MakeLinkHtml(std::string_view url, std::optional<std::string_view> display = std::nullopt,
                         bool softBreaks = false);
// The same with a C text as display text; a null pointer means none.
std::string MakeLinkHtml(std::string_view url, const char* display);

// Blank to '+', ASCII letters, digits and "-_.!~*'()" kept, every other byte
// as '%' and two upper-case hex digits.
std::string UrlEncode(std::string_view text);

// '%' and two hex digits (either case) become their byte, except "%00", which
// stays as it is; any other '%' and '+' are copied unchanged. The result may
// hold bytes that are not UTF-8 (see MakeValidUtf8).
std::string UrlDecode(std::string_view text);

// The host part of a URL: after "scheme://" when the text starts with a scheme
// followed by "//", else from the start of the text (a URL without a scheme);
// up to the first '/', '?' or '#' or the end. A port stays ("host:8080").
std::string GetUrlHost(std::string_view url);
// The position in the URL where its host part ends (the first '/', '?' or '#'
// after the host, or the length of the URL).
std::size_t GetUrlPathStart(std::string_view url);

// The extension (without its dot) of a URL path up to its first '#', ';' or
// '?': "/a/b.html?x" gives "html", "/dir/" gives "/", "/dir.d/page" gives "".
std::string GetUrlExtension(std::string_view path);
// The same as a view into path ("/" for a directory is a view of a literal).
std::string_view UrlExtensionView(std::string_view path);

// An IPv4 address is stored with the FIRST octet of its dotted text in the LOW
// byte: 10.1.2.3 is 0x0302010A.
std::string IPv4ToText(uint32_t address);
// The stored form of a dotted address ("::ffff:" prefix accepted; leading zeros
// allowed); with maskAllowed a host mask "a.b.c.x" gives a.b.c.0. 0 when the
// text is not an address (0.0.0.0 gives 0 as well).
uint32_t TextToIPv4(std::string_view text, bool maskAllowed);
// True when a text of more than 4 characters ends in ".x".
bool IsIPv4MaskText(std::string_view text);
