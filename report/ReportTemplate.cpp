/*
 * Splits a template text into numbered sections and keeps each as a text or, for the four sizes,
 * as a number. The constructor sets the defaults, Parse fills the sections line by line, and the
 * accessors read or change them by section number. Texts and numbers lie in two parallel arrays
 * indexed by that number, with slot 0 belonging to no section. Parse appends to most texts, so an
 * object that is parsed twice without ClearSection keeps the earlier lines as well.
 */
#include "report/ReportTemplate.h"

#include "foundation/TextUtils.h"

#include <climits>

namespace {

// The position is the section number, so the order must match the Section enum; the empty first
// entry stands for 0, which means no section.
constexpr std::string_view kNames[ReportTemplate::kSectionCount + 1] = {
    "",
    "Files",
    "Header",
    "Footer",
    "TableHeader",
    "TableSolidRow",
    "TableTitleRow",
    "TableRow1",
    "TableRow2",
    "TableCell",
    "TableFooter",
    "TableSummaryRow",
    "Chart",
    "SectionHeader",
    "SectionFooter",
    "ChartFont",
    "IndexFile",
    "ContentsFile",
    "SinglePageCategoryHeader",
    "SinglePageCategoryFooter",
    "SinglePageFiles",
    "Information",
    "TableChartBarCell",
    "ChartWidth",
    "ChartHeight",
    "WideChartWidth",
    "TableChartBarWidth",
};

int32_t DefaultNumber(int section)
{
    switch (section) {
    case ReportTemplate::ChartWidth: return 600;
    case ReportTemplate::ChartHeight: return 300;
    case ReportTemplate::WideChartWidth: return 900;
    case ReportTemplate::TableChartBarWidth: return 200;
    default: return 0;
    }
}

// Searching goes on behind each match in the source text, so inserted text is not searched again.
// The searched text must not be empty, or the position would never advance.
std::string ReplaceAllText(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(from, pos);
        if (found == std::string_view::npos) break;
        out.append(text, pos, found - pos);
        out.append(to);
        pos = found + from.size();
    }
    out.append(text, pos, std::string_view::npos);
    return out;
}

} // namespace

ReportTemplate::ReportTemplate()
{
    // The number array starts as zeros; this loop is what puts the default sizes in.
    for (int i = 1; i <= kSectionCount; ++i) ClearSection(i);
}

std::string_view ReportTemplate::GetSectionName(int section)
{
    return section >= 1 && section <= kSectionCount ? kNames[section] : std::string_view();
}

void ReportTemplate::ClearSection(int section)
{
    if (section < 1 || section > kSectionCount) return;
    m_texts[static_cast<std::size_t>(section)].clear();
    m_numbers[static_cast<std::size_t>(section)] = DefaultNumber(section);
}

const std::string& ReportTemplate::Text(int section) const
{
    static const std::string empty;
    if (section < 1 || section > kSectionCount || IsNumberSection(section)) return empty;
    return m_texts[static_cast<std::size_t>(section)];
}

int32_t ReportTemplate::Number(int section) const
{
    if (!IsNumberSection(section)) return 0;
    return m_numbers[static_cast<std::size_t>(section)];
}

// A number out of range yields slot 0, a spare string that Text never returns, so a caller can
// write to the reference without touching a section.
std::string& ReportTemplate::TextRef(int section)
{
    if (section < 1 || section > kSectionCount) section = 0;
    return m_texts[static_cast<std::size_t>(section)];
}

void ReportTemplate::SetNumber(int section, int32_t value)
{
    if (IsNumberSection(section)) m_numbers[static_cast<std::size_t>(section)] = value;
}

void ReportTemplate::Parse(std::string_view text, bool languageLoaded, std::string_view linkPrefix)
{
    // These flags last for one call and decide which of several sections with the same name is
    // kept.
    bool plainSeen[kSectionCount + 1] = {};
    bool translatedSeen[kSectionCount + 1] = {};
    int current = 0;
    std::size_t start = 0;
    // The limit is inclusive: a text that ends in a line break gives one last empty line, which is
    // dropped, and start then passes the size.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = TrimCopy(text.substr(start, end - start));
        start = end + 1;
        if (line.empty()) continue;

        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string::npos) continue;
            const std::string_view name = std::string_view(line).substr(1, close - 1);
            // Reset before the search, so that the lines below an unknown or repeated heading are
            // dropped instead of joining the section above.
            current = 0;
            for (int i = 1; i <= kSectionCount; ++i) {
                if (name == kNames[i]) {
                    // A translated section seen earlier also blocks the plain one, so the
                    // translation wins in either order.
                    if (!plainSeen[i] && !translatedSeen[i]) {
                        current = i;
                        plainSeen[i] = true;
                    }
                    break;
                }
                // The prefix "Translated." is 11 characters long; comparing the sizes first makes
                // sure that the rest is the whole section name.
                if (languageLoaded && name.size() == 11 + kNames[i].size() && name.starts_with("Translated.") &&
                    name.substr(11) == kNames[i]) {
                    if (!translatedSeen[i]) {
                        // The plain lines read so far must go, or the translation would be
                        // appended to them.
                        if (plainSeen[i]) ClearSection(i);
                        current = i;
                        translatedSeen[i] = true;
                    }
                    break;
                }
            }
            continue;
        }

        if (current == 0) continue;
        const std::string value = ReplaceAllText(line, "%PageItemPath%", linkPrefix);
        const auto index = static_cast<std::size_t>(current);
        switch (current) {
        case Files:
        case SinglePageFiles: AppendLine(value, m_texts[index]); break;
        case ChartFont:
            // Only the first line counts here; later lines of the section are ignored.
            if (m_texts[index].empty()) m_texts[index] = value;
            break;
        case ChartWidth:
        case ChartHeight:
        case WideChartWidth:
        case TableChartBarWidth: {
            // Leading sign and digits; 0 without digits; clamped, never wrapped.
            const int64_t number = ParseInt64(value);
            // The last line of a size section wins, as each one overwrites the value: "600"
            // followed by "abc" leaves 0.
            m_numbers[index] = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
            break;
        }
        default:
            m_texts[index] += value;
            m_texts[index] += '\n';
            break;
        }
    }
}
