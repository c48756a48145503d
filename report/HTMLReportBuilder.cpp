#include "report/HTMLReportBuilder.h"

#include "platform/StagedFile.h"
#include "report/Chart.h"

#include "foundation/FileUtils.h"
#include "foundation/HtmlUtils.h"
#include "foundation/TextUtils.h"
#include "report/ReportFile.h"
#include "report/ReportText.h"

#include <fstream>
#include <sstream>

CHTMLReportBuilder::CHTMLReportBuilder() = default;

CHTMLReportBuilder::~CHTMLReportBuilder() = default;

// ---------------------------------------------------------------- settings

void CHTMLReportBuilder::ApplyReportFormat(const ReportFormatValues& format)
{
    CCachedReportBuilder::ApplyReportFormat(format);
    m_style = format.style;
    m_layout = format.layout == 1 ? 1 : 0;
    m_categoryLayout = format.categoryLayout;
    m_clickOverlay = format.clickOverlay;
    // Both names become parts of file names and links: anything but letters,
    // digits, '_', '-' and '.' could leave the report folder or break a link,
    // so such a name falls back to the default.
    m_pageExtension = SafePageExtension(format.pageExtension);
    m_indexPageName = SafeIndexPageName(format.indexPageName);
}

std::string CHTMLReportBuilder::SafePageExtension(const std::string& pageExtension)
{
    std::string extension = pageExtension;
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    return "." + (IsSafeReportName(extension) ? extension : std::string("htm"));
}

std::string CHTMLReportBuilder::SafeIndexPageName(const std::string& indexPageName)
{
    return IsSafeReportName(indexPageName) && indexPageName.find("..") == std::string::npos ? indexPageName
                                                                                          : std::string("index");
}

std::string CHTMLReportBuilder::GetOption(const std::string& name)
{
    if (name == "InlineTableBarCharts") return m_style == 1 ? "1" : "0";
    return CCachedReportBuilder::GetOption(name);
}

void CHTMLReportBuilder::SetPeriodPrefix(const std::string& id)
{
    m_periodPrefix = MakeFileName(id);
}

std::string CHTMLReportBuilder::GetPeriodPrefix() const
{
    return m_periodPrefix.empty() ? std::string() : m_periodPrefix + "-";
}

// ---------------------------------------------------------------- files

void CHTMLReportBuilder::RegisterFile(const std::string& path)
{
    m_writtenFiles.insert(LowerAsciiCopy(path));
}

bool CHTMLReportBuilder::IsFileRegistered(const std::string& path) const
{
    return m_writtenFiles.count(LowerAsciiCopy(path)) != 0;
}

std::string CHTMLReportBuilder::MakeUniqueFileName(const std::string& base, const std::string& ext)
{
    std::string name = base + ext;
    // Plain digits: a thousand separator must never reach a file name.
    for (int64_t n = 2; IsFileRegistered(m_filesPrefix + name); ++n) name = base + Int64ToString(n) + ext;
    return name;
}

void CHTMLReportBuilder::DeleteOldFiles(const std::string& folder, const std::string& pageExtension,
                                        const CHTMLReportBuilder* keepWrittenBy)
{
    const std::string dir = AddBackslash(folder);
    std::pair<const CHTMLReportBuilder*, const std::string*> context{keepWrittenBy, &dir};
    auto keep = [](const std::string& name, void* data) {
        auto* held = static_cast<std::pair<const CHTMLReportBuilder*, const std::string*>*>(data);
        return held->first != nullptr && held->first->IsFileRegistered(*held->second + name);
    };
    DeleteMatchingFilesInFolder(dir, "*" + pageExtension, keep, &context);
    DeleteMatchingFilesInFolder(dir, "*.png", keep, &context);
    DeleteMatchingFilesInFolder(dir, "*-Menu.js", keep, &context);
}

// ---------------------------------------------------------------- report

