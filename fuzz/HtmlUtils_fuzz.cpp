// libFuzzer target of the URL helpers that take referrers and requested
// addresses from logs: decoding, host and path parts, and report links. A
// link must never carry markup of the input nor an address that a browser
// would run as script.

#include "FuzzInput.h"
#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

// The address a browser would follow for an href value: character
// references of the escaping undone, leading controls and blanks dropped,
// tabs and line ends removed anywhere, letters lower-cased.
std::string BrowserHref(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value.substr(i, 5) == "&amp;") {
            out += '&';
            i += 4;
        } else if (value.substr(i, 6) == "&quot;") {
            out += '"';
            i += 5;
        } else if (value.substr(i, 5) == "&#39;") {
            out += '\'';
            i += 4;
        } else if (value[i] != '\t' && value[i] != '\n' && value[i] != '\r') {
            out += value[i];
        }
    }
    std::size_t start = 0;
    while (start < out.size() && static_cast<unsigned char>(out[start]) <= 0x20)
        ++start;
    return LowerAsciiCopy(std::string_view(out).substr(start));
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void CheckLink(std::string_view url, std::optional<std::string_view> display)
{
    const std::string html = MakeLinkHtml(url, display);
    if (url.empty()) {
        if (html != "No Referrer")
            __builtin_trap();
        return;
    }
    std::string_view rest = html;
    if (StartsWith(rest, "<a href=\"")) {
        rest.remove_prefix(9);
        const std::size_t quote = rest.find('"');
        if (quote == std::string_view::npos)
            __builtin_trap();
        const std::string href = BrowserHref(rest.substr(0, quote));
        for (std::string_view scheme : {"javascript:", "vbscript:", "data:", "file:"})
            if (StartsWith(href, scheme))
                __builtin_trap();
        rest.remove_prefix(quote);
        const std::string_view open = "\" target=\"_blank\" rel=\"nofollow\">";
        if (!StartsWith(rest, open) || rest.size() < open.size() + 4 || rest.substr(rest.size() - 4) != "</a>")
            __builtin_trap();
        rest = rest.substr(open.size(), rest.size() - open.size() - 4);
    }
    // The shown text holds no markup of its own.
    if (rest.find_first_of("<>\"") != std::string_view::npos)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const std::string_view url = in.Part();
    const std::string_view display = in.Part();

    const std::string decoded = UrlDecode(url);
    if (decoded.size() > url.size() ||
        (url.find('\0') == std::string_view::npos && decoded.find('\0') != std::string::npos))
        __builtin_trap();
    const std::string host = GetUrlHost(url);
    const std::size_t pathStart = GetUrlPathStart(url);
    if (pathStart > url.size() || host.size() > url.size())
        __builtin_trap();
    (void)GetUrlExtension(url.substr(pathStart));
    (void)UrlEncode(decoded);
    (void)TextToIPv4(url, true);
    (void)TextToIPv4(host, false);

    CheckLink(url, std::nullopt);
    CheckLink(url, display);
    CheckLink(decoded, std::nullopt);

    std::string broken(url);
    InsertBreakSpaces(broken);
    if (MakeValidUtf8(url) == url && MakeValidUtf8(broken) != broken)
        __builtin_trap();
    return 0;
}
