/*
 * Writes the pages of a report by filling template sections: a page for each category in the
 * multi-page layout, or one shared file otherwise. BeginCategory opens a category's page and
 * stores its name in the node, sections and item texts then reach that page through OutputFor, and
 * EndCategory closes it. The contents script and the index page build their links from those
 * stored names, so they have to be written after the categories have been begun. The files opened
 * here join m_batch, which puts them in place together.
 */
#include "report/HTMLReportBuilder.h"

#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"
#include "report/ReportFile.h"
#include "report/ReportText.h"

#include <cstdlib>

namespace {

// The position of a text decides which contents numbers get it. GetPoweredAltText repeats the size
// 22 in its remainders, so adding or removing a text means changing it there too.
constexpr const char* kPoweredAlt[22] = {
    "Log analyzer",
    "Powerful log analyzer",
    "Web log analyzer",
    "Advanced web log analyzer",
    "Powerful web log analyzer",
    "Log file analyzer",
    "Advanced log file analyzer",
    "Powerful log file analyzer",
    "IIS and Apache log analyzer",
    "Powerful IIS and Apache log analyzer",
    "Apache and IIS log analyzer",
    "Powerful Apache and IIS log analyzer",
    "Log analyzer for Apache and IIS",
    "Log analyzer for IIS and Apache",
    "Log analysis software",
    "Powerful log analysis software",
    "Advanced log analysis software",
    "Website log analyzer",
    "Powerful website log analyzer",
    "Advanced website log analyzer",
    "Nginx log analyzer",
    "Nginx access log analyzer",
};

// The 0014 is the length of "about:internet" in four digits, so another address here needs another
// count.
constexpr const char* kMarkOfTheWeb = "<!-- saved from url=(0014)about:internet -->\n";

// Makes the text valid UTF-8 before escaping it. Text that is already HTML must not pass through
// here, because its markup would then be shown as text.
std::string Escaped(std::string_view text)
{
    return EscapeHtml(MakeValidUtf8(text));
}

} // namespace

const char* CHTMLReportBuilder::GetPoweredAltText(int64_t reportContentsNum)
{
    // The remainder is taken before the sign is dropped, so even the smallest int64_t, which has
    // no positive counterpart, gives an index from 0 to 21. Both 25 and -25 give 3, "Advanced web
    // log analyzer".
    const int64_t index = reportContentsNum < 0 ? -(reportContentsNum % 22) : reportContentsNum % 22;
    return kPoweredAlt[index];
}

// An empty translation of the key counts as none and gives utf-8.
std::string CHTMLReportBuilder::GetCharset()
{
    const std::string charset = TranslateReportKey("Charset", "");
    return charset.empty() ? std::string("utf-8") : Escaped(charset);
}

// The callers write this before any template text, so that it stands at the very start of the
// page. Without an environment, or with the setting off, it is empty and changes nothing.
std::string CHTMLReportBuilder::GetMarkOfTheWeb() const
{
    return m_environment != nullptr && m_environment->MarkOfTheWeb() ? kMarkOfTheWeb : "";
}

// The category title and the date picker are inserted as they are, so callers must pass an escaped
// title and finished HTML. The profile name, domain, report title and dates are escaped here.
// Without an environment the names are empty and the contents number is 0.
std::string CHTMLReportBuilder::FillHeader(HeaderKind kind, const std::string& categoryTitle,
                                           const std::string& datePicker)
{
    const std::string name = m_environment != nullptr ? m_environment->GetProfileName() : std::string();
    const std::string domain = m_environment != nullptr ? m_environment->GetProfileDomain() : std::string();
    const std::string generated = ReplacePercentS(TranslateReportText("Generated on %s"),
                                                  FormatLocalTime(GenerationTime, "%a %b %d, %Y - %H:%M:%S"));
    // On a category page of a split report the range stays without dates, since WriteDatePicker
    // puts them into the selected entry. The single page and the overlay page have no picker and
    // keep them.
    const bool noDates = kind == HeaderKind::CategoryPage && SplitByPeriod;
    const std::string range = ReplacePercentS(
        TranslateReportText("Time range: %s"),
        noDates ? std::string() : FormatDate(PeriodStart, true) + " - " + FormatDate(PeriodEnd, true));
    const int32_t contentsNum = m_environment != nullptr ? m_environment->GetReportContentsNum() : 0;
    return FillPlaceholders(m_template.Text(ReportTemplate::Header),
                            {{"%ProfileName%", Escaped(name)},
                             {"%DomainName%", Escaped(domain)},
                             {"%ReportTitle%", Escaped(m_title)},
                             {"%TitleSeparator%", kind == HeaderKind::SinglePage ? "" : ": "},
                             {"%CategoryTitle%", categoryTitle},
                             {"%Charset%", GetCharset()},
                             {"%GenerationTime%", Escaped(generated)},
                             {"%TimeRange%", Escaped(range)},
                             {"%DatePicker%", datePicker},
                             {"%PoweredAlt%", GetPoweredAltText(contentsNum)}});
}