void CHTMLReportBuilder::BeginPeriodReport(const std::string& folderPath, const std::string& periodId)
{
    SetPeriodPrefix(periodId);
    BeginReport(folderPath);
}

void CHTMLReportBuilder::BeginReport(const std::string& folderPath)
{
    m_begun = false;
    CCachedReportBuilder::BeginReport(folderPath);
    m_writtenFiles.clear();
    // A single page of a later period lies in the files folder itself, so its
    // links to images and template files need no prefix.
    m_linkPrefix = !IsMultiPage() && !LaterPeriod ? m_indexPageName + "_files/" : std::string();
    LoadTemplate();

    // A link planted at the report folder or at its files folder would lead
    // the pages and charts elsewhere: both must be real folders, and nothing
    // is created inside a link's target.
    m_reportFolder = AddBackslash(folderPath);
    std::string cause = EnsurePlainFolder(m_reportFolder, 0777);
    if (!cause.empty()) throw CReportError("Cannot create report folder " + m_reportFolder + ": " + cause);
    m_filesFolder = AddBackslash(m_reportFolder + m_indexPageName + "_files");
    cause = EnsurePlainFolder(m_filesFolder, 0777);
    if (!cause.empty()) throw CReportError("Cannot create folder " + m_filesFolder + ": " + cause);
    m_batch.Discard();
    m_filesPrefix = m_filesFolder + GetPeriodPrefix();
    // The contents files are written last, after the pages: their names are
    // taken now, so that no page named like one of them is overwritten.
    RegisterFile(m_filesPrefix + "TOC" + m_pageExtension);
    RegisterFile(m_filesPrefix + "Menu.js");
    // The period selector links a page to the same name with another
    // period's prefix, so a later period takes the names that the first
    // period's template files and Vavav Evoduri page took, too.
    if (m_clickOverlay) RegisterFile(m_filesPrefix + "Click_Overlay" + m_pageExtension);
    CopyTemplateFiles(!LaterPeriod);

    if (!IsMultiPage()) {
        const std::string path = LaterPeriod ? m_filesPrefix + m_indexPageName + m_pageExtension
                                             : m_reportFolder + m_indexPageName + m_pageExtension;
        m_singleFile = std::make_unique<CReportFile>(path, &m_batch);
        RegisterFile(path);
        WriteReportHeader();
    }
    m_begun = true;
}

void CHTMLReportBuilder::EndReport()
{
    // Without a begun report there is no folder to write into.
    if (!m_begun) return;
    m_begun = false;
    CCachedReportBuilder::EndReport();
    if (!IsMultiPage()) {
        if (m_singleFile) {
            WriteReportFooter();
            m_singleFile->Close();
            m_singleFile.reset();
        }
    } else {
        WriteContentsScript();
        WriteContentsPage();
        if (!LaterPeriod) WriteIndexPage();
    }
    // Every page was written whole: now they replace the previous report's.
    m_batch.Commit();
    // Runs after the new pages are in place, so the previous report stays
    // whole until then; what this report wrote is kept.
    if (DeleteOldFilesOn && !LaterPeriod) DeleteOldFiles(m_filesFolder, m_pageExtension, this);
}

void CHTMLReportBuilder::LoadTemplate()
{
    const std::string folder = m_environment != nullptr ? m_environment->GetTemplateFolder() : std::string();
    const std::string path = AddBackslash(folder) + "Report.tpl";
    std::ifstream in(path, std::ios::binary);
    if (folder.empty() || !in) throw CReportError("Cannot open HTML template file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw CReportError("Cannot open HTML template file");
    m_template = ReportTemplate();
    m_template.Parse(text.str(), m_languageLoaded, m_linkPrefix);
}

void CHTMLReportBuilder::CopyTemplateFiles(bool copy)
{
    const std::string folder = m_environment != nullptr ? AddBackslash(m_environment->GetTemplateFolder()) : "";
    const std::string list =
        m_template.Text(IsMultiPage() ? ReportTemplate::Files : ReportTemplate::SinglePageFiles) + "\n";
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        const std::string name = list.substr(start, end - start);
        start = end + 1;
        // Only plain names of files beside the template are copied.
        if (!IsSafeTemplateFileName(name) || folder.empty()) continue;
        // The name is taken whether or not the copy succeeds, so that every
        // period names its pages alike.
        const std::string target = m_filesPrefix + name;
        if (copy) CopyReportFile(folder + name, target, &m_batch);
        RegisterFile(target);
    }
}

