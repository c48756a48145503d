/*
 * Turns stored report settings into plain form structures for the pages, then checks and stores
 * what the user entered. The format page goes through a load, an enabling and a save step that
 * share one form, where row 0 of a list stands for the program-wide default. The FTP and mail
 * checks return a ReportFormProblem that names the refusing field, or an empty one on success. The
 * web-server user rows and the dashboard list work by position, so a row, its tick, its id and its
 * title must keep the same index. One filter decides which tables the stored dashboard list and
 * the tree of new items may show.
 */
#include "ui/logic/ReportSettingsLogic.h"

#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/TableTitles.h"
#include "settings/WebServerSettings.h"

#include <algorithm>
#include <charconv>

namespace {

PromptRequest Warning(const std::string& title, const std::string& text)
{
    PromptRequest prompt;
    prompt.title = title;
    prompt.text = text;
    prompt.icon = PromptIcon::Warning;
    return prompt;
}

bool SameNoCase(const std::string& a, const std::string& b)
{
    return CompareNoCaseAscii(a.c_str(), b.c_str()) == 0;
}

} // namespace

// Tests the trimmed text, so " html " passes, while ".html" fails on its dot. The name itself is
// not changed.
bool IsValidBareName(const std::string& name)
{
    const std::string trimmed = TrimCopy(name);
    return !trimmed.empty() && trimmed.find_first_of("/\\.?*:") == std::string::npos;
}

// Seeding the two fixed rows first keeps "Default" at row 0, where the load step falls back to. An
// installed "English" or a repeated name adds no second row: "German", "English", "German" gives
// "Default", "English", "German".
std::vector<std::string> BuildFormatLanguageList(const std::vector<std::string>& installed)
{
    std::vector<std::string> rows{"Default", "English"};
    for (const std::string& name : installed)
        if (std::find(rows.begin(), rows.end(), name) == rows.end())
            rows.push_back(name);
    return rows;
}

ReportFormatForm LoadReportFormatForm(const CReportFormat& format, const COptions& options,
                                      const std::vector<std::string>& installed)
{
    ReportFormatForm form;
    form.format = format.Format;
    form.customGeneral = format.CustomGeneral;
    form.languages = BuildFormatLanguageList(installed);
    form.languageRow = 0;
    // An empty stored language means "Default". A name that is not in the list also selects row 0,
    // so languageRow is a valid index after loading.
    if (format.CustomGeneral && !format.Language.empty()) {
        const auto found = std::find(form.languages.begin(), form.languages.end(), format.Language);
        form.languageRow = found == form.languages.end() ? 0 : static_cast<int>(found - form.languages.begin());
    }
    // The format's own title counts only when both flags are set; otherwise the edit shows the
    // global title, although Title may still hold a text.
    const bool ownTitle = format.CustomGeneral && format.CustomTitleOn;
    form.customTitle = ownTitle;
    form.title = ownTitle ? format.Title : options.GlobalTitle;

    if (format.Format == CReportFormat::HTML) {
        const bool html = format.CustomHtml;
        form.customHtml = html;
        // Stored values start at -1 for "Default" while rows start at 0, so each is shifted by
        // one: Style 1 selects row 2, "Wide".
        form.styleRow = html ? format.Style + 1 : 0;
        form.layoutRow = html ? format.Layout + 1 : 0;
        form.categoryLayoutRow = html ? format.CategoryLayout + 1 : 0;
        // The extension and the index page need CustomHtml as well as their own flag; without
        // both, the edit shows the program option.
        form.customExtension = html && format.CustomPageExtensionOn;
        form.extension = form.customExtension ? format.PageExtension : options.PageExtension;
        form.customIndex = html && format.CustomIndexPageOn;
        form.indexName = form.customIndex ? format.IndexPageName : options.IndexPageName;
    } else if (format.Format == CReportFormat::PDF) {
        form.customPdf = format.CustomPdf;
        form.pageSizeRow = format.CustomPdf ? format.PageSize + 1 : 0;
        form.showContents = format.CustomPdf ? format.ShowContents : options.PdfShowContents;
        form.embeddedFonts = format.CustomPdf ? format.EmbeddedFonts : options.PdfEmbeddedFonts;
    }
    // Rows out of their lists fall back to "Default".
    for (int* row : {&form.styleRow, &form.layoutRow, &form.categoryLayoutRow, &form.pageSizeRow})
        if (*row < 0 || *row > 2)
            *row = 0;
    return form;
}

// The title, extension and index name need two ticks each, the same pairs that
// SaveReportFormatForm tests before it refuses a text. A disabled edit therefore never causes a
// refusal.
ReportFormatEnabling ComputeReportFormatEnabling(const ReportFormatForm& form)
{
    ReportFormatEnabling on;
    on.language = form.customGeneral;
    on.title = form.customGeneral && form.customTitle;
    on.html = form.customHtml;
    on.extension = form.customHtml && form.customExtension;
    on.indexName = form.customHtml && form.customIndex;
    on.pdf = form.customPdf;
    return on;
}

