/*
 * Turns raw report values into display text: translated words, dates, sizes, decimals, item names,
 * click paths and file names. Lookups go to one owned language object, which a caller either fills
 * through SetLanguageTable or names through SetLanguage and reads with LoadLanguage. LoadLanguage
 * also takes the separators, so it has to run before sizes and decimals are formatted, or they
 * keep the defaults. Item texts pass through the virtual FormatItemText, so a subclass can change
 * their form in one place. URLs, page titles and dates come from the environment when one is set.
 */
#include "report/ReportTexts.h"

#include "foundation/TextUtils.h"
#include "report/ReportLanguageMap.h"
#include "report/ReportLanguageTable.h"
#include "report/ReportText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace {

void ReplaceChar(std::string& text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
}

// A separator is one byte. A character of several bytes cannot be one, and
// its first byte alone would break the text: a no-break space (ordinary or
// narrow) stands as a blank, which the HTML report writes as "&nbsp;"; any
// other keeps the default.
char SeparatorOf(const std::string& text, char fallback)
{
    if (text.empty()) return fallback;
    // Where char is signed, a byte such as 0xC2 is negative and would pass for ASCII without the
    // cast.
    if (static_cast<unsigned char>(text[0]) < 0x80) return text[0];
    if (text.starts_with("\xC2\xA0") || text.starts_with("\xE2\x80\xAF")) return ' ';
    return fallback;
}

} // namespace

// The lookups use m_language without a null check, so it is filled from the start.
CReportTexts::CReportTexts() : m_language(CreateReportLanguage()) {}

CReportTexts::~CReportTexts() = default;

// ---------------------------------------------------------------- language

void CReportTexts::SetLanguage(const std::string& name)
{
    // Stores the name only; LoadLanguage reads the file. English becomes an empty name, for which
    // no file is loaded.
    m_languageName = name == "English" ? std::string() : name;
}

bool CReportTexts::SetLanguageTable(const CReportLanguage* table)
{
    // The clone leaves the caller its own table, and null puts a fresh language in place. If the
    // copy holds entries, LoadLanguage skips the named file; if it is empty, the file can still be
    // loaded.
    m_language = table != nullptr ? table->Clone() : CreateReportLanguage();
    m_languageLoaded = !m_language->IsEmpty();
    return m_languageLoaded;
}

bool CReportTexts::SetLanguageTable(const LanguageTable* table)
{
    // Null becomes an empty table. The other overload clones what it gets, so this local one may
    // go at return.
    auto language = std::make_unique<CReportLanguageTable>();
    if (table != nullptr) language->Table().CopyFrom(*table);
    return SetLanguageTable(language.get());
}

void CReportTexts::LoadLanguage()
{
    if (!m_languageName.empty() && !m_languageLoaded) m_languageLoaded = m_language->LoadFile(m_languageName);
    if (m_languageLoaded) {
        // The present separators are the fallback: a language without one of these keys leaves
        // that separator as it was.
        m_decimalSeparator = SeparatorOf(TranslateReportKey("DecimalSeparator", ""), m_decimalSeparator);
        m_thousandSeparator = SeparatorOf(TranslateReportKey("ThousandSeparator", ""), m_thousandSeparator);
    }
}

// ---------------------------------------------------------------- translation

std::string CReportTexts::TranslateText(const std::string& section, const std::string& text)
{
    std::string translation = m_language->LookupText(section, text);
    // The text is both lookup key and fallback, so a missing translation shows the original.
    return translation.empty() ? text : translation;
}

std::string CReportTexts::TranslateKey(const std::string& section, const std::string& key, const std::string& def)
{
    std::string value = m_language->LookupKey(section, key);
    // An entry with an empty value counts as missing.
    return value.empty() ? def : value;
}

std::string CReportTexts::TranslateReportText(const std::string& text)
{
    return TranslateText("Report", text);
}

std::string CReportTexts::TranslateReportKey(const std::string& key, const std::string& def)
{
    return TranslateKey("Report", key, def);
}

// ---------------------------------------------------------------- dates

