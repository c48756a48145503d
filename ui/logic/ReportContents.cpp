/*
 * Builds a three-level tree of categories, sections and report items from the enabled table
 * definitions, and carries each item's choices between the tree nodes and a list of report items.
 * FillTree has to run first, because Load does nothing on an empty tree. Load then fills the nodes
 * from the items, clicks and change actions alter only the nodes, and Save writes them back. An
 * item node finds its record through its key, which joins table id and part name. Check states of
 * categories and sections are a summary of their children and are recomputed after a change below
 * them.
 */
#include "ui/logic/ReportContents.h"

#include "foundation/TextUtils.h"
#include "settings/CustomReportTable.h"

namespace {

// TableId and PartName split a key at the first such character, so a table id must not contain it.
constexpr char kKeySeparator = '\x01';

bool SameNoCase(const std::string& a, const std::string& b)
{
    return CompareNoCaseAscii(a.c_str(), b.c_str()) == 0;
}

void SetSubtree(ContentsTreeNode* node, int state)
{
    node->checkState = state;
    for (auto& child : node->children)
        SetSubtree(child.get(), state);
}

// Walks from the parent to the root in that order, since each level is summarised from the level
// just below it. The node itself is left alone.
void RecomputeUpwards(ContentsTreeNode* node)
{
    for (ContentsTreeNode* up = node->parent; up != nullptr; up = up->parent)
        CReportContentsModel::Recompute(up);
}

void CollectItems(const ContentsTreeNode* node, std::vector<ContentsTreeNode*>& out)
{
    for (const auto& child : node->children) {
        if (child->isItem)
            out.push_back(child.get());
        CollectItems(child.get(), out);
    }
}

// A node is compared before its children and the comparison is exact, so a category wins over an
// item of the same text beneath it.
ContentsTreeNode* FindText(const std::vector<std::unique_ptr<ContentsTreeNode>>& nodes, const std::string& text)
{
    for (const auto& node : nodes) {
        if (node->text == text)
            return node.get();
        if (ContentsTreeNode* found = FindText(node->children, text))
            return found;
    }
    return nullptr;
}

std::unique_ptr<ContentsTreeNode> MakeFolder(const std::string& text, ContentsTreeNode* parent)
{
    auto node = std::make_unique<ContentsTreeNode>();
    node->text = text;
    node->key = text;
    node->parent = parent;
    return node;
}

} // namespace

ContentsTreeNode::ContentsTreeNode()
{
    // Until loaded from report items a node shows its item and leaves every
    // choice unset.
    settings.shown = true;
    settings.rows = -1;
    settings.subRows = -1;
    settings.hiddenColumns = -1;
    settings.sortColumn = -1;
}

std::string ContentsTreeNode::TableId() const
{
    // A folder key without a separator makes find return npos, and substr then yields the whole
    // key.
    return key.substr(0, key.find(kKeySeparator));
}

std::string ContentsTreeNode::PartName() const
{
    const std::size_t cut = key.find(kKeySeparator);
    return cut == std::string::npos ? std::string() : key.substr(cut + 1);
}

int ContentsTreeNode::Image() const
{
    switch (nodeType) {
    case ContentsTable:
        return 2;
    case ContentsChart:
        return 3;
    default:
        return expanded ? 1 : 0;
    }
}

CReportContentsModel::CReportContentsModel(const std::vector<CCustomReportTable>& tables, const COptions* options)
    : items(options), m_tables(tables)
{
    // The member items is declared before m_tables and so is constructed first; the registration
    // waits for the body, where the table reference is already bound.
    items.RegisterTables(m_tables);
}

