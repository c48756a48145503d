#pragma once

// The report contents tree without widgets: every enabled report table as
// category -> section -> report items (daily chart, chart, table), each with
// a check state that its parents summarise, and the one routine that moves
// settings between the tree and a set of report items.

#include "settings/ReportItems.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCustomReportTable;
class COptions;

// Node types: category or section, table, chart (or daily chart).
enum ContentsNodeType : int { ContentsFolder = 0, ContentsTable = 1, ContentsChart = 2 };
// Check states of the tree.
enum ContentsCheck : int { ContentsUnchecked = 0, ContentsChecked = 1, ContentsPartly = 2 };

struct ContentsTreeNode {
    std::string text;
    // Category and section: their text; report item: table id, 0x01, part name.
    std::string key;
    CReportItemSettings settings;
    int nodeType = ContentsFolder;
    int checkState = ContentsChecked;
    bool isItem = false;
    bool expanded = false;
    ContentsTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<ContentsTreeNode>> children;

    ContentsTreeNode();
    // The table id and part name of a report-item node.
    std::string TableId() const;
    std::string PartName() const;
    // Image of the node: 0 closed folder, 1 open folder, 2 table, 3 chart.
    int Image() const;
    // State image: 1 + the check state.
    int StateImage() const { return 1 + checkState; }
};

// Actions of "Change All...": 0 load or save, 1 reset rows, 2 reset sort
// column, 3 reset hidden columns, 4 show the mask's columns, 5 hide them.
enum ContentsChangeAction : int {
    ContentsLoadSave = 0,
    ContentsResetRows = 1,
    ContentsResetSort = 2,
    ContentsResetHidden = 3,
    ContentsShowColumns = 4,
    ContentsHideColumns = 5,
};

class CReportContentsModel {
public:
    // The tables are the global report table definitions; the options supply
    // the default row counts. Both outlive the model.
    CReportContentsModel(const std::vector<CCustomReportTable>& tables, const COptions* options);

    // The page's own report items (one default record per item of every
    // enabled table until settings are copied in).
    CReportItems items;
    std::vector<std::unique_ptr<ContentsTreeNode>> roots;

    // Builds the tree from the enabled tables (every node checked).
    void FillTree();
    // The section node of a category (both found ignoring ASCII case, or
    // added); a new section goes before the first section whose text equals
    // the placement text.
    ContentsTreeNode* FindOrAddSection(const std::string& category, const std::string& section,
                                       const std::string& placement);

    // A click on the node's box: unchecked or partly checked become checked,
    // checked becomes unchecked; the subtree follows, the ancestors are
    // recomputed.
    void ToggleCheck(ContentsTreeNode* node);
    // "Select All" and "Clear All".
    void SetAll(bool checked);
    // Checked when all children are, unchecked when none is checked or partly
    // checked, else partly; a node without children is unchecked.
    static void Recompute(ContentsTreeNode* node);

    // Moves settings between tree and report items: load (save false, action
    // 0), save (save true), or one change action applied to every item.
    void SyncTree(bool save, int action = ContentsLoadSave, int32_t columnMask = 0);
    // The page's load exchange: stored choices of items that still exist are
    // kept, items of removed or disabled tables dropped, new ones default.
    void Load();
    // The page's save exchange.
    void Save() { SyncTree(true); }

    // Report-item nodes in display order.
    std::vector<ContentsTreeNode*> ItemNodes() const;
    // The first node (depth first) whose text equals the text; null if none.
    ContentsTreeNode* FindByText(const std::string& text) const;

private:
    const std::vector<CCustomReportTable>& m_tables;
};
