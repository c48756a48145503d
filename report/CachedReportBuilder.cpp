/*
 * Holds a report's texts in a tree until the end, so that they can be generated in one order and
 * written in another. BeginReport lays the tree out from the environment's contents parts, unless
 * all items are wanted. SelectItem then picks the place for the next output, AppendText adds text
 * there and MarkCurrentItemUsed lets it through. EndReport walks the tree and passes the texts to
 * the concrete builder's category, section and item methods.
 */
#include "report/CachedReportBuilder.h"

#include "foundation/TextUtils.h"
#include "report/ReportFile.h"
#include "report/ReportText.h"

#include <algorithm>

// Defined here because the header only declares CReportFile, and the node's unique_ptr needs the
// full type to delete it.
ReportCategoryNode::ReportCategoryNode() = default;
ReportCategoryNode::~ReportCategoryNode() = default;

CCachedReportBuilder::CCachedReportBuilder() = default;

CCachedReportBuilder::~CCachedReportBuilder() = default;

void CCachedReportBuilder::FreeTree()
{
    // These point into the tree, so they are cleared along with it; AppendText and
    // MarkCurrentItemUsed do nothing while no item is current.
    m_currentCategory = nullptr;
    m_currentSection = nullptr;
    m_currentItem = nullptr;
    m_categories.clear();
}

void CCachedReportBuilder::BeginReport(const std::string& reportPath)
{
    CReportBuilder::BeginReport(reportPath);
    if (!m_allItems) BuildContentsTree();
}

bool CCachedReportBuilder::IsLargeReport()
{
    // 4 MiB of appended text; exactly that much is not yet large. AppendText keeps the total, and
    // it also counts text of items that are never marked as used.
    return m_byteTotal > 4194304;
}

std::string CCachedReportBuilder::MakeItemId(const std::string& tableId, const std::string& part)
{
    std::string id;
    for (const char c : tableId)
        if (c != ' ') id += c;
    id += '_';
    for (const char c : part)
        if (c != ' ') id += c;
    return id;
}

ReportItemNode* CCachedReportBuilder::FindItem(const std::string& itemId)
{
    for (auto& category : m_categories)
        for (auto& section : category->sections)
            for (auto& item : section->items)
                if (item->id == itemId) return item.get();
    return nullptr;
}

void CCachedReportBuilder::AppendNewItem()
{
    auto item = std::make_unique<ReportItemNode>();
    item->parent = m_currentSection;
    m_currentItem = item.get();
    m_currentSection->items.push_back(std::move(item));
}

void CCachedReportBuilder::SelectItem(const std::string& category, const std::string& section, const std::string&)
{
    std::string sectionText = section;
    std::replace(sectionText.begin(), sectionText.end(), '\n', '\r');

    // Categories are the same when their names give the same file name, ignoring case.
    const std::string categoryKey = LowerAsciiCopy(MakeFileName(GetItemName(category)));
    m_currentCategory = nullptr;
    for (auto& node : m_categories) {
        if (LowerAsciiCopy(MakeFileName(GetItemName(node->name))) == categoryKey) {
            m_currentCategory = node.get();
            break;
        }
    }
    if (m_currentCategory == nullptr) {
        auto node = std::make_unique<ReportCategoryNode>();
        node->name = category;
        m_currentCategory = node.get();
        m_categories.push_back(std::move(node));
    }

    const bool literal = IsLiteralText(sectionText);
    const std::string display = GetItemDisplayText(sectionText);
    auto& sections = m_currentCategory->sections;
    m_currentSection = nullptr;
    // Literal sections stay behind all others. A new section that is not literal goes in front of
    // the first literal one, where the search can stop; a new literal one goes to the end. With A,
    // B and a literal X present, C gives A, B, C, X.
    auto insertAt = sections.end();
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        const bool nodeLiteral = IsLiteralText((*it)->name);
        if (!literal && nodeLiteral) {
            insertAt = it;
            break;
        }
        if (nodeLiteral == literal && GetItemDisplayText((*it)->name) == display) {
            m_currentSection = it->get();
            break;
        }
    }
    if (m_currentSection == nullptr) {
        auto node = std::make_unique<ReportSectionNode>();
        node->name = sectionText;
        node->parent = m_currentCategory;
        m_currentSection = node.get();
        sections.insert(insertAt, std::move(node));
    }
    AppendNewItem();
}

void CCachedReportBuilder::MarkCurrentItemUsed()
{
    if (m_currentItem == nullptr) return;
    // Nodes start out skipped. The whole path up to the category has to be cleared, since
    // EndReport does not look inside a skipped section or category.
    m_currentItem->skip = false;
    if (ReportSectionNode* section = m_currentItem->parent) {
        section->skip = false;
        if (section->parent != nullptr) section->parent->skip = false;
    }
}

void CCachedReportBuilder::AppendText(const std::string& text)
{
    if (m_currentItem == nullptr) return;
    m_byteTotal += static_cast<int64_t>(text.size());
    m_currentItem->pieces.push_back(text);
}

void CCachedReportBuilder::BuildContentsTree()
{
    FreeTree();
    if (m_environment == nullptr) return;
    for (const ReportContentsPart& part : m_environment->GetContentsParts())
        SelectItem(part.category, part.section, MakeItemId(part.tableId, part.part));
}

void CCachedReportBuilder::EndReport()
{
    for (auto& category : m_categories) {
        if (category->skip && !m_allItems) continue;
        BeginCategory(*category);
        for (auto& section : category->sections) {
            if (section->skip && !m_allItems) continue;
            BeginSection(*section);
            for (auto& item : section->items) {
                if ((item->skip && !m_allItems) || item->pieces.empty()) continue;
                std::vector<std::string> pieces;
                // Moved out of the tree, so that each item's text is released as soon as it is
                // written and the item is left empty.
                pieces.swap(item->pieces);
                for (const std::string& piece : pieces) WriteItemText(*category, piece);
            }
            EndSection(*section);
        }
        EndCategory(*category);
    }
}