// Finds the file that the next text belongs to. In the multi-page layout it needs a category whose
// page is open, that is, between BeginCategory and EndCategory. In the single-page layout the
// category is ignored and may be null. A missing file throws instead of losing text silently.
CReportFile& CHTMLReportBuilder::OutputFor(ReportCategoryNode* category)
{
    if (IsMultiPage()) {
        if (category == nullptr || !category->pageFile) throw CReportError("Cannot create file " + m_filesPrefix);
        return *category->pageFile;
    }
    if (!m_singleFile) throw CReportError("Cannot create file " + m_reportFolder + m_indexPageName + m_pageExtension);
    return *m_singleFile;
}

// ---------------------------------------------------------------- tree writers

void CHTMLReportBuilder::BeginCategory(ReportCategoryNode& category)
{
    if (!IsMultiPage()) {
        OutputFor(&category).Write(FillPlaceholders(
            m_template.Text(ReportTemplate::SinglePageCategoryHeader),
            {{"%CategoryTitle%", Escaped(GetItemDisplayText(category.name))},
             {"%CategoryName%", MakeFileName(GetItemName(category.name))}}));
        return;
    }
    // With a category layout other than 1, a name that is not literal gives only its detail part
    // to the file name. Otherwise the whole name is used.
    const std::string base = !IsLiteralText(category.name) && m_categoryLayout != 1
                                 ? MakeFileName(GetTextDetail(GetItemName(category.name)))
                                 : MakeFileName(GetItemName(category.name));
    // The path is registered below, so a later category with the same base name gets another file,
    // such as one ending in 2, instead of overwriting this one.
    const std::string pageName = MakeUniqueFileName(base, m_pageExtension);
    const std::string path = m_filesPrefix + pageName;
    category.pageFile = std::make_unique<CReportFile>(path, &m_batch);
    // The stored name is used in links and therefore carries the period prefix. The date picker
    // below gets the bare name, because it adds the prefix of each period itself.
    category.pageFileName = GetPeriodPrefix() + pageName;
    RegisterFile(path);
    category.pageFile->Write(GetMarkOfTheWeb());
    const std::string title = Escaped(GetTextMain(GetItemDisplayText(StripLiteralMark(category.name))));
    category.pageFile->Write(FillHeader(HeaderKind::CategoryPage, title, WriteDatePicker(pageName)));
}

void CHTMLReportBuilder::EndCategory(ReportCategoryNode& category)
{
    if (!IsMultiPage()) {
        OutputFor(&category).Write(m_template.Text(ReportTemplate::SinglePageCategoryFooter));
        return;
    }
    // A category whose page was never opened has nothing to finish. After the reset, OutputFor
    // throws for this category, but pageFileName stays for the contents script and the index page.
    if (!category.pageFile) return;
    category.pageFile->Write(m_template.Text(ReportTemplate::Footer));
    category.pageFile->Close();
    category.pageFile.reset();
}