// ---------------------------------------------------------------- items

void CHTMLReportBuilder::SelectItem(const std::string& categoryText, const std::string& section,
                                    const std::string& itemId)
{
    std::string category = categoryText;
    for (char& c : category)
        if (c == kReportMainDetailMark) c = '\x02';

    if (!IsMultiPage()) {
        CCachedReportBuilder::SelectItem(category, section, itemId);
        return;
    }

    const bool sectionLiteral = IsLiteralText(section);
    if (m_categoryLayout == 0 || sectionLiteral) {
        std::string name = GetItemName(category) + kReportMainDetailMark + GetItemName(section);
        std::string display = GetItemDisplayText(category) + kReportMainDetailMark + GetItemDisplayText(section);
        category = name + kReportNameMark + display;
        if (sectionLiteral) category = kReportLiteralMark + category;
    }

    // Category: pages of one category stay next to each other.
    const std::string newName = GetItemName(category);
    const std::string newKey = LowerAsciiCopy(MakeFileName(GetTextMain(newName)));
    const std::string newDetail = GetTextDetail(newName);
    const bool newLiteral = IsLiteralText(category);
    ReportCategoryList::iterator insertAfter = m_categories.end();
    m_currentCategory = nullptr;
    for (auto it = m_categories.begin(); it != m_categories.end(); ++it) {
        const std::string nodeName = GetItemName((*it)->name);
        if (LowerAsciiCopy(MakeFileName(GetTextMain(nodeName))) != newKey) continue;
        insertAfter = it;
        if (GetTextDetail(nodeName) == newDetail && IsLiteralText((*it)->name) == newLiteral) {
            m_currentCategory = it->get();
            break;
        }
    }
    if (m_currentCategory == nullptr) {
        auto node = std::make_unique<ReportCategoryNode>();
        node->name = category;
        m_currentCategory = node.get();
        if (insertAfter == m_categories.end())
            m_categories.push_back(std::move(node));
        else
            m_categories.insert(insertAfter + 1, std::move(node));
    }

    // Section.
    const std::string sectionKey = LowerAsciiCopy(MakeFileName(GetItemName(section)));
    const std::string sectionDisplay = GetItemDisplayText(section);
    auto& sections = m_currentCategory->sections;
    int sameAnchor = 0;
    for (const auto& node : sections)
        if (LowerAsciiCopy(MakeFileName(GetItemName(node->name))) == sectionKey) ++sameAnchor;
    m_currentSection = nullptr;
    auto insertAt = sections.end();
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        const bool nodeLiteral = IsLiteralText((*it)->name);
        if (!sectionLiteral && nodeLiteral) {
            insertAt = it;
            break;
        }
        if (nodeLiteral == sectionLiteral && GetItemDisplayText((*it)->name) == sectionDisplay) {
            m_currentSection = it->get();
            break;
        }
    }
    if (m_currentSection == nullptr) {
        auto node = std::make_unique<ReportSectionNode>();
        node->name = section;
        node->anchor = MakeFileName(GetItemName(section));
        if (sameAnchor > 0) node->anchor += Int64ToString(sameAnchor + 1);
        node->parent = m_currentCategory;
        m_currentSection = node.get();
        sections.insert(insertAt, std::move(node));
    }
    AppendNewItem();
}

