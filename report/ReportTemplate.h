#pragma once

// The parsed report template (Template/Report.tpl): the HTML pieces of pages,
// tables, charts, the contents page and the index page, the lists of static
// files to copy, and four sizes.
//
// Syntax: a line "[Name]" starts a section (anything behind the first ']' is
// ignored); other lines belong to the current section; every line is trimmed
// and empty lines are dropped. The first plain section of a name wins; with a
// report language loaded, the first "[Translated.Name]" replaces it wherever
// it stands; without one, translated sections are ignored. Unknown sections
// are dropped with their lines.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class ReportTemplate {
public:
    enum Section : int {
        Files = 1,
        Header,
        Footer,
        TableHeader,
        TableSolidRow,
        TableTitleRow,
        TableRow1,
        TableRow2,
        TableCell,
        TableFooter,
        TableSummaryRow,
        Chart,
        SectionHeader,
        SectionFooter,
        ChartFont,
        IndexFile,
        ContentsFile,
        SinglePageCategoryHeader,
        SinglePageCategoryFooter,
        SinglePageFiles,
        Information,
        TableChartBarCell,
        ChartWidth,
        ChartHeight,
        WideChartWidth,
        TableChartBarWidth,
    };
    static constexpr int kSectionCount = 26;

    ReportTemplate();

    // The section name of a number 1..26; "" for other numbers.
    static std::string_view GetSectionName(int section);

    // Parses a template text into this object (which should hold the
    // defaults). "%PageItemPath%" in every line becomes linkPrefix.
    void Parse(std::string_view text, bool languageLoaded, std::string_view linkPrefix);

    // Empties a text section or resets a number section to its default.
    void ClearSection(int section);

    // The text of a text section (empty for a number section).
    const std::string& Text(int section) const;
    // The value of a number section (0 for a text section).
    int32_t Number(int section) const;

    std::string& TextRef(int section);
    void SetNumber(int section, int32_t value);

    static bool IsNumberSection(int section) { return section >= ChartWidth && section <= TableChartBarWidth; }

private:
    std::array<std::string, kSectionCount + 1> m_texts;
    std::array<int32_t, kSectionCount + 1> m_numbers{};
};
