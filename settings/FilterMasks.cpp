/*
 * Decides whether a text, a query string or a number satisfies a written criterion. The text
 * matchers cut the criterion into its parts and leave the comparison to WildcardMatch, while
 * number criteria go through a saturating parser. Malformed criteria raise no error: a number that
 * cannot be read counts as 0, and a part that is absent becomes an empty mask, whose meaning each
 * matcher settles for itself.
 */
#include "settings/FilterMasks.h"

#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"

#include <limits>

namespace {



bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Leading decimal number as the C runtime reads it (white space, sign,
// digits), saturated at the int64 limits instead of overflowing.
int64_t ParseLeadingInt64(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that INT64_MIN fits.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // The remaining digits are still consumed, but the value stays at the limit.
        if (saturated) continue;
        // Division truncates toward zero, which makes this bound exact: at -922337203685477580 a
        // digit 8 still fits and gives INT64_MIN, while a digit 9 saturates.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so negating it would overflow. The text
    // "9223372036854775808" ends here and yields INT64_MAX.
    if (value == kMin) return std::numeric_limits<int64_t>::max();
    return -value;
}

int64_t SaturatingAbs(int64_t value) {
    if (value == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    return value < 0 ? -value : value;
}

}  // namespace

bool MatchMaskList(std::string_view maskList, std::string_view text, bool caseSensitive) {
    return ForEachMaskInList(maskList, [&](std::string_view mask) {
        return WildcardMatch(mask, text, caseSensitive);
    });
}

FileMaskMacro GetFileMaskMacro(std::string_view mask) {
    // Ordinary masks leave here, before the five name comparisons.
    if (mask.size() < 2 || mask.front() != '%') return FileMaskMacro::None;
    if (EqualsNoCaseAscii(mask, "%TrackedFiles%")) return FileMaskMacro::TrackedFiles;
    if (EqualsNoCaseAscii(mask, "%TrackingImage%")) return FileMaskMacro::TrackingImage;
    if (EqualsNoCaseAscii(mask, "%PageFiles%")) return FileMaskMacro::PageFiles;
    if (EqualsNoCaseAscii(mask, "%DownloadFiles%")) return FileMaskMacro::DownloadFiles;
    if (EqualsNoCaseAscii(mask, "%ImageFiles%")) return FileMaskMacro::ImageFiles;
    return FileMaskMacro::None;
}

// With an engine mask, an empty phrase mask accepts every phrase: "eng*" and "eng*;" ask for the
// engine alone. Without one, as in ";red*", the phrase alone decides.
bool MatchSearchCriterion(std::string_view criterion, std::string_view engineName,
                          std::string_view phrase) {
    std::string_view engineMask = criterion;
    std::string_view phraseMask;
    const std::size_t semicolon = criterion.find(';');
    if (semicolon != std::string_view::npos) {
        engineMask = Trim(criterion.substr(0, semicolon));
        phraseMask = Trim(criterion.substr(semicolon + 1));
    }
    if (!engineMask.empty()) {
        if (!WildcardMatch(engineMask, engineName, false)) return false;
        if (!phraseMask.empty() && !WildcardMatch(phraseMask, phrase, false)) return false;
        return true;
    }
    return WildcardMatch(phraseMask, phrase, false);
}

bool MatchQueryParameters(std::string_view criterion, std::string_view query,
                          bool caseSensitive) {
    if (query.empty()) return false;
    std::string_view nameMask = criterion;
    std::string_view valueMask;
    const std::size_t equals = criterion.find('=');
    // Without '=' the value mask stays empty and so fits only an empty value: "id" finds "id" and
    // "id=", but not "id=5".
    if (equals != std::string_view::npos) {
        nameMask = criterion.substr(0, equals);
        valueMask = criterion.substr(equals + 1);
    }
    std::size_t pos = 0;
    while (pos <= query.size()) {
        // '?' separates parameters as well as '&', so a second query joined on with '?' is
        // searched too.
        std::size_t end = query.find_first_of("&?", pos);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view parameter = query.substr(pos, end - pos);
        std::string_view name = parameter;
        std::string_view value;
        // The first '=' splits, so a value may itself contain '='.
        const std::size_t split = parameter.find('=');
        if (split != std::string_view::npos) {
            name = parameter.substr(0, split);
            value = parameter.substr(split + 1);
        }
        // Empty pieces, as between the two '&' of "a=1&&b=2", have no name and are skipped even if
        // the name mask is "*".
        if (!name.empty() && WildcardMatch(nameMask, name, caseSensitive) &&
            WildcardMatch(valueMask, value, caseSensitive)) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool MatchEmptyOrMask(std::string_view value, std::string_view mask) {
    if (value.empty() && EqualsNoCaseAscii(mask, "%Empty%")) return true;
    return WildcardMatch(mask, value, false);
}

bool MatchNumberRange(std::string_view criterion, int64_t number) {
    const int64_t low = ParseLeadingInt64(criterion);
    // A leading minus marks the "up to" form, not a negative bound: "-5" parses as -5 and accepts
    // numbers up to 5.
    if (low < 0) return number <= SaturatingAbs(low);
    const std::size_t dash = criterion.find('-');
    if (dash == std::string_view::npos) return number == low;
    const std::string_view rest = criterion.substr(dash + 1);
    int64_t high = SaturatingAbs(ParseLeadingInt64(rest));
    // A 0 here is either a written zero or an absent bound, and the text after the dash tells
    // which. "10-" has nothing there and is open upwards; "0-0" keeps 0 as its upper end.
    if (high == 0) {
        bool onlyBlanks = true;
        for (char c : rest) {
            if (!IsSpace(c)) {
                onlyBlanks = false;
                break;
            }
        }
        if (onlyBlanks) high = std::numeric_limits<int64_t>::max();
    }
    return low <= number && number <= high;
}