void CHTMLReportBuilder::BeginSection(ReportSectionNode& section)
{
    CReportFile& out = OutputFor(section.parent);
    const std::string anchor =
        !section.anchor.empty() ? MakeFileName(section.anchor) : MakeFileName(GetItemName(section.name));
    out.Write(FillPlaceholders(m_template.Text(ReportTemplate::SectionHeader),
                               {{"%SectionTitle%", Escaped(GetItemDisplayText(section.name))},
                                {"%SectionName%", anchor}}));
    // A section whose items are all skipped, or that has none, gets the "no data" message, so its
    // heading does not stand over an empty space. If the template has no Information section, the
    // message is written bare.
    bool anyUsed = false;
    for (const auto& item : section.items) anyUsed = anyUsed || !item->skip;
    if (!anyUsed) {
        const std::string& information = m_template.Text(ReportTemplate::Information);
        out.Write(FillPlaceholders(
            information.empty() ? std::string_view("%Text%") : std::string_view(information),
            {{"%Text%", TranslateReportKey("NoDataAvailable", "No data available for the selected time range.")}}));
    }
}

void CHTMLReportBuilder::EndSection(ReportSectionNode& section)
{
    OutputFor(section.parent).Write(m_template.Text(ReportTemplate::SectionFooter));
}

// The text must be finished HTML: it goes into the page without escaping.
void CHTMLReportBuilder::WriteItemText(ReportCategoryNode& category, const std::string& text)
{
    OutputFor(&category).Write(text);
}

// For the single-page layout only: the null category makes OutputFor throw in the multi-page
// layout. The same holds for WriteReportFooter.
void CHTMLReportBuilder::WriteReportHeader()
{
    OutputFor(nullptr).Write(FillHeader(HeaderKind::SinglePage, std::string(), std::string()));
}

void CHTMLReportBuilder::WriteReportFooter()
{
    OutputFor(nullptr).Write(m_template.Text(ReportTemplate::Footer));
}

// ---------------------------------------------------------------- contents and index

void CHTMLReportBuilder::WriteContentsScript()
{
    const std::string path = m_filesPrefix + "Menu.js";
    CReportFile file(path, &m_batch);
    RegisterFile(path);
    file.Write("ContentsTree = new CTree(\"ContentsTree\");\n"
               "ContentsTree.bAutoClose = true;\n"
               "ContentsTree.stTarget = \"Main\";\n");
    // Every text goes through the HTML escaper (the tree shows it as HTML)
    // and then through the one JavaScript string escaper.
    int n = 0;
    std::string previous;
    // An empty main text equals the initial value of previous, so this flag is what makes the
    // first used category open a node. Without it the sections could refer to f0, which the script
    // never defines.
    bool first = true;
    for (const auto& category : m_categories) {
        if (category->skip) continue;
        // When this holds, a section links to the whole page of its category. Otherwise the
        // sections share that page and the link adds the section's anchor.
        const bool sectionPages = m_categoryLayout == 0 || IsLiteralText(category->name);
        const std::string main = GetTextMain(GetItemName(category->name));
        // Neighbouring categories with the same main text share one top node, which links to the
        // page of the first of them. Their sections are added under the same f variable. Skipped
        // categories do not break such a run, but a used category with another main text does.
        if (first || main != previous) {
            first = false;
            previous = main;
            ++n;
            const std::string title = EscapeHtml(GetTextMain(GetItemDisplayText(StripLiteralMark(category->name))));
            file.Write("f" + Int64ToString(n) + " = ContentsTree.AddNode(null, \"" + EscapeJsString(title) + "\", \"" +
                       EscapeJsString(category->pageFileName) + "\");\n");
        }
        for (const auto& section : category->sections) {
            if (section->skip) continue;
            std::string title = EscapeHtml(GetItemDisplayText(section->name));
            std::erase(title, '\r');
            const std::string link =
                sectionPages ? category->pageFileName : category->pageFileName + "#" + section->anchor;
            file.Write("ContentsTree.AddNode(f" + Int64ToString(n) + ", \"" + EscapeJsString(title) + "\", \"" +
                       EscapeJsString(link) + "\");\n");
        }
    }
    // The overlay page is written in the first period only. It gets a top node and one child with
    // the same title and link, numbered after the last category node.
    if (m_clickOverlay && !LaterPeriod) {
        ++n;
        const std::string page = "Click_Overlay" + m_pageExtension;
        const std::string title = EscapeJsString(EscapeHtml(TranslateReportText("Vavav Evoduri")));
        const std::string link = EscapeJsString(page);
        file.Write("f" + Int64ToString(n) + " = ContentsTree.AddNode(null, \"" + title + "\", \"" + link + "\");\n");
        file.Write("ContentsTree.AddNode(f" + Int64ToString(n) + ", \"" + title + "\", \"" + link + "\");\n");
        WriteClickOverlayPage(m_filesPrefix + page);
    }
    // The date picker reloads the contents page with the chosen page name after the "?". This code
    // looks up that page's node and opens its parent, so it has to come before the tree is turned
    // into HTML by the last line of the script.
    if (SplitByPeriod) {
        file.Write("query = window.location.search;\n"
                   "if (query.substring(0, 1) == \"?\") query = query.substring(1);\n"
                   "if (query != \"\") {\n"
                   "pNode = ContentsTree.GetLastNodeByURL(query);\n"
                   "if (pNode) pNode.pParent.bOpen = true; }\n");
    }
    file.Write("document.write(ContentsTree.GetHTMLCode());");
    file.Close();
}