ContentsTreeNode* CReportContentsModel::FindOrAddSection(const std::string& category, const std::string& section,
                                                         const std::string& placement)
{
    ContentsTreeNode* categoryNode = nullptr;
    for (auto& root : roots)
        if (SameNoCase(root->text, category)) {
            categoryNode = root.get();
            break;
        }
    if (categoryNode == nullptr) {
        roots.push_back(MakeFolder(category, nullptr));
        categoryNode = roots.back().get();
    }
    auto& children = categoryNode->children;
    for (auto& child : children)
        if (SameNoCase(child->text, section))
            return child.get();
    // Without a match for the placement text the new section goes to the end.
    auto where = children.end();
    for (auto it = children.begin(); it != children.end(); ++it)
        if (SameNoCase((*it)->text, placement)) {
            where = it;
            break;
        }
    // The nodes are held by unique_ptr, so inserting moves only the pointers and node addresses
    // already handed out stay valid.
    return children.insert(where, MakeFolder(section, categoryNode))->get();
}

void CReportContentsModel::FillTree()
{
    // This destroys the old nodes, so pointers obtained earlier from ItemNodes, FindByText or
    // FindOrAddSection must not be used afterwards.
    roots.clear();
    for (const CCustomReportTable& table : m_tables) {
        if (!table.Enabled)
            continue;
        const std::string itemText = table.iTableType == kTableTypeTrackedFile ? "File"
                                     : table.iTableType == kTableTypeGoal      ? "Goal"
                                                                               : "";
        // An ordinary table of these two categories gets its new section in front of the "File" or
        // "Goal" section. This works only if that section has been added by an earlier table; the
        // order of m_tables therefore matters.
        std::string placement;
        if (table.iTableType == kTableTypeOrdinary && table.Category == "Tracked Files")
            placement = "File";
        else if (table.iTableType == kTableTypeOrdinary && table.Category == "Goals")
            placement = "Goal";
        // The section is created before the parts are examined, so a table that offers no part can
        // leave a section without children.
        ContentsTreeNode* section = FindOrAddSection(
            table.GetCategory(), table.GetSectionTitle(nullptr, itemText, false, false, false), placement);

        // A grouped table offers its table part alone, even when HideTable is set; the two chart
        // switches count only for ungrouped tables.
        const bool grouped = table.GroupData != 0;
        struct Part {
            bool offered;
            const char* name;
            int type;
            std::string title;
        } parts[] = {
            {!grouped && table.DailyChart, kPartDailyChart, ContentsChart,
             table.GetPeriodChartTitle(1, itemText, nullptr, false)},
            {!grouped && table.Chart, kPartChart, ContentsChart, table.GetChartTitle(nullptr, itemText, false)},
            {grouped || !table.HideTable, kPartTable, ContentsTable, table.GetTableTitle(nullptr, itemText, false)},
        };
        for (const Part& part : parts) {
            if (!part.offered)
                continue;
            auto node = std::make_unique<ContentsTreeNode>();
            node->text = part.title;
            // The key must be built exactly as TableId and PartName take it apart, because
            // SyncTree addresses the report items with those two strings.
            node->key = table.id + kKeySeparator + part.name;
            node->nodeType = part.type;
            node->isItem = true;
            node->parent = section;
            section->children.push_back(std::move(node));
        }
    }
}

void CReportContentsModel::Recompute(ContentsTreeNode* node)
{
    if (node->children.empty()) {
        node->checkState = ContentsUnchecked;
        return;
    }
    // One partly checked child clears all but sets any, which makes the parent partly checked too.
    // Children 1, 1 give checked, 0, 0 unchecked, and 1, 0 or 2, 0 partly.
    bool all = true;
    bool any = false;
    for (const auto& child : node->children) {
        all = all && child->checkState == ContentsChecked;
        any = any || child->checkState != ContentsUnchecked;
    }
    node->checkState = all ? ContentsChecked : any ? ContentsPartly : ContentsUnchecked;
}

void CReportContentsModel::ToggleCheck(ContentsTreeNode* node)
{
    if (node == nullptr)
        return;
    // The new state is worked out from the node before the subtree is overwritten. The ancestors
    // follow afterwards, as they read the states set here.
    SetSubtree(node, node->checkState == ContentsChecked ? ContentsUnchecked : ContentsChecked);
    RecomputeUpwards(node);
}

void CReportContentsModel::SetAll(bool checked)
{
    // Every node gets the same state, folders included, so no parent has to be recomputed.
    for (auto& root : roots)
        SetSubtree(root.get(), checked ? ContentsChecked : ContentsUnchecked);
}

