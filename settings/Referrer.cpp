/*
 * Turns raw referrer, browser and time values into text fit for reports. The functions keep no
 * shared state; the prefetcher name is built with the version separator helper, and the rest stand
 * alone. The search phrase passes through a fixed sequence of cutting, percent-decoding, character
 * set conversion and blank collapsing, where each step relies on the one before it.
 */
#include "settings/Referrer.h"

#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"
#include "settings/SearchEngines.h"

#include <ctime>

// Edits the text in place and searches from the end, so the last '?' and the last '#' are the ones
// that count.
void StripQueryAndFragment(std::string& text, bool stripQuery, bool stripFragment)
{
    if ((!stripQuery && !stripFragment) || text.empty())
        return;
    const std::size_t query = text.rfind('?');
    const std::size_t fragment = text.rfind('#');
    if (stripQuery && stripFragment) {
        if (fragment != std::string::npos)
            text.resize(fragment);
        // Searched again because the earlier position may lie in the part just cut off: "/a#b?c"
        // is already "/a" here.
        const std::size_t q = text.rfind('?');
        if (q != std::string::npos)
            text.resize(q);
        return;
    }
    // The fragment is kept when it follows the query, so "/a?x=1#top" becomes "/a#top". Otherwise
    // everything from the '?' on goes.
    if (stripQuery) {
        if (query != std::string::npos && fragment != std::string::npos && query < fragment)
            text.erase(query, fragment - query);
        else if (query != std::string::npos)
            text.resize(query);
        return;
    }
    if (fragment != std::string::npos)
        text.resize(fragment);
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is no hex digit; callers test for a negative result.
    return -1;
}

// Every byte from 0x80 up read as Windows-1252, whatever follows it.
std::string Windows1252ToUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    // Bytes are converted one at a time so that two neighbours which happen to form a valid UTF-8
    // sequence, such as C3 A9, are not read as a single character.
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += MakeValidUtf8(std::string_view(&c, 1));
    }
    return out;
}

} // namespace

// A true result does not promise a phrase: it may come with an empty one, as for engines whose
// referrer is not searched for any. False is returned only for the lone '-' or '+' of a path-style
// engine.
bool ExtractSearchPhrase(std::string_view phraseText, const CSearchEngineNode& engine, std::string& phrase)
{
    phrase.clear();
    if (engine.originOnly || engine.anyReferrer)
        return true;
    std::string text(phraseText.substr(0, 2047));
    // The cut comes before decoding, so an encoded "%26" inside the phrase does not end it. A
    // slash is a delimiter only for path-style engines.
    const char* ends = engine.pathStyle ? "&#?/" : "&#?";
    const std::size_t end = text.find_first_of(ends);
    if (end != std::string::npos)
        text.resize(end);
    // A bare '+' is how a form encodes a blank; "%2B" is a plus the visitor
    // typed. The bare ones become blanks before decoding, so the typed ones
    // survive ("c%2B%2B+x" is "c++ x"). A path-style phrase that is a lone
    // '-' or '+', bare or encoded, is no phrase.
    if (engine.pathStyle && (text == "-" || text == "+"))
        return false;
    for (char& c : text) {
        if (c == '+')
            c = ' ';
    }
    if (text.find('%') != std::string::npos) {
        // An encoded NUL ends the phrase: nothing after it can be shown.
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A '%' without two hex digits after it is passed over and cannot count as an encoded
            // NUL.
            if (text[i] != '%' || i + 2 >= text.size())
                continue;
            if (HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
                continue;
            if (text[i + 1] == '0' && text[i + 2] == '0') {
                text.resize(i);
                break;
            }
            i += 2;
        }
        text = UrlDecode(text);
    }
    // Conversion has to follow decoding, because the bytes to be interpreted may have been
    // percent-encoded until then.
    text = engine.notUtf8 ? Windows1252ToUtf8(text) : MakeValidUtf8(text);
    // The limit is applied again since conversion can lengthen the text: one Windows-1252 byte may
    // need three in UTF-8.
    if (text.size() > 2047)
        text.assign(CutUtf8(text, 2047));
    if (engine.pathStyle && (text == "-" || text == "+"))
        return false;
    // A blank is held back until another character follows, so leading and trailing blanks vanish
    // and runs shrink to one: "  a   b " gives "a b".
    bool pendingBlank = false;
    for (char c : text) {
        if (c == ' ') {
            pendingBlank = !phrase.empty();
            continue;
        }
        if (pendingBlank) {
            phrase += ' ';
            pendingBlank = false;
        }
        phrase += c;
    }
    return true;
}

// Handles the first separator only. The result is its position before the change, which is also
// the new length when the version is dropped, or npos when the text was left alone.
std::size_t ApplyVersionSep(std::string& text, bool includeVersion)
{
    const std::size_t at = text.find(kVersionSep);
    if (at == std::string::npos)
        return at;
    if (includeVersion)
        text.replace(at, kVersionSep.size(), " ");
    else
        text.resize(at);
    return at;
}

std::string MakePrefetcherName(std::string_view browserName)
{
    // The length is checked on the whole name, version included. At most 497 characters plus the
    // 11 appended keep the result within 508.
    if (browserName.empty() || browserName.size() > 497)
        return "Prefetcher";
    std::string name(browserName);
    ApplyVersionSep(name, false);
    name += " Prefetcher";
    return name;
}

// The time is broken down as UTC, with no zone shift applied here. A time that cannot be
// converted, or an empty pattern, gives an empty text.
std::string FormatDateText(int64_t time, bool withTime, bool useSystemFormat, std::string_view customFormat)
{
    const auto t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!gmtime_r(&t, &tm))
        return {};
    std::string pattern = useSystemFormat ? std::string("%Y-%m-%d") : ConvertDateFormatToStrftime(customFormat);
    if (withTime)
        pattern += " %H:%M:%S";
    if (pattern.empty())
        return {};
    // '#' after '%' means "no leading zero": strftime does not know it, so
    // those fields are formatted one by one.
    std::string out;
    char buffer[128];
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Ordinary characters, and a '%' at the very end, are copied as they are.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        bool noZero = false;
        std::size_t j = i + 1;
        if (pattern[j] == '#' && j + 1 < pattern.size()) {
            noZero = true;
            ++j;
        }
        const char conversion[3] = {'%', pattern[j], '\0'};
        const std::size_t n = std::strftime(buffer, sizeof buffer, conversion, &tm);
        std::string_view field(buffer, n);
        if (noZero) {
            // The last digit is always kept: "05" becomes "5", while "00" becomes "0".
            while (field.size() > 1 && field.front() == '0')
                field.remove_prefix(1);
        }
        out.append(field);
        // Continues after the conversion letter, which lies one place further on when a '#' was
        // present.
        i = j;
    }
    if (out.size() > 127)
        out.assign(CutUtf8(out, 127));
    return out;
}