std::string CReportTexts::FormatTime(int64_t time, const std::string& pattern, bool gmt)
{
    const std::time_t t = static_cast<std::time_t>(time);
    struct tm tm {};
    const bool ok = gmt ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
    // A time that cannot be broken down shows as the start of 1970 in GMT, even when local time
    // was asked for.
    if (!ok) {
        const std::time_t zero = 0;
        gmtime_r(&zero, &tm);
    }
    std::string p = pattern;
    // Translated names go into the pattern first; FormatReportTime then expands the codes that are
    // left.
    if (m_languageLoaded) {
        const ReportDateNames& en = EnglishDateNames();
        const int w = std::clamp(tm.tm_wday, 0, 6);
        const int m = std::clamp(tm.tm_mon, 0, 11);
        // The keys are 's' or 'l' before the English long name. The prefix keeps the two forms
        // apart where English has one word for both: "sMay" and "lMay".
        ReplaceAll(p, "%a", TranslateKey("Date and Time", "s" + en.longDays[w], en.shortDays[w]));
        ReplaceAll(p, "%A", TranslateKey("Date and Time", "l" + en.longDays[w], en.longDays[w]));
        ReplaceAll(p, "%b", TranslateKey("Date and Time", "s" + en.longMonths[m], en.shortMonths[m]));
        ReplaceAll(p, "%B", TranslateKey("Date and Time", "l" + en.longMonths[m], en.longMonths[m]));
    }
    return FormatReportTime(tm, p);
}

std::string CReportTexts::FormatLocalTime(int64_t time, const std::string& pattern)
{
    return FormatTime(time, pattern, false);
}

std::string CReportTexts::FormatGmtTime(int64_t time, const std::string& pattern)
{
    return FormatTime(time, pattern, true);
}

std::string CReportTexts::FormatDate(int64_t time, bool withTime)
{
    if (m_environment != nullptr) return m_environment->FormatDate(time, withTime);
    // Without an environment the date is month first and read as GMT, so no local zone shift is
    // added.
    return FormatGmtTime(time, withTime ? "%m/%d/%Y %H:%M:%S" : "%m/%d/%Y");
}

// ---------------------------------------------------------------- texts

std::string CReportTexts::FormatClickPathText(const std::string& path)
{
    // A limit of 0 means the path is not shortened.
    return FormatClickPath(path, 0);
}

std::string CReportTexts::FormatReferrer(const std::string& referrer, const std::string* display)
{
    // An empty referrer wins over display, which is not looked at then.
    if (referrer.empty()) return TranslateReportText("No Referrer");
    return display != nullptr ? *display : referrer;
}

std::string CReportTexts::FormatUrl(const std::string& url, bool, bool)
{
    return m_environment != nullptr ? m_environment->MakeAbsoluteUrl(url) : url;
}

std::string CReportTexts::FormatText(const std::string& text)
{
    return FormatItemText(text, true);
}

std::string CReportTexts::FormatTitleOrText(const std::string& text, const std::string& title)
{
    return FormatItemText(title.empty() ? text : title, true);
}

std::string CReportTexts::KeepText(const std::string& text, const std::string&)
{
    return text;
}

std::string CReportTexts::FormatItemText(const std::string& text, bool)
{
    // The flag has no effect on plain text; an override for a marked-up format can use it.
    return GetItemDisplayText(text);
}

std::string CReportTexts::GetItemName(const std::string& text)
{
    std::string stripped = StripLiteralMark(text);
    const std::size_t pos = stripped.find(kReportNameMark);
    if (pos != std::string::npos) stripped.resize(pos);
    return stripped;
}

std::string CReportTexts::GetItemDisplayText(const std::string& text)
{
    // A literal text shows its name and is never translated, so this test comes before the search
    // for the name mark.
    if (IsLiteralText(text)) return GetItemName(text);
    const std::size_t pos = text.find(kReportNameMark);
    if (pos == std::string::npos) return text;
    // The mark splits a name from its display text. With nothing after the mark, the name itself
    // is translated and shown; otherwise the part after the mark is shown as it stands.
    if (pos + 1 == text.size()) return TranslateReportText(text.substr(0, pos));
    return text.substr(pos + 1);
}