void CHTMLReportBuilder::CopyContentsTo(ReportCategoryList& list)
{
    list.clear();
    for (const auto& category : m_categories) {
        if (category->skip) continue;
        auto copy = std::make_unique<ReportCategoryNode>();
        const std::string n = StripLiteralMark(category->name);
        copy->name = GetTextMain(GetItemName(n)) + kReportNameMark + GetTextMain(GetItemDisplayText(n));
        for (const auto& section : category->sections) {
            if (section->skip) continue;
            auto s = std::make_unique<ReportSectionNode>();
            s->name = section->name;
            s->skip = true;
            s->parent = copy.get();
            copy->sections.push_back(std::move(s));
        }
        list.push_back(std::move(copy));
    }
}

void CHTMLReportBuilder::ApplyContents(const ReportCategoryList& list)
{
    for (const auto& category : list) {
        for (const auto& section : category->sections) {
            SelectItem(category->name, section->name, std::string());
            if (m_currentCategory != nullptr) m_currentCategory->skip = false;
            if (m_currentSection != nullptr) m_currentSection->skip = false;
        }
    }
}

// ---------------------------------------------------------------- texts

namespace {

// Long words and addresses may wrap at the places the wrapping helpers pick:
// there a <wbr> element lets the browser break the line, and the reader sees
// and copies the text without blanks that are not in it. A zero-width space
// marks each place until the text is escaped.
constexpr std::string_view kSoftBreak = "\xE2\x80\x8B";

std::string SoftBreaksToHtml(const std::string& escaped)
{
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t next = escaped.find(kSoftBreak, at);
        out.append(escaped, at, next == std::string::npos ? std::string::npos : next - at);
        if (next == std::string::npos) return out;
        out += "<wbr>";
        at = next + kSoftBreak.size();
    }
}

} // namespace

std::string CHTMLReportBuilder::FormatItemText(const std::string& text, bool escape)
{
    const std::string display = GetItemDisplayText(text);
    if (!escape) return display;
    return SoftBreaksToHtml(EscapeHtml(WrapLongWords(MakeValidUtf8(display), kSoftBreak)));
}

std::string CHTMLReportBuilder::FormatNumber(int64_t value)
{
    return NonBreakingBlanks(FormatInt64WithSeparator(value, m_thousandSeparator));
}

std::string CHTMLReportBuilder::FormatClickPathText(const std::string& path)
{
    return FormatClickPath(path, 2000);
}

std::string CHTMLReportBuilder::FormatReferrer(const std::string& referrer, const std::string* display)
{
    const std::string link = display != nullptr
                                 ? MakeLinkHtml(referrer, std::optional<std::string_view>(*display), true)
                                 : MakeLinkHtml(referrer, std::nullopt, true);
    if (link == "No Referrer") return TranslateReportText("No Referrer");
    return link;
}

std::string CHTMLReportBuilder::FormatUrl(const std::string& url, bool withTitle, bool titleFirst)
{
    const std::string absolute = m_environment != nullptr ? m_environment->MakeAbsoluteUrl(url) : url;
    std::string title;
    if (withTitle && ShowsPageTitle(url))
        title = m_environment->LookupPageTitle(absolute);
    std::string shown = MakeValidUtf8(absolute);
    InsertBreakMarks(shown, kSoftBreak);
    std::string link;
    if (IsLinkableUrl(absolute)) {
        link = "<a href=\"" + EscapeHtml(MakeValidUtf8(absolute), true) +
               "\" target=\"_blank\" rel=\"nofollow\">" + SoftBreaksToHtml(EscapeHtml(shown)) + "</a>";
    } else {
        // Not a web address: shown as text, never as a link.
        link = SoftBreaksToHtml(EscapeHtml(shown));
    }
    if (title.empty()) return link;
    if (titleFirst) return FormatItemText(title, true) + " (" + link + ")";
    return FormatItemText(title, true) + "<br>" + link;
}