// The kind is taken from format, not from form.format, so a save cannot turn an HTML format into a
// PDF one.
ReportFormProblem SaveReportFormatForm(const ReportFormatForm& form, CReportFormat& format)
{
    const std::string title = "Report Format";
    format.CustomGeneral = form.customGeneral;
    const bool rowValid = form.languageRow >= 0 && form.languageRow < static_cast<int>(form.languages.size());
    const std::string language = rowValid ? form.languages[form.languageRow] : std::string();
    // "Default" is stored as an empty name, which LoadReportFormatForm reads back as row 0. A row
    // outside the list gives the same result.
    format.Language = language == "Default" ? std::string() : language;
    format.CustomTitleOn = form.customTitle;
    format.Title = form.title;
    if (form.customGeneral && form.customTitle && TrimCopy(form.title).empty())
        return {"title", Warning(title, "Please enter report title")};

    if (format.Format == CReportFormat::HTML) {
        format.CustomHtml = form.customHtml;
        // Undoes the shift of the load step: row 0 gives -1, row 2 gives 1.
        format.Style = form.styleRow - 1;
        format.Layout = form.layoutRow - 1;
        format.CategoryLayout = form.categoryLayoutRow - 1;
        format.CustomPageExtensionOn = form.customExtension;
        format.PageExtension = form.extension;
        if (form.customHtml && form.customExtension && !IsValidBareName(form.extension))
            return {"extension", Warning(title, "Please enter valid page extension")};
        format.CustomIndexPageOn = form.customIndex;
        format.IndexPageName = form.indexName;
        if (form.customHtml && form.customIndex && !IsValidBareName(form.indexName))
            return {"indexName", Warning(title, "Please enter valid index page name without extension")};
    } else if (format.Format == CReportFormat::PDF) {
        format.CustomPdf = form.customPdf;
        format.PageSize = form.pageSizeRow - 1;
        format.ShowContents = form.showContents;
        format.EmbeddedFonts = form.embeddedFonts;
    }
    return {};
}

std::string ReportFtpHint(bool folderOutput)
{
    return folderOutput ? "You can specify relative or absolute output folder path and use macros."
                        : "You can specify relative or absolute output file path and use macros.";
}

// Checks in the order port, path, server and reports the first failure. The port is written only
// after the last check, so a refusal leaves the caller's value alone.
ReportFormProblem ValidateReportFtpForm(const ReportFtpForm& form, int32_t& port)
{
    const std::string title = "Report FTP Settings";
    const std::string portText = TrimCopy(form.portText);
    int64_t value = 0;
    const auto parsed = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // from_chars stops at the first character it cannot use, so the end pointer must be the end of
    // the text: "21x" is refused although 21 was read. A number too big for 64 bits comes back as
    // an error, and 0 or 70000 fails the range.
    if (portText.empty() || parsed.ec != std::errc() || parsed.ptr != portText.data() + portText.size() ||
        value < 1 || value > 65535) {
        PromptRequest prompt = RangePrompt(1, 65535);
        prompt.title = title;
        return {"port", prompt};
    }
    const std::string path = TrimCopy(form.path);
    if (path.empty())
        return {"path", Warning(title, form.folderOutput ? "Please enter report folder path"
                                                         : "Please enter report file path")};
    if (!form.folderOutput && GetFileName(path).empty())
        return {"path", Warning(title, "Please enter report path including file name")};
    if (TrimCopy(form.server).empty())
        return {"server", Warning(title, "Please enter FTP server")};
    port = static_cast<int32_t>(value);
    return {};
}

ReportFormProblem ValidateMailContents(const std::string& attachmentName)
{
    if (!IsValidBareName(attachmentName))
        return {"attachment", Warning("Mail Contents", "Please enter valid attachment name without extension")};
    return {};
}

// Makes one row per user in the order of settings.Users and skips none. SaveServerUserRows depends
// on this, since it matches ticks to users by index.
std::vector<ServerUserRow> LoadServerUserRows(const CWebServerSettings& settings, const std::string& userList)
{
    // Blanks around the list and around the name make the search match whole names: "ann" is found
    // in "bob ann" but not in "joanna". Both sides are lowered, so ASCII case does not matter.
    const std::string padded = " " + LowerAsciiCopy(userList) + " ";
    std::vector<ServerUserRow> rows;
    for (const CServerUser& user : settings.Users) {
        ServerUserRow row;
        if (user.AllProfiles) {
            // Access comes from the user's own flag, so the row is ticked and locked, and the save
            // step leaves the name out of the list.
            row.text = user.Name + " (can access all profiles)";
            row.ticked = true;
            row.enabled = false;
        } else {
            row.text = user.Name;
            row.ticked = padded.find(" " + LowerAsciiCopy(user.Name) + " ") != std::string::npos;
        }
        rows.push_back(row);
    }
    return rows;
}