std::string CReportTexts::StripLiteralMark(const std::string& text)
{
    return IsLiteralText(text) ? text.substr(1) : text;
}

std::string CReportTexts::FormatSize(int64_t bytes)
{
    // "<number> <unit>": the unit is translated once, as a whole, so that a
    // translation of one unit is never taken for part of another.
    std::string text = FormatByteSize(bytes);
    const std::size_t blank = text.rfind(' ');
    std::string number = blank == std::string::npos ? text : text.substr(0, blank);
    const std::string unit = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    // Only the number part is changed: with ',' as separator, "1.5 MB" gives "1,5" and then the
    // translated "MB".
    ReplaceChar(number, '.', m_decimalSeparator);
    return unit.empty() ? number : number + " " + TranslateText("Size", unit);
}

std::string CReportTexts::FormatNumber(int64_t value)
{
    // Digits only; the thousand separator is not applied here.
    return Int64ToString(value);
}

std::string CReportTexts::FormatDecimal(double value, int decimals)
{
    // std::to_chars never looks at the process locale.
    decimals = std::clamp(decimals, 0, 20);
    // Infinity and NaN would come out as words, so they are shown as zero.
    if (!std::isfinite(value)) value = 0.0;
    // The longest result fits: a sign, 309 digits, the point and 20 decimals make 331 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
    ReplaceChar(text, '.', m_decimalSeparator);
    return text;
}

std::string CReportTexts::MakeFileName(const std::string& text)
{
    // The limit counts bytes. It may fall inside a UTF-8 character, which does no harm, as each
    // such byte becomes '_' below. Different texts can give the same name: "a/b" and "a b" both
    // become "a_b".
    std::string name = text.substr(0, std::min<std::size_t>(text.size(), 100));
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) c = '_';
    }
    return name;
}

std::string CReportTexts::FormatClickPath(const std::string& path, std::size_t maxLength)
{
    static constexpr std::string_view kMore = " -> ...";
    // The path ends at its first NUL.
    const std::string_view input(path.c_str());
    // A path ending in this mark gets a closing " -> ..." even when no limit is set.
    const bool goesOn = !input.empty() && input.back() == kReportMainDetailMark;

    std::string out;
    std::size_t cut = 0;
    std::size_t start = 0;
    // The "<=" lets an empty last piece be visited; empty pieces are skipped, so doubled or
    // trailing separators add no arrow.
    while (start <= input.size()) {
        std::size_t end = input.find_first_of("\n\x01", start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view piece = input.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // A page is formatted from a work buffer of 2048 bytes: longer pages
        // are cut at a character boundary.
        const std::string page(CutUtf8(piece, 2047));
        if (!out.empty()) out += " -> ";
        std::string title;
        // ShowsPageTitle is true only with an environment set, so the pointer needs no check of
        // its own here.
        if (ShowsPageTitle(page))
            title = m_environment->LookupPageTitle(m_environment->MakeAbsoluteUrl(page));
        out += FormatItemText(page, true);
        if (!title.empty()) out += " (" + FormatItemText(title, true) + ")";
        // Remembers the last page end that leaves room for the 7 bytes of kMore. For "/a -> /b ->
        // /c" (14 bytes) and a limit of 13, the end at 2 fits (2 + 7 = 9) but the one at 8 does
        // not (15), so the result is "/a -> ...". A limit of 14 keeps the whole path.
        if (maxLength != 0 && out.size() + kMore.size() <= maxLength) cut = out.size();
    }
    if (goesOn) out += kMore;
    // Cutting at a page end never splits a character or anything FormatItemText has written.
    if (maxLength != 0 && out.size() > maxLength) {
        out.resize(cut);
        out += kMore;
    }
    return out;
}

bool CReportTexts::ShowsPageTitle(const std::string& url) const
{
    // The pointer tests come before the calls that use them, and the page test is made last.
    return m_environment != nullptr && m_environment->RetrievePageTitles() && !ProxyLog && m_pageFiles != nullptr &&
           m_pageFiles->IsPageFile(url);
}