std::vector<ContentsTreeNode*> CReportContentsModel::ItemNodes() const
{
    // The pointers refer to nodes owned by the tree and last until FillTree rebuilds it.
    std::vector<ContentsTreeNode*> out;
    for (const auto& root : roots) {
        if (root->isItem)
            out.push_back(root.get());
        CollectItems(root.get(), out);
    }
    return out;
}

ContentsTreeNode* CReportContentsModel::FindByText(const std::string& text) const
{
    return FindText(roots, text);
}

void CReportContentsModel::SyncTree(bool save, int action, int32_t columnMask)
{
    // The mask comes from a 32-bit list of columns; it widens with its sign.
    const int64_t mask = static_cast<int64_t>(columnMask);
    if (save)
        items.RegisterTables(m_tables);
    for (auto& category : roots) {
        for (auto& section : category->children) {
            for (auto& node : section->children) {
                if (!node->isItem)
                    continue;
                const std::string id = node->TableId();
                const std::string part = node->PartName();
                CReportItemSettings& s = node->settings;
                // Saving ignores action and columnMask. The kind and the hideable and sortable
                // masks are not written back, as they are only read from the items on load.
                if (save) {
                    items.SetShown(id, part, node->checkState == ContentsChecked);
                    items.SetRowCount(id, part, s.rows);
                    items.SetSubRowCount(id, part, s.subRows);
                    items.SetHiddenColumns(id, part, s.hiddenColumns);
                    items.SetSortColumn(id, part, s.sortColumn);
                    continue;
                }
                switch (action) {
                case ContentsLoadSave:
                    node->checkState = items.IsShown(id, part) ? ContentsChecked : ContentsUnchecked;
                    s.rows = items.GetRowsSetting(id, part);
                    s.subRows = items.GetSubRowsSetting(id, part);
                    s.kind = items.GetKind(id, part);
                    s.hideableColumns = items.GetHideableColumns(id, part);
                    s.sortableColumns = items.GetSortableColumns(id, part);
                    s.hiddenColumns = items.GetHiddenColumnsSetting(id, part);
                    s.sortColumn = items.GetSortColumnSetting(id, part);
                    break;
                case ContentsResetRows:
                    s.rows = -1;
                    s.subRows = -1;
                    break;
                case ContentsResetSort:
                    s.sortColumn = -1;
                    break;
                case ContentsResetHidden:
                    s.hiddenColumns = -1;
                    break;
                case ContentsShowColumns:
                    // -1 means unset and has every bit set, so clearing bits in it would turn "no
                    // choice" into a long list of hidden columns. With hidden columns 6 and mask 2
                    // the result is 4; a result of 0 is still a choice, with nothing hidden.
                    if (s.hiddenColumns != -1)
                        s.hiddenColumns &= ~mask;
                    break;
                case ContentsHideColumns:
                    // An unset value cannot be extended with |=, since -1 already has all bits, so
                    // the list starts afresh from the mask. Only hideable columns are taken:
                    // hideable 6 and mask 3 give 2. If none of them is hideable the item stays
                    // unset.
                    if (s.hiddenColumns == -1) {
                        if ((s.hideableColumns & mask) != 0)
                            s.hiddenColumns = s.hideableColumns & mask;
                    } else {
                        s.hiddenColumns |= mask & s.hideableColumns;
                    }
                    break;
                default:
                    break;
                }
            }
            // The section must be summarised before its category. The category is recomputed after
            // each section, and its state is final once the last one is done.
            if (!save && action == ContentsLoadSave) {
                Recompute(section.get());
                Recompute(category.get());
            }
        }
    }
}

void CReportContentsModel::Load()
{
    if (roots.empty())
        return;
    // The current choices are copied aside before items is registered again, and merged back
    // afterwards. The tree is read last so that it sees the merged result.
    CReportItems stored(items.GetOwner());
    stored.RegisterTables(m_tables);
    stored.CopyFrom(items);
    items.RegisterTables(m_tables);
    items.MergeFrom(stored);
    SyncTree(false);
}
