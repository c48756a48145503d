#include "foundation/HtmlUtils.h"

#include "foundation/TextUtils.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsUnreserved(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        return true;
    default:
        return false;
    }
}

// The byte index at which the last five characters of text begin.
std::size_t TailStart(const std::string& text)
{
    std::size_t pos = text.size();
    for (int chars = 0; chars < 5 && pos > 0; ++chars) {
        --pos;
        while (pos > 0 && IsContinuationByte(text[pos]))
            --pos;
    }
    return pos;
}

// Where the host part starts: behind "scheme://" when the text begins with a
// scheme (a ':' before any '/', '?' or '#') followed by "//", else at 0.
std::size_t HostStart(std::string_view url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return 0;
    const std::size_t sep = url.find_first_of("/?#");
    if (sep != std::string_view::npos && sep < colon)
        return 0;
    if (url.substr(colon + 1, 2) != "//")
        return 0;
    return colon + 3;
}

// A control byte that a page must not carry: C0 other than tab and line
// feed, and DEL. Log texts (a decoded "%01" in a URL) can hold them.
bool IsHiddenControl(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F;
}

bool NeedsEscape(unsigned char c)
{
    return c == '"' || c == '&' || c == '<' || c == '>' || c == '\'' || IsHiddenControl(c);
}

} // namespace

std::string EscapeHtml(std::string_view text, bool keepAmpersands)
{
    std::size_t first = 0;
    while (first < text.size() && !NeedsEscape(static_cast<unsigned char>(text[first])))
        ++first;
    if (first == text.size())
        return std::string(text);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + 16);
    out.append(text, 0, first);
    for (std::size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += keepAmpersands ? "&" : "&amp;";
            break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            if (IsHiddenControl(static_cast<unsigned char>(c))) {
                // Shown, not dropped: in an address percent-encoded as the
                // browser would send it, in text as "\x01".
                const auto b = static_cast<unsigned char>(c);
                out += keepAmpersands ? "%" : "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 0x0F];
            } else {
                out += c;
            }
        }
    }
    return out;
}

void InsertBreakSpaces(std::string& text)
{
    InsertBreakMarks(text, " ");
}

void InsertBreakMarks(std::string& text, std::string_view mark)
{
    int counter = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // One character: a byte and the continuation bytes that follow it.
        std::size_t end = i + 1;
        while (end < text.size() && IsContinuationByte(text[end]))
            ++end;
        const char c = text[i];
        bool insert = counter >= 56;
        if (!insert && counter > 20 && (c == '/' || c == '#' || c == '?' || c == '=' || c == '&'))
            insert = i < TailStart(text);
        if (insert) {
            text.insert(end, mark);
            i = end + mark.size();
            counter = 1;
        } else {
            i = end;
            ++counter;
        }
    }
}

bool IsLinkableUrl(std::string_view url)
{
    // What comes before the first '/', '?' or '#' is where a browser looks for
    // a scheme. A colon there must belong to one of the allowed schemes; an
    // ampersand there could be a character reference that a browser decodes
    // into a colon, so such a text is not linked either.
    const std::size_t sep = url.find_first_of("/?#");
    const std::string_view head = url.substr(0, sep);
    if (head.find('&') != std::string_view::npos)
        return false;
    const std::size_t colon = head.find(':');
    if (colon == std::string_view::npos)
        return true;
    const std::string_view scheme = head.substr(0, colon);
    return EqualsNoCaseAscii(scheme, "http") || EqualsNoCaseAscii(scheme, "https") ||
           EqualsNoCaseAscii(scheme, "ftp");
}

std::string MakeLinkHtml(std::string_view url, std::optional<std::string_view> display, bool softBreaks)
{
    if (url.empty())
        return "No Referrer";
    std::string shown(display ? *display : url);
    // A zero-width space stands for each break until the text is escaped.
    static constexpr std::string_view kSoftBreak = "\xE2\x80\x8B";
    InsertBreakMarks(shown, softBreaks ? kSoftBreak : std::string_view(" "));
    shown = EscapeHtml(shown, false);
    if (softBreaks) {
        std::string marked;
        for (std::size_t at = 0;;) {
            const std::size_t next = shown.find(kSoftBreak, at);
            marked.append(shown, at, next == std::string::npos ? std::string::npos : next - at);
            if (next == std::string::npos)
                break;
            marked += "<wbr>";
            at = next + kSoftBreak.size();
        }
        shown = std::move(marked);
    }
    if (!IsLinkableUrl(url))
        return shown;
    return "<a href=\"" + EscapeHtml(url, true) + "\" target=\"_blank\" rel=\"nofollow\">" + shown + "</a>";
}

std::string MakeLinkHtml(std::string_view url, const char* display)
{
    return display ? MakeLinkHtml(url, std::optional<std::string_view>(display)) : MakeLinkHtml(url);
}

std::string UrlEncode(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        if (c == ' ') {
            out += '+';
        } else if (IsUnreserved(c)) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            const char decoded = static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            // A NUL would end the text for every C-string consumer: keep "%00".
            if (decoded != '\0') {
                out += decoded;
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::size_t GetUrlPathStart(std::string_view url)
{
    const std::size_t start = HostStart(url);
    const std::size_t end = url.find_first_of("/?#", start);
    return end == std::string_view::npos ? url.size() : end;
}

std::string GetUrlHost(std::string_view url)
{
    const std::size_t start = HostStart(url);
    return std::string(url.substr(start, GetUrlPathStart(url) - start));
}

std::string_view UrlExtensionView(std::string_view path)
{
    // One pass: up to the first '#', ';' or '?', remembering the last dot
    // after the last '/'.
    std::size_t end = 0;
    std::size_t dot = std::string_view::npos;
    for (; end < path.size(); ++end) {
        const char c = path[end];
        if (c == '.')
            dot = end;
        else if (c == '/')
            dot = std::string_view::npos;
        else if (c == '#' || c == ';' || c == '?')
            break;
    }
    if (dot != std::string_view::npos)
        return path.substr(dot + 1, end - dot - 1);
    if (end > 0 && path[end - 1] == '/')
        return "/";
    return std::string_view();
}

std::string GetUrlExtension(std::string_view path)
{
    return std::string(UrlExtensionView(path));
}

std::string IPv4ToText(uint32_t address)
{
    std::string out;
    for (int i = 0; i < 4; ++i) {
        if (i)
            out += '.';
        out += std::to_string((address >> (8 * i)) & 0xFF);
    }
    return out;
}

uint32_t TextToIPv4(std::string_view text, bool maskAllowed)
{
    // Called for the host of every hit: one pass over the bytes by pointer.
    const char* p = text.data();
    const char* const end = p + text.size();
    if (text.size() >= 7 && std::memcmp(p, "::ffff:", 7) == 0)
        p += 7;
    uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (p == end || *p != '.')
                return 0;
            ++p;
        }
        if (part == 3 && maskAllowed && end - p == 1 && *p == 'x')
            return address;
        if (p == end || static_cast<unsigned>(*p - '0') > 9)
            return 0;
        unsigned value = static_cast<unsigned>(*p++ - '0');
        while (p != end && static_cast<unsigned>(*p - '0') <= 9) {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            if (value > 255)
                return 0;
        }
        address |= value << (8 * part);
    }
    return p == end ? address : 0;
}

bool IsIPv4MaskText(std::string_view text)
{
    return text.size() > 4 && text.substr(text.size() - 2) == ".x";
}
