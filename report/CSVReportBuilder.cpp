/*
 * Collects a report's tables in memory as rows of plain text and writes them out as CSV when the
 * report ends. BeginReport sets the folder and empties the table list; a table is then opened with
 * BeginTableEx, filled and closed with EndTable, and rows that arrive outside an open table are
 * dropped. Cells pass through GetItemDisplayText and PlainText on their way in and through
 * CsvRecord on their way out. The tables stay readable after EndReport, until the next
 * BeginReport.
 */
#include "report/CSVReportBuilder.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "platform/StagedFile.h"
#include "report/ReportFile.h"
#include "settings/TableTitles.h"

#include <algorithm>
#include <cstdio>

namespace {

// Writes the file like a page of the HTML report: under a temporary name in
// its folder opened without following a link, renamed into place when whole;
// a failure names the file and the cause.
void WriteFileReplacing(const std::string& path, const std::string& text)
{
    CReportFile file(path);
    file.WriteBytes(text);
    file.Close();
}

// Keeps ASCII letters, digits and hyphens only, so that slashes and dots of an id never reach the
// file name: "../Top 10" gives "Top10". An id with none of these characters gives "table".
std::string SafeFileStem(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
            out += static_cast<char>(c);
    }
    return out.empty() ? std::string("table") : out;
}

} // namespace

void CCSVReportBuilder::BeginReport(const std::string& reportPath)
{
    m_folder = reportPath;
    // Trailing slashes go, as file names are joined with one later; the size test keeps the root
    // folder "/" from becoming empty.
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    m_tables.clear();
    // Nothing is written through a link planted in the folder's place.
    const std::string cause = EnsurePlainFolder(m_folder, 0777);
    if (!cause.empty())
        throw CReportError("Cannot create folder " + m_folder + ": " + cause);
}

void CCSVReportBuilder::BeginTableEx(const std::string& category, const std::string& section,
                                     const std::string& title, const std::string& tableId,
                                     const std::string& itemKind, int columnCount, const int64_t* columnFlags)
{
    CReportBuilder::BeginTableEx(category, section, title, tableId, itemKind, columnCount, columnFlags);
    Table table;
    table.category = PlainText(GetItemDisplayText(category));
    table.section = PlainText(GetItemDisplayText(section));
    table.title = PlainText(GetItemDisplayText(title));
    table.id = tableId;
    // The same table may be written more than once (per tracked file or
    // goal): each gets a file of its own.
    std::string stem = SafeFileStem(tableId);
    // Counts the earlier tables with this id. The first keeps the bare stem, the next ones are
    // numbered from 2: "Pages.csv", "Pages-2.csv", "Pages-3.csv".
    int same = 0;
    for (const Table& t : m_tables)
        if (t.id == tableId)
            ++same;
    if (same > 0)
        stem += "-" + std::to_string(same + 1);
    table.fileName = stem + ".csv";
    m_tables.push_back(std::move(table));
    m_inTable = true;
    // No bar column until SetBarColumn names one, so that call has to follow BeginTableEx and
    // holds for this table alone.
    m_bar = -1;
}

void CCSVReportBuilder::SetBarColumn(int column, int64_t)
{
    m_bar = column;
}

void CCSVReportBuilder::AddRow(int kind, const std::vector<std::string>& cells, const std::vector<std::string>*,
                               int)
{
    if (!m_inTable || m_tables.empty())
        return;
    std::vector<std::string> row;
    // A row with fewer cells than columns stays short, and cells beyond the column count are
    // ignored. While a bar column is set, the last column is the one left out, whatever index was
    // set: with 5 columns that is index 4.
    const int count = std::min<int>(m_columnCount, static_cast<int>(cells.size()));
    for (int i = 0; i < count; ++i) {
        // The bar column repeats the sort value for a drawing: a CSV has none.
        if (m_bar >= 0 && i == m_columnCount - 1)
            continue;
        // Bit i hides column i, counted before anything is left out: a mask of 4 drops the third
        // cell.
        if ((m_hiddenColumns >> i) & 1u)
            continue;
        std::string text = GetItemDisplayText(cells[static_cast<std::size_t>(i)]);
        // The rank column of the header row has no title of its own.
        if (kind == ReportRowTitle && i == 0 && text.empty())
            text = "#";
        row.push_back(PlainText(text));
    }
    m_tables.back().rows.push_back(std::move(row));
}

void CCSVReportBuilder::AddSolidRow(const std::string& text, bool)
{
    if (!m_inTable || m_tables.empty())
        return;
    m_tables.back().rows.push_back({PlainText(GetItemDisplayText(text))});
}

void CCSVReportBuilder::EndTable()
{
    m_inTable = false;
}

void CCSVReportBuilder::EndReport()
{
    // CsvRecord leaves out the line end, so it is added to each record here. The index gathers its
    // lines while the tables are written and is itself written last, after the files it names.
    std::string index = CsvRecord({"Category", "Section", "Title", "File"}) + "\r\n";
    for (const Table& table : m_tables) {
        std::string text;
        for (const auto& row : table.rows)
            text += CsvRecord(row) + "\r\n";
        WriteFileReplacing(m_folder + "/" + table.fileName, text);
        index += CsvRecord({table.category, table.section, table.title, table.fileName}) + "\r\n";
    }
    WriteFileReplacing(m_folder + "/index.csv", index);
}

std::string CCSVReportBuilder::FormatNumber(int64_t value)
{
    return Int64ToString(value);
}

std::string CCSVReportBuilder::FormatItemText(const std::string& text, bool)
{
    return GetItemDisplayText(text);
}

std::string CCSVReportBuilder::GetOption(const std::string& name)
{
    if (name == "InlineTableBarCharts")
        return "0";
    return CReportBuilder::GetOption(name);
}

std::string CCSVReportBuilder::CsvRecord(const std::vector<std::string>& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        // Made valid first, so that the test for quoting sees the text that is really written. A
        // field such as 5" disk, new becomes "5"" disk, new", while an empty field leaves nothing
        // between its commas.
        const std::string field = MakeValidUtf8(fields[i]);
        if (field.find_first_of(",\"\r\n") == std::string::npos) {
            out += field;
            continue;
        }
        out += '"';
        for (char c : field) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

// Works in one pass and never looks at its own output again, so an entity is decoded once:
// "&amp;lt;" becomes "&lt;" and stays that way. An ampersand that starts none of the listed
// entities is copied as it is.
std::string CCSVReportBuilder::PlainText(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const std::size_t end = text.find('>', i);
            // Without a closing bracket this is no tag: the rest is copied unchanged, entities
            // included, and the loop ends.
            if (end == std::string::npos) {
                out += text.substr(i);
                break;
            }
            // Lowered so that the case of the tag does not matter. A line break becomes " / ",
            // which keeps the value on one CSV line; other tags vanish and the text between them
            // stays.
            const std::string tag = LowerAsciiCopy(text.substr(i, end - i + 1));
            if (tag.starts_with("<br"))
                out += " / ";
            i = end + 1;
            continue;
        }
        if (text[i] == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
                {"&#039;", "'"}};
            bool replaced = false;
            for (const auto& [entity, plain] : entities) {
                if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += plain;
                    i += std::char_traits<char>::length(entity);
                    replaced = true;
                    break;
                }
            }
            if (replaced)
                continue;
        }
        // Soft break marks inserted for long words are not text.
        if (static_cast<unsigned char>(text[i]) == 0xE2 && text.compare(i, 3, "\xE2\x80\x8B") == 0) {
            i += 3;
            continue;
        }
        out += text[i];
        ++i;
    }
    return out;
}
