/*
 * Checks the helpers that turn log text and URLs into HTML and take URLs and IPv4 addresses apart.
 * Most tests run a table of inputs against complete expected results, so a change of a single
 * character in the output fails. The link test also shows how the pieces combine: a link carries
 * the escaped address, and its visible text is escaped and broken into pieces as well.
 */
#include "foundation/HtmlUtils.h"

#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlUtils, EscapeHtml)
{
    struct Case {
        const char* text;
        // Selects the form for an address in an attribute: existing ampersands stay as they are
        // and control bytes turn into %XX. When false, each ampersand is escaped, even one that
        // already starts an entity, and control bytes other than tab and line feed are shown as
        // \xXX.
        bool keepAmpersands;
        // Literals such as "\x04" "b" are written in two parts because a hex escape takes in as
        // many hex digits as follow; "\x04b" would be the one byte 0x4B.
        const char* escaped;
    } cases[] = {
        {"plain text", false, "plain text"},
        {"a&amp;b", true, "a&amp;b"},
        {"a&amp;b", false, "a&amp;amp;b"},
        {"<\"'&>", false, "&lt;&quot;&#39;&amp;&gt;"},
        {"<\"'&>", true, "&lt;&quot;&#39;&&gt;"},
        {"it's", false, "it&#39;s"}, // a single quote cannot end an attribute
        {"caf\xC3\xA9 & co", false, "caf\xC3\xA9 &amp; co"},
        // Control bytes of a log text are shown, never carried: tab and line
        // feed stay; in an address they are percent-encoded.
        {"/a\x01\x02\x04" "b", false, "/a\\x01\\x02\\x04b"},
        {"/a\x01\x02\x04" "b", true, "/a%01%02%04b"},
        {"x\x1B[31m\ry\x7F", false, "x\\x1B[31m\\x0Dy\\x7F"},
        {"tab\tand\nline", false, "tab\tand\nline"},
        {"<\x1F>", false, "&lt;\\x1F&gt;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EscapeHtml(c.text, c.keepAmpersands), c.escaped) << c.text;
}

TEST(HtmlUtils, InsertBreakSpaces)
{
    // The breaks are plain spaces put into the text so that a browser can wrap it. For 130 letters
    // without a separator the pieces are 57 + 56 + 17.
    struct Case {
        std::string text;
        std::string broken;
    } cases[] = {
        {"short/url?x=1", "short/url?x=1"},
        // A separator within the last five characters does not break.
        {"http://www.example.com/a/b", "http://www.example.com/a/b"},
        {"http://www.example.com/abcdef/ghi", "http://www.example.com/ abcdef/ghi"},
        // No separator: the first piece holds 57 characters, later pieces 56.
        {std::string(130, 'a'), std::string(57, 'a') + " " + std::string(56, 'a') + " " + std::string(17, 'a')},
        // A multi-byte character counts once and is never split.
        {[] {
             // The string constructor repeats single bytes only, so the two-byte character is
             // added in a loop. Sixty of them take 120 bytes; a count by bytes would break after
             // byte 57, in the middle of the 29th character.
             std::string s;
             for (int i = 0; i < 60; ++i)
                 s += "\xC3\xA9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 57; ++i)
                 s += "\xC3\xA9";
             return s + " \xC3\xA9\xC3\xA9\xC3\xA9";
         }()},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The function changes its argument in place, so it works on a copy and the table entry
        // stays available for the failure message.
        std::string text = c.text;
        InsertBreakSpaces(text);
        EXPECT_EQ(text, c.broken) << c.text;
        // MakeValidUtf8 leaves valid text unchanged, so equality here proves that no space was put
        // inside a multi-byte character.
        EXPECT_EQ(MakeValidUtf8(text), text);
    }
}

TEST(HtmlUtils, MakeLinkHtmlLinksOnlySafeSchemes)
{
    // Builds the expected element without escaping anything, so the cases pass both parts in their
    // final form. They differ for an ampersand: the href keeps it, while the text shows it as
    // &amp;.
    auto link = [](const std::string& href, const std::string& text) {
        return "<a href=\"" + href + "\" target=\"_blank\" rel=\"nofollow\">" + text + "</a>";
    };
    // Schemes are matched without regard to case. A URL that is refused still appears, but as
    // escaped text without an element around it.
    struct Case {
        std::string url;
        std::string html;
    } cases[] = {
        {"", "No Referrer"},
        {"http://a.com/?x=1&y=2", link("http://a.com/?x=1&y=2", "http://a.com/?x=1&amp;y=2")},
        {"HTTPS://A.COM/", link("HTTPS://A.COM/", "HTTPS://A.COM/")},
        {"ftp://files/x", link("ftp://files/x", "ftp://files/x")},
        {"/page.html", link("/page.html", "/page.html")},
        {"www.example.com/x", link("www.example.com/x", "www.example.com/x")},
        {"host:8080/x", "host:8080/x"}, // reads as a scheme "host": no link
        {"http://a/\"onmouseover=\"x'", link("http://a/&quot;onmouseover=&quot;x&#39;",
                                             "http://a/&quot;onmouseover=&quot;x&#39;")},
        // Anything a browser could run or load inline is text only.
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"JavaScript:alert('x')", "JavaScript:alert(&#39;x&#39;)"},
        {" javascript:alert(1)", " javascript:alert(1)"},
        {"java\tscript:alert(1)", "java\tscript:alert(1)"},
        {"data:text/html,<script>", "data:text/html,&lt;script&gt;"},
        {"javascript&#58;alert(1)", "javascript&amp;#58;alert(1)"},
        {"mailto:a@b.c", "mailto:a@b.c"},
    };
    // With one argument the URL serves as its own link text.
    for (const auto& c : cases)
        EXPECT_EQ(MakeLinkHtml(c.url), c.html) << c.url;

    EXPECT_EQ(MakeLinkHtml("http://a/", "<b>"), link("http://a/", "&lt;b&gt;"));
    EXPECT_EQ(MakeLinkHtml("http://a/", std::string("<b>")), link("http://a/", "&lt;b&gt;"));
    // A null text means that none was given, so the URL itself is shown. The cast picks the
    // pointer overload, which a bare nullptr would not name clearly.
    EXPECT_EQ(MakeLinkHtml("http://a/", static_cast<const char*>(nullptr)), link("http://a/", "http://a/"));
    EXPECT_EQ(MakeLinkHtml("javascript:x()", "click"), "click");
    const std::string longUrl = "http://www.example.com/folder/page.html?id=1";
    // The break space goes into the visible text only; inside the href it would change the target.
    EXPECT_EQ(MakeLinkHtml(longUrl), link(longUrl, "http://www.example.com/ folder/page.html?id=1"));
}

TEST(HtmlUtils, UrlEncodeAndDecode)
{
    struct Enc {
        // A std::string rather than a char pointer, because one case contains a NUL byte and needs
        // its length given explicitly.
        std::string text;
        std::string encoded;
    } enc[] = {
        {"a b&c", "a+b%26c"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"/?=#%+", "%2F%3F%3D%23%25%2B"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const auto& c : enc)
        EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;

    // Decoding is not the exact reverse of UrlEncode: a plus stays a plus. A percent sign without
    // two hex digits after it is kept, so in "%%41" the first one stays and the rest becomes "A".
    // Decoded bytes need not form valid UTF-8.
    struct Dec {
        std::string text;
        std::string decoded;
    } dec[] = {
        {"a+b%26c", "a+b&c"},
        {"100%", "100%"},
        {"%4", "%4"},
        {"%4G", "%4G"},
        {"%G4", "%G4"},
        {"%%41", "%A"},
        {"%e9%C3%a9", "\xE9\xC3\xA9"},
        {"a%00b", "a%00b"}, // a decoded NUL would cut the text
        {"%2541", "%41"},   // decoded once only
    };
    for (const auto& c : dec)
        EXPECT_EQ(UrlDecode(c.text), c.decoded) << c.text;
}

TEST(HtmlUtils, UrlParts)
{
    struct Case {
        const char* url;
        const char* host;
        std::size_t pathStart;
    } cases[] = {
        {"http://host:8080/x", "host:8080", 16},
        {"host/page", "host", 4},
        {"https://Example.com?q=1", "Example.com", 19},
        {"http://h#frag", "h", 8},
        {"host", "host", 4},
        {"", "", 0},
        {"/path/only", "", 0},
        {"host/page?u=http://x", "host", 4}, // a URL in the query is not the host
        {"host:8080/a/b", "host:8080", 9},
        {"file:///etc", "", 7},
        {"android-app://com.example.app/", "com.example.app", 29},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetUrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(GetUrlPathStart(c.url), c.pathStart) << c.url;
    }

    struct Ext {
        const char* path;
        // A path that ends in a folder gives "/", and a last segment without an extension gives an
        // empty text. Query, fragment and anything after a semicolon are cut off first, so dots in
        // them do not count.
        const char* ext;
    } exts[] = {
        {"/a/b.html?x", "html"},      {"/dir/", "/"},          {"/dir.d/page", ""},
        {"/a.tar.gz", "gz"},          {"/a.php;jsessionid=1", "php"}, {"/a/#x.y", "/"},
        {"/x.", ""},                  {"", ""},                {"/dir/?q=a.b", "/"},
        {"/p.HTML#top", "HTML"},
    };
    for (const auto& e : exts)
        EXPECT_EQ(GetUrlExtension(e.path), e.ext) << e.path;
    EXPECT_EQ(GetUrlExtension("/f." + std::string(3000, 'e')).size(), 3000u); // nothing is cut
}

TEST(HtmlUtils, IPv4Addresses)
{
    // The first number of the address sits in the lowest byte: 1 + (2 << 8) + (3 << 16) + (4 <<
    // 24) is 0x04030201.
    constexpr uint32_t k1234 = 0x04030201;
    struct Case {
        const char* text;
        // Allows a single x as the last part, which then counts as 0: "1.2.3.x" gives 0x00030201.
        bool mask;
        uint32_t address;
    } cases[] = {
        {"1.2.3.4", false, k1234},
        {"::ffff:1.2.3.4", false, k1234},
        {"001.002.003.004", false, k1234},
        {"255.255.255.255", false, 0xFFFFFFFF},
        {"1.2.3", false, 0},
        {"1.2.3.256", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4.", false, 0},
        {"1..3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"-1.2.3.4", false, 0},
        {"1.2.3.99999999999999999999", false, 0}, // no overflow on long digit runs
        {"", false, 0},
        {"0.0.0.0", false, 0},
        {"1.2.3.x", false, 0},
        {"1.2.3.x", true, 0x00030201},
        {"1.2.3.xx", true, 0},
        {"1.2.x.4", true, 0},
        {"::ffff:10.1.2.x", true, 0x0002010A},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToIPv4(c.text, c.mask), c.address) << c.text << (c.mask ? " (mask)" : "");

    EXPECT_EQ(IPv4ToText(0x0A00000A), "10.0.0.10");
    EXPECT_EQ(IPv4ToText(k1234), "1.2.3.4");
    EXPECT_EQ(IPv4ToText(0), "0.0.0.0");
    EXPECT_EQ(IPv4ToText(TextToIPv4("192.168.100.7", false)), "192.168.100.7");

    EXPECT_FALSE(IsIPv4MaskText(".x"));
    EXPECT_FALSE(IsIPv4MaskText("1.x"));
    EXPECT_TRUE(IsIPv4MaskText("10.1.2.x"));
    // Only the shape is examined, not whether the parts are numbers, so a true result does not
    // promise that TextToIPv4 can read the text.
    EXPECT_TRUE(IsIPv4MaskText("a.b.x"));
    EXPECT_FALSE(IsIPv4MaskText("10.1.2.3"));
}

} // namespace