void CHTMLReportBuilder::WriteContentsPage()
{
    const std::string& contents = m_template.Text(ReportTemplate::ContentsFile);
    // A template whose contents section is blank gets no contents page.
    if (TrimCopy(contents).empty()) return;
    const std::string path = m_filesPrefix + "TOC" + m_pageExtension;
    CReportFile file(path, &m_batch);
    RegisterFile(path);
    file.Write(GetMarkOfTheWeb());
    const std::string name = m_environment != nullptr ? m_environment->GetProfileName() : std::string();
    const std::string domain = m_environment != nullptr ? m_environment->GetProfileDomain() : std::string();
    file.Write(FillPlaceholders(contents, {{"%ContentsTitle%", Escaped(TranslateReportText("Contents"))},
                                           {"%ReportTitle%", Escaped(m_title)},
                                           {"%ProfileName%", Escaped(name)},
                                           {"%DomainName%", Escaped(domain)},
                                           {"%Charset%", GetCharset()},
                                           {"%ContentsScriptFile%", GetPeriodPrefix() + "Menu.js"}}));
    file.Close();
}

void CHTMLReportBuilder::WriteIndexPage()
{
    const std::string path = m_reportFolder + m_indexPageName + m_pageExtension;
    CReportFile file(path, &m_batch);
    RegisterFile(path);
    file.Write(GetMarkOfTheWeb());
    // The frame starts with the first used category. If every category is skipped, the name stays
    // empty and the link is just the files folder.
    std::string defaultPage;
    for (const auto& category : m_categories) {
        if (!category->skip) {
            defaultPage = category->pageFileName;
            break;
        }
    }
    const std::string name = m_environment != nullptr ? m_environment->GetProfileName() : std::string();
    const std::string domain = m_environment != nullptr ? m_environment->GetProfileDomain() : std::string();
    // The index page lies in the report folder and the other pages in the files folder below it,
    // hence this folder in front of both links. With the index name "index" the contents link
    // begins with "index_files/".
    const std::string filesLink = m_indexPageName + "_files/";
    file.Write(FillPlaceholders(m_template.Text(ReportTemplate::IndexFile),
                                {{"%ReportTitle%", Escaped(m_title)},
                                 {"%ProfileName%", Escaped(name)},
                                 {"%DomainName%", Escaped(domain)},
                                 {"%ContentsFile%", filesLink + GetPeriodPrefix() + "TOC" + m_pageExtension},
                                 {"%DefaultCategoryFile%", filesLink + defaultPage},
                                 {"%Charset%", GetCharset()}}));
    file.Close();
}

// ---------------------------------------------------------------- period selector and overlay page

