// The report contents tree: which nodes the tables give, the tri-state
// checks, and moving settings between the tree and the report items.

#include "settings/CustomReportTable.h"
#include "ui/logic/ReportContents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each table the same three columns, 0x2 | 0x4 | 0x8 = 0xE, so a table item can hide exactly
// these bits and the mask tests below can reckon with 0xE. The group and type defaults of 0 mean
// an ungrouped, ordinary table.
CCustomReportTable MakeTable(const std::string& id, const std::string& title, const std::string& category,
                             bool chart, bool dailyChart, bool hideTable, int64_t group = 0, int type = 0)
{
    CCustomReportTable table;
    table.id = id;
    table.Title = title;
    table.Category = category;
    table.MainData = DataKind::FileName;
    table.GroupData = group;
    table.Columns = 0x2 | 0x4 | 0x8;  // hits, page views, visitors
    table.DefaultSort = 0x2;
    table.Chart = chart;
    table.DailyChart = dailyChart;
    table.HideTable = hideTable;
    table.iTableType = type;
    table.VisibleByDefault = true;
    return table;
}

// The order matters: tests reach nodes by position, so roots[2] is Visitors because T8 comes last,
// and T6 stands between T5 and T7 to test where its section lands. T3 asks for both charts and T4
// hides its table, which gives the tree something to leave out.
std::vector<CCustomReportTable> SampleTables()
{
    return {
        MakeTable("T1", "Pages", "Content", true, true, false),
        MakeTable("T2", "Folders", "Content", false, false, false),
        MakeTable("T3", "Grouped", "Content", true, true, false, DataKind::Browser),
        MakeTable("T4", "Hidden", "Content", true, false, true),
        MakeTable("T5", "Tracked Summary", "Tracked Files", false, false, false),
        MakeTable("T6", "Requests of %Item%", "Ignored", false, false, false, 0, kTableTypeTrackedFile),
        MakeTable("T7", "Tracked Extra", "Tracked Files", false, false, false),
        MakeTable("T8", "Users", "Visitors", false, false, false),
    };
}

// Captions of the direct children only, in tree order; grandchildren are not visited.
std::vector<std::string> Texts(const ContentsTreeNode& node)
{
    std::vector<std::string> out;
    for (const auto& child : node.children)
        out.push_back(child->text);
    return out;
}

// tables is declared before model because members are initialised in declaration order and the
// model's constructor is handed the filled vector.
struct ReportContentsTest : ::testing::Test {
    std::vector<CCustomReportTable> tables = SampleTables();
    CReportContentsModel model{tables, nullptr};
    // FillTree makes the nodes and Load then puts the settings on them, so the order is fixed. A
    // test that brings saved items along copies them in between the two.
    void SetUp() override
    {
        model.FillTree();
        model.Load();
    }
    // A missing node is reported with its caption, but null is still returned: the fatal ASSERT
    // macros need a void function. A caller that can go on without the node has to check for
    // itself.
    ContentsTreeNode* Node(const std::string& text)
    {
        ContentsTreeNode* node = model.FindByText(text);
        EXPECT_NE(node, nullptr) << text;
        return node;
    }
};

