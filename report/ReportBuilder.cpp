#include "report/ReportBuilder.h"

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

} // namespace

CReportBuilder::CReportBuilder() : m_language(CreateReportLanguage()) {}

CReportBuilder::~CReportBuilder() = default;

// ---------------------------------------------------------------- rows, tables, charts

void CReportBuilder::ResetRowStyle()
{
    m_rowStyle = ReportRow1;
}

void CReportBuilder::ReservedTextSink(const std::string&) {}

void CReportBuilder::ReservedHook() {}

void CReportBuilder::FinishChart() {}

CChart* CReportBuilder::AddChartFromStrings(const std::string& category, const std::string& section,
                                            const std::string& title, const std::string& tableId,
                                            const std::string& itemKind, int chartType, const std::string& text)
{
    return AddChart(category, section, title, tableId, itemKind, chartType, text);
}

CChart* CReportBuilder::AddChart(const std::string&, const std::string&, const std::string&, const std::string&,
                                 const std::string&, int, const std::string&)
{
    return nullptr;
}

void CReportBuilder::AddSolidRow(const std::string& text, bool escape)
{
    WriteSolidRow(text, escape);
}

void CReportBuilder::AddRow(int kind, const std::vector<std::string>& cells,
                            const std::vector<std::string>* secondCells, int option)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    first.reserve(static_cast<std::size_t>(m_columnCount));
    for (int i = 0; i < m_columnCount && i < kReportMaxColumns; ++i) {
        if ((m_hiddenColumns >> i) & 1u) continue;
        const auto index = static_cast<std::size_t>(i);
        first.push_back(index < cells.size() ? cells[index] : std::string());
        if (secondCells != nullptr)
            second.push_back(index < secondCells->size() ? (*secondCells)[index] : std::string());
    }
    WriteRow(kind, first, secondCells != nullptr ? &second : nullptr, option);
}

void CReportBuilder::EndTable() {}

void CReportBuilder::BeginTable(const std::string& category, const std::string& section, const std::string& title,
                                const std::string& tableId, const std::string& itemKind, int columnCount,
                                const int64_t* columnFlags)
{
    BeginTableEx(category, section, title, tableId, itemKind, columnCount, columnFlags);
}

void CReportBuilder::BeginTableEx(const std::string& category, const std::string& section, const std::string& title,
                                  const std::string& tableId, const std::string& itemKind, int columnCount,
                                  const int64_t* columnFlags)
{
    // Columns beyond the 32nd are not kept: the hidden-column mask and the
    // rows hold 32 columns at most.
    const int n = std::clamp(columnCount, 0, kReportMaxColumns);
    m_columnCount = n;
    m_visibleColumnCount = n;
    m_hiddenColumns = 0;
    if (columnFlags != nullptr && m_environment != nullptr) {
        const int64_t hidden = m_environment->GetHiddenColumns(tableId, itemKind);
        for (int i = 0; i < n; ++i) {
            if ((columnFlags[i] & hidden) != 0) {
                m_hiddenColumns |= 1u << i;
                --m_visibleColumnCount;
            }
        }
    }
    WriteTableHeader(category, section, title, tableId, itemKind);
}

// ---------------------------------------------------------------- report

void CReportBuilder::EndReport() {}

namespace {

// A separator is one byte. A character of several bytes cannot be one, and
// its first byte alone would break the text: a no-break space (ordinary or
// narrow) stands as a blank, which the HTML report writes as "&nbsp;"; any
// other keeps the default.
char SeparatorOf(const std::string& text, char fallback)
{
    if (text.empty()) return fallback;
    if (static_cast<unsigned char>(text[0]) < 0x80) return text[0];
    if (text.starts_with("\xC2\xA0") || text.starts_with("\xE2\x80\xAF")) return ' ';
    return fallback;
}

} // namespace

void CReportBuilder::BeginReport(const std::string&)
{
    if (GenerationTime == 0) GenerationTime = static_cast<int64_t>(std::time(nullptr));
    if (!m_languageName.empty() && !m_languageLoaded) m_languageLoaded = m_language->LoadFile(m_languageName);
    if (m_languageLoaded) {
        m_decimalSeparator = SeparatorOf(TranslateReportKey("DecimalSeparator", ""), m_decimalSeparator);
        m_thousandSeparator = SeparatorOf(TranslateReportKey("ThousandSeparator", ""), m_thousandSeparator);
    }
    if (m_title.empty()) m_title = TranslateReportText2("Report for %ProfileName%");
    const std::string name = m_environment != nullptr ? m_environment->GetProfileName() : std::string();
    const std::string domain = m_environment != nullptr ? m_environment->GetProfileDomain() : std::string();
    m_title = FillPlaceholders(m_title, {{"%ProfileName%", name}, {"%DomainName%", domain}});
}

// ---------------------------------------------------------------- settings