std::string CHTMLReportBuilder::WriteDatePicker(const std::string& pageName)
{
    // A report that is not split, or has no period list, gets no selector, and the placeholder in
    // the header is filled with nothing.
    if (!SplitByPeriod || PeriodList == nullptr) return {};
    // Choosing an entry loads that period's page and points the TOC frame to the same period. The
    // value "P2-Pages.htm" is cut after its last "-", which gives "P2-TOC.htm?P2-Pages.htm". A
    // value without "-" gives an empty prefix, so "Pages.htm" leads to "TOC.htm?Pages.htm".
    std::string html = "&nbsp;<script type=\"text/javascript\">\n"
                       "function DatePickerChanged(DatePickerSelect) {\n"
                       "var st = DatePickerSelect.options[DatePickerSelect.selectedIndex].value;"
                       "if (st!='') {\n"
                       "window.location.href=st;\n"
                       "window.parent.frames['TOC'].location.href=st.substr(0,st.lastIndexOf('-')+1) + '" +
                       EscapeHtml("TOC" + m_pageExtension) +
                       "?' + st;\n"
                       "}\n"
                       "} </script>\n";
    html += "<select class=\"DatePicker\" onChange=\"javascript: DatePickerChanged(this);\">";
    for (std::size_t i = 0; i < PeriodList->size(); ++i) {
        const std::string& entry = (*PeriodList)[i];
        const std::size_t mark = entry.find(kReportMainDetailMark);
        // An entry without the separator is left out but still counts in i, so PeriodIndex refers
        // to positions in the full list and not among the options shown.
        if (entry.empty() || mark == std::string::npos) continue;
        const std::string title = entry.substr(0, mark);
        const std::string id = entry.substr(mark + 1);
        const bool current = static_cast<int>(i) == PeriodIndex;
        html += "<option";
        if (current) {
            html += " selected";
        } else {
            // An entry with an empty id links to the page name without a prefix. The script above
            // relies on the "-" that ends every other prefix.
            const std::string prefix = id.empty() ? std::string() : MakeFileName(id) + "-";
            html += " value=\"" + Escaped(prefix + pageName) + "\"";
        }
        html += ">";
        std::string text = title;
        if (current) text += " (" + FormatDate(PeriodStart, false) + " - " + FormatDate(PeriodEnd, false) + ")";
        html += Escaped(text) + "</option>";
    }
    html += "</select>";
    return html;
}

void CHTMLReportBuilder::WriteClickOverlayPage(const std::string& path)
{
    CReportFile file(path, &m_batch);
    file.Write(GetMarkOfTheWeb());
    file.Write(FillHeader(HeaderKind::ClickOverlay, Escaped(TranslateReportText("Vavav Evoduri")), std::string()));
    const std::string& information = m_template.Text(ReportTemplate::Information);
    // The placeholders for the two links stand inside the translated message, so the message is
    // put into its frame first and the links are filled in by a second pass.
    const std::string message =
        FillPlaceholders(information.empty() ? std::string_view("%Text%") : std::string_view(information),
                         {{"%Text%", TranslateReportKey("SiteOverlayInformation",
                                                        "Open %ReportFileLink% file in %NVLRViewerLink% to view "
                                                        "Vavav Evoduri report.")}});
    // The viewer's name becomes a link only if an address is set and IsLinkableUrl accepts it.
    // Otherwise the escaped name stands alone.
    const std::string viewer =
        ViewerPageUrl.empty() || !IsLinkableUrl(ViewerPageUrl)
            ? Escaped(ViewerDisplayName)
            : "<a href=\"" + EscapeHtml(ViewerPageUrl, true) + "\" target=\"_blank\">" + Escaped(ViewerDisplayName) +
                  "</a>";
    // The "../" leads from the files folder, where this page lies, up to the report folder.
    file.Write(FillPlaceholders(message, {{"%ReportFileLink%", "<a href=\"../Report.nvlr\">Report.nvlr</a>"},
                                          {"%NVLRViewerLink%", viewer}}));
    file.Write(m_template.Text(ReportTemplate::Footer));
    file.Close();
}
