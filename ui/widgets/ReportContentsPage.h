#pragma once

// The report contents page (tables, charts and daily charts of the report
// in a tree with tri-state boxes) and its two dialogs: the properties of one
// report item and a change applied to all of them.

#include "ui/logic/ReportContents.h"
#include "ui/logic/ReportItemLogic.h"
#include "ui/widgets/PageDialog.h"

#include <QDialog>

#include <memory>
#include <unordered_map>

class CClassicCheckListBox;
class COptions;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class CReportContentsPage : public CPropertyPage {
public:
    // The tables are the global report table definitions.
    CReportContentsPage(const std::vector<CCustomReportTable>& tables, const COptions* options,
                        QWidget* parent = nullptr);

    // The page's report items: the owner copies its settings in before the
    // page is shown and reads them back after OK.
    CReportItems& Items() { return m_model.items; }
    // Loads the tree from the report items (the owner calls it after
    // copying them in).
    void LoadData();
    bool SaveData() override;
    std::string HelpTopic() const override { return "options_report_contents.htm"; }

    CReportContentsModel& Model() { return m_model; }
    QTreeWidget* tree;
    QPushButton* properties;
    // The node of a tree item; null for none.
    ContentsTreeNode* NodeOf(QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(const ContentsTreeNode* node) const;
    void OnProperties();
    void OnChangeAll();

private:
    void BuildTree();
    void RefreshStates();
    void OnItemChanged(QTreeWidgetItem* item);
    void OnSelection();

    const COptions* m_options;
    CReportContentsModel m_model;
    std::unordered_map<const ContentsTreeNode*, QTreeWidgetItem*> m_items;
    bool m_refreshing = false;
};

class CReportItemDlg : public QDialog {
public:
    CReportItemDlg(const CReportItemSettings& settings, const std::string& name, const COptions* options,
                   QWidget* parent = nullptr);
    CReportItemSettings settings;
    void accept() override;

    QCheckBox* customCount;
    QLineEdit* rows;
    QLineEdit* subRows;
    QCheckBox* customColumns;
    CClassicCheckListBox* columns;
    QComboBox* base;

private:
    void UpdateEnabling();
    ReportItemForm m_form;
    QWidget* m_countLines[2] = {nullptr, nullptr};
};

class CChangeReportItemsDlg : public QDialog {
public:
    explicit CChangeReportItemsDlg(QWidget* parent = nullptr);
    int action = 0;
    int32_t columnMask = 0;
    void accept() override;

    QRadioButton* actions[5];
    CClassicCheckListBox* columns;

private:
    void UpdateLabels();
    std::vector<ReportColumnEntry> m_columns;
    QLabel* m_labels[3];
};