TEST_F(ReportContentsTest, TablesGiveCategoriesSectionsAndItemsInOrder)
{
    // Fatal, as the lines below index the roots. Three and not four: T6's category "Ignored" gives
    // no root.
    ASSERT_EQ(model.roots.size(), 3u);
    EXPECT_EQ(model.roots[0]->text, "Content");
    EXPECT_EQ(model.roots[1]->text, "Tracked Files");
    EXPECT_EQ(model.roots[2]->text, "Visitors");
    EXPECT_EQ(Texts(*model.roots[0]), (std::vector<std::string>{"Pages", "Folders", "Grouped", "Hidden"}));
    // Daily chart, chart, table; a grouped table offers no chart, a hidden one no table.
    struct Case {
        const char* section;
        // A key is the table's id, a byte of value 1 and the part's name. The literals are split
        // after \x01 because a hex escape takes every hex digit that follows, so "\x01Chart" would
        // swallow the C.
        std::vector<std::string> keys;
    } cases[] = {
        {"Pages", {"T1\x01" "Daily Chart", "T1\x01" "Chart", "T1\x01" "Table"}},
        {"Folders", {"T2\x01" "Table"}},
        {"Grouped", {"T3\x01" "Table"}},
        {"Hidden", {"T4\x01" "Chart"}},
    };
    for (const Case& c : cases) {
        ContentsTreeNode* section = Node(c.section);
        ASSERT_NE(section, nullptr);
        std::vector<std::string> keys;
        for (const auto& child : section->children)
            keys.push_back(child->key);
        EXPECT_EQ(keys, c.keys) << c.section;
    }
    EXPECT_EQ(Node("Daily Pages")->nodeType, ContentsChart);
    // The caption and the part's name differ: the node reads "Daily Pages", while its settings are
    // stored under "Daily Chart" of T1.
    EXPECT_EQ(Node("Daily Pages")->PartName(), "Daily Chart");
    EXPECT_EQ(Node("Daily Pages")->TableId(), "T1");
}

TEST_F(ReportContentsTest, PerFileSectionStaysBelowTheOrdinaryTrackedTables)
{
    // The per-file table comes between the two ordinary ones in the array,
    // yet the ordinary section added later goes above the "File" section.
    EXPECT_EQ(Texts(*model.roots[1]), (std::vector<std::string>{"Tracked Summary", "Tracked Extra", "File"}));
}

TEST_F(ReportContentsTest, ChecksSummariseUpwardsAndCascadeDownwards)
{
    // Plain pointers into the tree can be kept across the whole test, since checking changes the
    // nodes' states and not the nodes.
    ContentsTreeNode* content = model.roots[0].get();
    ContentsTreeNode* pages = Node("Pages");
    model.SetAll(false);
    EXPECT_EQ(content->checkState, ContentsUnchecked);
    // One of three items: section and category partly checked.
    model.ToggleCheck(pages->children[0].get());
    EXPECT_EQ(pages->checkState, ContentsPartly);
    EXPECT_EQ(content->checkState, ContentsPartly);
    // A partly checked node clicked becomes checked with its whole subtree.
    model.ToggleCheck(pages);
    EXPECT_EQ(pages->checkState, ContentsChecked);
    for (const auto& child : pages->children)
        EXPECT_EQ(child->checkState, ContentsChecked);
    // Pages is now full, but Folders, Grouped and Hidden are still clear, so the category stays
    // partly checked.
    EXPECT_EQ(content->checkState, ContentsPartly);
    model.ToggleCheck(content);
    EXPECT_EQ(content->checkState, ContentsChecked);
    // Hidden was never clicked itself; its chart, two levels below the category, shows that the
    // cascade goes past the direct children.
    EXPECT_EQ(Node("Hidden")->children[0]->checkState, ContentsChecked);
    model.ToggleCheck(content);
    EXPECT_EQ(Node("Hidden")->children[0]->checkState, ContentsUnchecked);
    // Images follow the states and the folders' expansion.
    EXPECT_EQ(pages->StateImage(), 1);
    pages->expanded = true;
    // An open folder has image 1 and a table item image 2. The state image just above is 1 as
    // well, for a box the last click cleared.
    EXPECT_EQ(pages->Image(), 1);
    EXPECT_EQ(Node("Folders")->children[0]->Image(), 2);
}