void CReportBuilder::SetEnvironment(const CReportEnvironment* environment)
{
    m_ownedEnvironment.reset();
    m_environment = environment;
}

void CReportBuilder::SetAnalyzerLink(CReportAnalyzerLink* analyzer)
{
    m_analyzer = analyzer;
}

void CReportBuilder::SetProgressText(const std::string& text, int percent, bool force)
{
    if (m_analyzer != nullptr) m_analyzer->SetProgress(text, percent, force);
}

bool CReportBuilder::IsCancelled()
{
    return m_analyzer != nullptr && m_analyzer->IsCancelled();
}

void CReportBuilder::ApplyReportFormat(const ReportFormatValues& format)
{
    SetLanguage(format.language);
    m_title = format.title;
}

void CReportBuilder::SetLanguage(const std::string& name)
{
    m_languageName = name == "English" ? std::string() : name;
}

bool CReportBuilder::SetLanguageTable(const CReportLanguage* table)
{
    m_language = table != nullptr ? table->Clone() : CreateReportLanguage();
    m_languageLoaded = !m_language->IsEmpty();
    return m_languageLoaded;
}

bool CReportBuilder::SetLanguageTable(const LanguageTable* table)
{
    auto language = std::make_unique<CReportLanguageTable>();
    if (table != nullptr) language->Table().CopyFrom(*table);
    return SetLanguageTable(language.get());
}

bool CReportBuilder::IsLargeReport()
{
    return false;
}

void CReportBuilder::SetSortInfo(int64_t, int) {}

void CReportBuilder::SetPageInfo(int, int, int, int, int) {}

void CReportBuilder::SetBarColumn(int, int64_t) {}

void CReportBuilder::OnChartAdded(int, int, int, int, int) {}

std::string CReportBuilder::GetOption(const std::string&)
{
    return {};
}

// ---------------------------------------------------------------- translation

std::string CReportBuilder::TranslateText(const std::string& section, const std::string& text)
{
    std::string translation = m_language->LookupText(section, text);
    return translation.empty() ? text : translation;
}

std::string CReportBuilder::TranslateKey(const std::string& section, const std::string& key, const std::string& def)
{
    std::string value = m_language->LookupKey(section, key);
    return value.empty() ? def : value;
}

std::string CReportBuilder::TranslateReportText(const std::string& text)
{
    return TranslateText("Report", text);
}

std::string CReportBuilder::TranslateReportText2(const std::string& text)
{
    return TranslateText("Report", text);
}

std::string CReportBuilder::TranslateReportKey(const std::string& key, const std::string& def)
{
    return TranslateKey("Report", key, def);
}

// ---------------------------------------------------------------- dates

std::string CReportBuilder::FormatTime(int64_t time, const std::string& pattern, bool gmt)
{
    const std::time_t t = static_cast<std::time_t>(time);
    struct tm tm {};
    const bool ok = gmt ? gmtime_r(&t, &tm) != nullptr : localtime_r(&t, &tm) != nullptr;
    if (!ok) {
        const std::time_t zero = 0;
        gmtime_r(&zero, &tm);
    }
    std::string p = pattern;
    if (m_languageLoaded) {
        const ReportDateNames& en = EnglishDateNames();
        const int w = std::clamp(tm.tm_wday, 0, 6);
        const int m = std::clamp(tm.tm_mon, 0, 11);
        ReplaceAll(p, "%a", TranslateKey("Date and Time", "s" + en.longDays[w], en.shortDays[w]));
        ReplaceAll(p, "%A", TranslateKey("Date and Time", "l" + en.longDays[w], en.longDays[w]));
        ReplaceAll(p, "%b", TranslateKey("Date and Time", "s" + en.longMonths[m], en.shortMonths[m]));
        ReplaceAll(p, "%B", TranslateKey("Date and Time", "l" + en.longMonths[m], en.longMonths[m]));
    }
    return FormatReportTime(tm, p);
}

std::string CReportBuilder::FormatLocalTime(int64_t time, const std::string& pattern)
{
    return FormatTime(time, pattern, false);
}

std::string CReportBuilder::FormatGmtTime(int64_t time, const std::string& pattern)
{
    return FormatTime(time, pattern, true);
}

std::string CReportBuilder::FormatDate(int64_t time, bool withTime)
{
    if (m_environment != nullptr) return m_environment->FormatDate(time, withTime);
    return FormatGmtTime(time, withTime ? "%m/%d/%Y %H:%M:%S" : "%m/%d/%Y");
}

// ---------------------------------------------------------------- texts

std::string CReportBuilder::FormatClickPathText(const std::string& path)
{
    return FormatClickPath(path, 0);
}

std::string CReportBuilder::FormatReferrer(const std::string& referrer, int, int, const std::string* display)
{
    if (referrer.empty()) return TranslateReportText2("No Referrer");
    return display != nullptr ? *display : referrer;
}