std::string SaveServerUserRows(const CWebServerSettings& settings, const std::vector<bool>& ticked)
{
    std::string list;
    // The shorter of the two sequences ends the loop, so a user without a tick entry counts as not
    // ticked.
    for (std::size_t i = 0; i < settings.Users.size() && i < ticked.size(); ++i) {
        const CServerUser& user = settings.Users[i];
        if (user.AllProfiles || !ticked[i])
            continue;
        if (!list.empty())
            list += ' ';
        list += user.Name;
    }
    return list;
}

bool CanShowInDashboard(const CCustomReportTable& table)
{
    if (!table.Enabled || table.iTableType != kTableTypeOrdinary || table.GroupData != 0)
        return false;
    return !table.HideTable || (table.Chart && (IsTimeDataKind(table.MainData) || table.ChartType == 1));
}

// The pointer leads into the vector the model refers to but does not own. That vector must outlive
// the model and stay unchanged while the pointer is in use.
const CCustomReportTable* CDashboardListModel::Find(const std::string& id) const
{
    for (const CCustomReportTable& table : m_tables)
        if (table.id == id)
            return &table;
    return nullptr;
}

void CDashboardListModel::Load(bool show, const std::vector<std::string>& tableIds)
{
    showDashboard = show;
    ids.clear();
    titles.clear();
    // Unknown ids and tables that do not qualify are dropped without a message, and ids and titles
    // grow together.
    for (const std::string& id : tableIds) {
        const CCustomReportTable* table = Find(id);
        if (table == nullptr || !CanShowInDashboard(*table))
            continue;
        ids.push_back(id);
        titles.push_back(table->Title);
    }
    selected = ids.empty() ? -1 : 0;
}

// Does not apply CanShowInDashboard itself; BuildDashboardItemTree has already left out the tables
// that fail it.
bool CDashboardListModel::Add(const std::string& id)
{
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
        return false;
    const CCustomReportTable* table = Find(id);
    if (table == nullptr)
        return false;
    ids.push_back(id);
    titles.push_back(table->Title);
    selected = static_cast<int>(ids.size()) - 1;
    return true;
}

// Erases the same row from both lists. Without a valid selection nothing happens, and -1 marks a
// list that has become empty.
void CDashboardListModel::DeleteSelected()
{
    if (!CanEditSelection())
        return;
    ids.erase(ids.begin() + selected);
    titles.erase(titles.begin() + selected);
    selected = ids.empty() ? -1 : 0;
}

// Swaps both lists so that a title stays with its id. The selection follows the item, so repeated
// calls carry it to the top.
void CDashboardListModel::MoveUp()
{
    if (!CanEditSelection() || selected == 0)
        return;
    std::swap(ids[selected], ids[selected - 1]);
    std::swap(titles[selected], titles[selected - 1]);
    --selected;
}

// The last row stays where it is: with three rows and selected 2, the test 2 + 1 >= 3 ends the
// call.
void CDashboardListModel::MoveDown()
{
    if (!CanEditSelection() || selected + 1 >= static_cast<int>(ids.size()))
        return;
    std::swap(ids[selected], ids[selected + 1]);
    std::swap(titles[selected], titles[selected + 1]);
    ++selected;
}

// A table node carries its position in ids, counted across the categories: the first table gets 1
// and the second 2, even in another category. Categories appear in the order of their first table
// and keep that table's spelling.
DashboardItemTree BuildDashboardItemTree(const std::vector<CCustomReportTable>& tables)
{
    DashboardItemTree tree;
    tree.ids.push_back(std::string());
    for (const CCustomReportTable& table : tables) {
        if (!CanShowInDashboard(table))
            continue;
        const std::string category = table.GetCategory();
        auto found = std::find_if(tree.categories.begin(), tree.categories.end(),
                                  [&](const DashboardItemCategory& c) { return SameNoCase(c.text, category); });
        if (found == tree.categories.end()) {
            tree.categories.push_back({category, {}});
            // push_back may have moved the elements, so the iterator is taken again.
            found = tree.categories.end() - 1;
        }
        // The size is read before the id is appended, so it is the index the id receives on the
        // next line.
        found->tables.emplace_back(table.Title, static_cast<int>(tree.ids.size()));
        tree.ids.push_back(table.id);
    }
    return tree;
}

// Refuses -1 for no selection, 0 for a category and numbers past the list; id is left unchanged
// then.
ReportFormProblem ChooseDashboardItem(const DashboardItemTree& tree, int data, std::string& id)
{
    if (data <= 0 || data >= static_cast<int>(tree.ids.size()) || tree.ids[data].empty())
        return {"tree", Warning("Report Item", "Please select an item")};
    id = tree.ids[data];
    return {};
}