// The child states are written as numbers: 0 clear, 1 checked, 2 partly. A partly checked child
// makes its parent partly checked wherever it stands, hence both {2, 0} and {0, 2}, and a node
// without children counts as unchecked.
TEST_F(ReportContentsTest, RecomputeRules)
{
    struct Case {
        std::vector<int> children;
        int expected;
    } cases[] = {
        {{1, 1}, ContentsChecked}, {{0, 0}, ContentsUnchecked}, {{1, 0}, ContentsPartly},
        {{2, 0}, ContentsPartly},  {{0, 2}, ContentsPartly},    {{}, ContentsUnchecked},
    };
    for (const Case& c : cases) {
        // Built by hand without a model: Recompute is static and needs nothing but the parent and
        // its children.
        ContentsTreeNode parent;
        for (int state : c.children) {
            auto child = std::make_unique<ContentsTreeNode>();
            child->checkState = state;
            parent.children.push_back(std::move(child));
        }
        CReportContentsModel::Recompute(&parent);
        EXPECT_EQ(parent.checkState, c.expected) << c.children.size();
    }
}

TEST_F(ReportContentsTest, SavingStoresOnlyCheckedItemsAndTheNodeSettings)
{
    model.SetAll(false);
    // T1 offers daily chart, chart and table in that order, so index 2 is the table.
    ContentsTreeNode* pagesTable = Node("Pages")->children[2].get();
    model.ToggleCheck(pagesTable);
    pagesTable->settings.rows = 25;
    pagesTable->settings.hiddenColumns = 0x4;
    pagesTable->settings.sortColumn = 0x8;
    // A partly checked category is not shown (it has no item of its own anyway).
    model.Save();
    EXPECT_TRUE(model.items.IsShown("T1", "Table"));
    // Same table, other part: what is shown is stored for each part, not for the table as a whole.
    EXPECT_FALSE(model.items.IsShown("T1", "Chart"));
    EXPECT_FALSE(model.items.IsShown("T2", "Table"));
    EXPECT_EQ(model.items.GetRowsSetting("T1", "Table"), 25);
    EXPECT_EQ(model.items.GetHiddenColumnsSetting("T1", "Table"), 0x4);
    EXPECT_EQ(model.items.GetSortColumnSetting("T1", "Table"), 0x8);

    // Loading again gives the same tree.
    CReportContentsModel again(tables, nullptr);
    again.FillTree();
    // Must come before Load, which reads the model's own items; copied later, the saved values
    // would not reach the nodes.
    again.items.CopyFrom(model.items);
    again.Load();
    ContentsTreeNode* reloaded = again.FindByText("Pages")->children[2].get();
    EXPECT_EQ(reloaded->checkState, ContentsChecked);
    EXPECT_EQ(reloaded->settings.rows, 25);
    // Not one of the values set above: the hideable columns come from the table's own Columns.
    EXPECT_EQ(reloaded->settings.hideableColumns, 0x2 | 0x4 | 0x8);
    EXPECT_EQ(again.FindByText("Pages")->checkState, ContentsPartly);
    // T8 is visible by default, so a clear box here shows that the saved choice outweighs the
    // default.
    EXPECT_EQ(again.roots[2]->checkState, ContentsUnchecked);
}

TEST_F(ReportContentsTest, LoadingAfterATableWasDisabledKeepsTheOthers)
{
    Node("Folders")->children[0]->settings.rows = 7;
    Node("Pages")->children[2]->settings.rows = 9;
    model.Save();
    // Changed only after the save, so the saved items still know T1 while the next model's tree
    // has no place for it.
    tables[0].Enabled = false;  // Pages
    CReportContentsModel after(tables, nullptr);
    after.FillTree();
    after.items.CopyFrom(model.items);
    after.Load();
    EXPECT_EQ(after.FindByText("Pages"), nullptr);
    // The leftover entry is gone from the items too, not merely without a node, and T2's rows of 7
    // come through untouched.
    EXPECT_FALSE(after.items.HasItem("T1", "Table"));
    EXPECT_EQ(after.items.GetRowsSetting("T2", "Table"), 7);
    EXPECT_EQ(after.FindByText("Folders")->children[0]->settings.rows, 7);
}