std::string CReportBuilder::FormatUrl(const std::string& url, bool, bool, int)
{
    return m_environment != nullptr ? m_environment->MakeAbsoluteUrl(url) : url;
}

std::string CReportBuilder::FormatText(const std::string& text)
{
    return FormatItemText(text, true);
}

std::string CReportBuilder::FormatUrlText(const std::string& text)
{
    return FormatUrl(text, true, false, 0);
}

std::string CReportBuilder::FormatTitleOrText(const std::string& text, const std::string& title)
{
    return FormatItemText(title.empty() ? text : title, true);
}

std::string CReportBuilder::FormatTitleOrText2(const std::string& text, const std::string& title)
{
    return FormatTitleOrText(text, title);
}

std::string CReportBuilder::KeepText(const std::string& text, const std::string&)
{
    return text;
}

std::string CReportBuilder::FormatItemText(const std::string& text, bool)
{
    return GetItemDisplayText(text);
}

std::string CReportBuilder::GetItemName(const std::string& text)
{
    std::string stripped = StripLiteralMark(text);
    const std::size_t pos = stripped.find(kReportNameMark);
    if (pos != std::string::npos) stripped.resize(pos);
    return stripped;
}

std::string CReportBuilder::GetItemDisplayText(const std::string& text)
{
    if (IsLiteralText(text)) return GetItemName(text);
    const std::size_t pos = text.find(kReportNameMark);
    if (pos == std::string::npos) return text;
    if (pos + 1 == text.size()) return TranslateReportText2(text.substr(0, pos));
    return text.substr(pos + 1);
}

std::string CReportBuilder::StripLiteralMark(const std::string& text)
{
    return IsLiteralText(text) ? text.substr(1) : text;
}

std::string CReportBuilder::FormatSize(int64_t bytes)
{
    // "<number> <unit>": the unit is translated once, as a whole, so that a
    // translation of one unit is never taken for part of another.
    std::string text = FormatByteSize(bytes);
    const std::size_t blank = text.rfind(' ');
    std::string number = blank == std::string::npos ? text : text.substr(0, blank);
    const std::string unit = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    ReplaceChar(number, '.', m_decimalSeparator);
    return unit.empty() ? number : number + " " + TranslateText("Size", unit);
}

std::string CReportBuilder::FormatNumber(int64_t value)
{
    return Int64ToString(value);
}

std::string CReportBuilder::FormatDecimal(double value, int decimals)
{
    // std::to_chars never looks at the process locale.
    decimals = std::clamp(decimals, 0, 20);
    if (!std::isfinite(value)) value = 0.0;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text = result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string("0");
    ReplaceChar(text, '.', m_decimalSeparator);
    return text;
}

bool CReportBuilder::GetBuilderKind()
{
    return false;
}

bool CReportBuilder::IsReservedA()
{
    return false;
}

bool CReportBuilder::IsReservedB()
{
    return false;
}

bool CReportBuilder::IsCompactForm()
{
    return m_compactForm;
}

void CReportBuilder::SetCompactForm(bool on)
{
    m_compactForm = on;
}

bool CReportBuilder::IsAllItems()
{
    return m_allItems;
}

void CReportBuilder::SetAllItems(bool on)
{
    m_allItems = on;
}

std::string CReportBuilder::MakeFileName(const std::string& text)
{
    std::string name = text.substr(0, std::min<std::size_t>(text.size(), 100));
    for (char& c : name) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) c = '_';
    }
    return name;
}

void CReportBuilder::WriteSolidRow(const std::string&, bool) {}

void CReportBuilder::WriteRow(int, const std::vector<std::string>&, const std::vector<std::string>*, int) {}

void CReportBuilder::WriteTableHeader(const std::string&, const std::string&, const std::string&,
                                      const std::string&, const std::string&)
{
}

std::string CReportBuilder::FormatClickPath(const std::string& path, std::size_t maxLength)
{
    static constexpr std::string_view kMore = " -> ...";
    // The path ends at its first NUL.
    const std::string_view input(path.c_str());
    const bool goesOn = !input.empty() && input.back() == kReportMainDetailMark;
    const bool titles = m_environment != nullptr && m_environment->RetrievePageTitles() && !ProxyLog;

    std::string out;
    std::size_t cut = 0;
    std::size_t start = 0;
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
        if (titles && m_analyzer != nullptr && m_analyzer->IsPageFile(page))
            title = m_environment->LookupPageTitle(m_environment->MakeAbsoluteUrl(page));
        out += FormatItemText(page, true);
        if (!title.empty()) out += " (" + FormatItemText(title, true) + ")";
        if (maxLength != 0 && out.size() + kMore.size() <= maxLength) cut = out.size();
    }
    if (goesOn) out += kMore;
    if (maxLength != 0 && out.size() > maxLength) {
        out.resize(cut);
        out += kMore;
    }
    return out;
}