TEST_F(ReportContentsTest, ChangeActionsApplyToEveryItemCheckedOrNot)
{
    model.SetAll(false);
    std::vector<ContentsTreeNode*> items = model.ItemNodes();
    ASSERT_GE(items.size(), 3u);
    ContentsTreeNode* pages = Node("Pages")->children[2].get();     // hideable 0xE
    ContentsTreeNode* folders = Node("Folders")->children[0].get(); // hideable 0xE
    ContentsTreeNode* chart = Node("Pages")->children[1].get();     // no hideable columns
    // Hidden columns before and after one action. -1 means no choice made and must not be treated
    // as a bit mask, where it would read as every column hidden.
    struct Case {
        const char* what;
        int action;
        int32_t mask;
        int64_t pagesHiddenBefore, foldersHiddenBefore;
        int64_t pagesHidden, foldersHidden, chartHidden;
    } cases[] = {
        // Hide: a set choice gains the columns, an unset one gets exactly them.
        {"hide", ContentsHideColumns, 0x4, 0x8, -1, 0xC, 0x4, -1},
        // Hide a column no item can hide: unset choices stay unset.
        {"hide other", ContentsHideColumns, 0x10, 0x8, -1, 0x8, -1, -1},
        // Show: set choices lose the columns, unset ones stay unset.
        {"show", ContentsShowColumns, 0x8, 0xC, -1, 0x4, -1, -1},
        {"reset", ContentsResetHidden, 0, 0xC, 0x2, -1, -1, -1},
    };
    // Each case sets its own starting values, so none depends on the one before. Traced for pages:
    // hide 0x8 | 0x4 = 0xC, show 0xC without 0x8 = 0x4. Hiding 0x10 leaves nothing within 0xE, so
    // the folders' choice stays -1 instead of becoming 0.
    for (const Case& c : cases) {
        pages->settings.hiddenColumns = c.pagesHiddenBefore;
        folders->settings.hiddenColumns = c.foldersHiddenBefore;
        chart->settings.hiddenColumns = -1;
        model.SyncTree(false, c.action, c.mask);
        EXPECT_EQ(pages->settings.hiddenColumns, c.pagesHidden) << c.what;
        EXPECT_EQ(folders->settings.hiddenColumns, c.foldersHidden) << c.what;
        EXPECT_EQ(chart->settings.hiddenColumns, c.chartHidden) << c.what;
    }
    pages->settings.rows = 5;
    pages->settings.subRows = 5;
    pages->settings.sortColumn = 0x4;
    // Resetting the rows takes the sub-rows along but leaves the sort column, which has an action
    // of its own.
    model.SyncTree(false, ContentsResetRows, 0);
    EXPECT_EQ(pages->settings.rows, -1);
    EXPECT_EQ(pages->settings.subRows, -1);
    EXPECT_EQ(pages->settings.sortColumn, 0x4);
    model.SyncTree(false, ContentsResetSort, 0);
    EXPECT_EQ(pages->settings.sortColumn, -1);
    // The checks are left as they were.
    EXPECT_EQ(pages->checkState, ContentsUnchecked);
}

TEST_F(ReportContentsTest, ANegativeMaskWidensWithItsSign)
{
    ContentsTreeNode* pages = Node("Pages")->children[2].get();
    pages->settings.hiddenColumns = 0xE;
    // Bit 40 lies beyond a 32-bit mask, so only widening can reach it. The shifted 1 has to be 64
    // bits wide, as shifting an int that far is undefined.
    pages->settings.hideableColumns = 0xE | (int64_t{1} << 40);
    pages->settings.hiddenColumns |= int64_t{1} << 40;
    // Bit 31 set: the upper half of the widened mask is all ones, so showing
    // clears the high column too.
    model.SyncTree(false, ContentsShowColumns, static_cast<int32_t>(0x80000000u));
    // The mask widens to 0xFFFFFFFF80000000; taking it away clears bit 40 and keeps 0xE, which
    // lies below bit 31.
    EXPECT_EQ(pages->settings.hiddenColumns, 0xE);
}

} // namespace
