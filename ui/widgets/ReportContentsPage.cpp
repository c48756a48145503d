/*
 * Shows the report's items as a tree of check boxes and edits their properties in two modal
 * dialogs. The model owns the nodes and decides the check states; the tree widget only mirrors it,
 * each item holding the address of its node. A click goes to the model first and then back to the
 * boxes, while m_refreshing keeps the page's own updates from being taken for clicks. The owner
 * copies report items in, calls LoadData, and reads them back after SaveData. Both dialogs work on
 * values of their own, which the page applies only after OK.
 */
#include "ui/widgets/ReportContentsPage.h"

#include "ui/logic/Prompt.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <utility>

namespace {

// Data role under which a tree item carries the address of its model node. Roles from Qt::UserRole
// upwards are free for applications, so it cannot clash with the text, icon or check state that Qt
// keeps on the item.
constexpr int kNodeRole = Qt::UserRole + 1;

// Maps the model's check value to Qt's; a value that is neither checked nor partly checked counts
// as unchecked. OnItemChanged compares a box with the result of this same mapping to find out
// whether the user changed it.
Qt::CheckState ToState(int check)
{
    return check == ContentsChecked ? Qt::Checked : check == ContentsPartly ? Qt::PartiallyChecked : Qt::Unchecked;
}

// Picks the icon for the number that a node's Image() returns; a number outside 1 to 3 gets the
// closed folder.
QIcon NodeIcon(const QStyle* style, int image)
{
    switch (image) {
    case 1:
        return style->standardIcon(QStyle::SP_DirOpenIcon);
    case 2:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 3:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    default:
        return style->standardIcon(QStyle::SP_DirClosedIcon);
    }
}

// Puts the widgets side by side in a new row widget that becomes their parent, so hiding or
// disabling the row covers all of them at once. The stretch at the end takes up spare width and
// keeps them together at the left.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(row);
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return row;
}

} // namespace

// ---------------------------------------------------------------- contents page

CReportContentsPage::CReportContentsPage(const std::vector<CCustomReportTable>& tables, const COptions* options,
                                         QWidget* parent)
    : CPropertyPage(parent), m_options(options), m_model(tables, options)
{
    setObjectName(QStringLiteral("reportContentsPage"));
    auto* label = new QLabel(QStringLiteral("Select &which tables and charts to create in report:"), this);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("contentsTree"));
    label->setBuddy(tree);
    tree->setHeaderHidden(true);
    tree->setMinimumSize(420, 320);
    // The letters keep clear of those that desktops underline in OK, Cancel
    // and Help below (O, C, H).
    auto* changeAll = new QPushButton(QStringLiteral("Ch&ange All..."), this);
    changeAll->setObjectName(QStringLiteral("changeAllButton"));
    auto* selectAll = new QPushButton(QStringLiteral("&Select All"), this);
    selectAll->setObjectName(QStringLiteral("selectAllButton"));
    auto* clearAll = new QPushButton(QStringLiteral("C&lear All"), this);
    clearAll->setObjectName(QStringLiteral("clearAllButton"));
    properties = new QPushButton(QStringLiteral("&Properties..."), this);
    properties->setObjectName(QStringLiteral("propertiesButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(changeAll);
    buttons->addStretch(1);
    buttons->addWidget(selectAll);
    buttons->addWidget(clearAll);
    buttons->addWidget(properties);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(tree, 1);
    layout->addLayout(buttons);

    // SetAll changes the model's nodes only; the boxes follow when RefreshStates copies the states
    // over.
    connect(selectAll, &QPushButton::clicked, this, [this] {
        m_model.SetAll(true);
        RefreshStates();
    });
    connect(clearAll, &QPushButton::clicked, this, [this] {
        m_model.SetAll(false);
        RefreshStates();
    });
    connect(properties, &QPushButton::clicked, this, &CReportContentsPage::OnProperties);
    connect(changeAll, &QPushButton::clicked, this, &CReportContentsPage::OnChangeAll);
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &CReportContentsPage::OnSelection);
    // The button's enabled state already tells whether the current item has properties, so a
    // double-click on a folder does not open the dialog.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
        if (properties->isEnabled())
            OnProperties();
    });
    // Shared by the expanded and collapsed signals. The node's flag is set before the icon is
    // chosen, because Image() is asked again for the new state.
    auto expansion = [this](QTreeWidgetItem* item, bool expanded) {
        if (ContentsTreeNode* node = NodeOf(item)) {
            node->expanded = expanded;
            // A new icon is a change of the item too; it must not reach
            // the check handler.
            const bool wasRefreshing = std::exchange(m_refreshing, true);
            item->setIcon(0, NodeIcon(style(), node->Image()));
            m_refreshing = wasRefreshing;
        }
    };
    connect(tree, &QTreeWidget::itemExpanded, this, [expansion](QTreeWidgetItem* item) { expansion(item, true); });
    connect(tree, &QTreeWidget::itemCollapsed, this, [expansion](QTreeWidgetItem* item) { expansion(item, false); });

    // The nodes must exist before BuildTree can make items for them. LoadData later updates only
    // the check states, so the items made here stay for the life of the page.
    m_model.FillTree();
    BuildTree();
    properties->setEnabled(false);
}

// Rebuilds the widget tree from the model's roots, parents before children, and records each
// node's item in m_items. Items keep plain pointers to nodes, so if the model ever replaces its
// nodes, this has to run again before an item is used.
void CReportContentsPage::BuildTree()
{
    // The itemChanged signal is already connected, and setting text, icon or check state on an
    // item in the tree emits it. Without the flag OnItemChanged would run for half-built items.
    m_refreshing = true;
    tree->clear();
    // Clearing the tree deleted the items, so the pointers in the map must go with them.
    m_items.clear();
    // A std::function rather than a plain lambda, since the body calls itself by name to descend
    // into the children.
    std::function<void(ContentsTreeNode*, QTreeWidgetItem*)> add = [&](ContentsTreeNode* node,
                                                                      QTreeWidgetItem* parent) {
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, ToQt(node->text));
        item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
        // No automatic tri-state flag is set: Qt would then work out a parent's box from its
        // children, while here that decision belongs to the model.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setIcon(0, NodeIcon(style(), node->Image()));
        item->setCheckState(0, ToState(node->checkState));
        m_items[node] = item;
        for (auto& child : node->children)
            add(child.get(), item);
    };
    for (auto& root : m_model.roots)
        add(root.get(), nullptr);
    m_refreshing = false;
}

// Turns the address stored by BuildTree back into a node. The node still belongs to the model, so
// callers must not delete it.
ContentsTreeNode* CReportContentsPage::NodeOf(QTreeWidgetItem* item) const
{
    if (item == nullptr)
        return nullptr;
    return reinterpret_cast<ContentsTreeNode*>(item->data(0, kNodeRole).value<quintptr>());
}

// The reverse of NodeOf, by way of the map that BuildTree fills; null when the node has no item in
// the tree.
QTreeWidgetItem* CReportContentsPage::ItemOf(const ContentsTreeNode* node) const
{
    const auto found = m_items.find(node);
    return found == m_items.end() ? nullptr : found->second;
}

// Copies the state of each node to its box. The whole tree is done, because one toggle can alter
// the parents and children of the clicked node as well.
void CReportContentsPage::RefreshStates()
{
    m_refreshing = true;
    for (const auto& [node, item] : m_items)
        item->setCheckState(0, ToState(node->checkState));
    m_refreshing = false;
}

void CReportContentsPage::OnItemChanged(QTreeWidgetItem* item)
{
    // Ends the signals raised by BuildTree, RefreshStates and the icon change. If they went on, a
    // refresh could toggle nodes and start another refresh.
    if (m_refreshing)
        return;
    // Only a click on the box changes the check; any other change of the
    // item (text, icon) leaves the box as the model has it.
    ContentsTreeNode* node = NodeOf(item);
    if (node == nullptr || item->checkState(0) == ToState(node->checkState))
        return;
    // The model decides the new state from the old one (a partly checked
    // node becomes checked), then every box follows the model.
    m_model.ToggleCheck(node);
    RefreshStates();
}

// Folders only group other nodes and have no properties to edit, so the button is off for them and
// when no item is current.
void CReportContentsPage::OnSelection()
{
    const ContentsTreeNode* node = NodeOf(tree->currentItem());
    properties->setEnabled(node != nullptr && node->nodeType != ContentsFolder);
}

void CReportContentsPage::LoadData()
{
    // Load reads the model's report items, so the owner's settings must already be in Items(). The
    // set of nodes does not change, which is why refreshing the boxes is enough.
    m_model.Load();
    RefreshStates();
}

bool CReportContentsPage::SaveData()
{
    // Writes the tree back to the report items that the owner reads through Items(). There is
    // nothing to validate, so saving cannot be refused.
    m_model.Save();
    return true;
}

void CReportContentsPage::OnProperties()
{
    // The test is repeated here although the button is disabled for folders, since the method is
    // public and can be called without the button.
    ContentsTreeNode* node = NodeOf(tree->currentItem());
    if (node == nullptr || node->nodeType == ContentsFolder)
        return;
    // The dialog edits a copy of the node's settings. Cancel drops the copy, and OK puts it back
    // in the node as a whole.
    CReportItemDlg dialog(node->settings, node->text, m_options, this);
    if (dialog.exec() == QDialog::Accepted)
        node->settings = dialog.settings;
}

void CReportContentsPage::OnChangeAll()
{
    CChangeReportItemsDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog numbers its choices from 0 and SyncTree from 1: the last radio button, which
    // hides columns, has action 4 and is passed as 5.
    m_model.SyncTree(false, dialog.action + 1, dialog.columnMask);
    PromptRequest done;
    done.title = "Report Contents";
    done.text = "Properties of the report items have been changed";
    done.icon = PromptIcon::Information;
    GetPromptService().Ask(done, this);
}

// ---------------------------------------------------------------- item dialog

CReportItemDlg::CReportItemDlg(const CReportItemSettings& item, const std::string& name, const COptions* options,
                               QWidget* parent)
    : QDialog(parent), settings(item)
{
    setObjectName(QStringLiteral("reportItemDialog"));
    // The layout says which parts apply to this kind of item, and the form holds the values to
    // edit. Parts that do not apply are still created and only hidden, so accept can read each
    // widget without asking which ones are shown.
    const ReportItemLayout layout = ComputeReportItemLayout(settings);
    m_form = LoadReportItemForm(settings, options);
    setWindowTitle(ToQt(layout.caption));

    // Every field takes a letter of its own, none of them OK's or Cancel's.
    auto* nameLabel = new QLabel(ToQt(layout.nameLabel).replace(QStringLiteral("name:"), QStringLiteral("&name:")), this);
    auto* nameEdit = new QLineEdit(ToQt(name), this);
    nameLabel->setBuddy(nameEdit);
    nameEdit->setObjectName(QStringLiteral("itemName"));
    nameEdit->setReadOnly(true);
    nameEdit->setMinimumWidth(300);

    auto* counts = new QGroupBox(this);
    counts->setObjectName(QStringLiteral("countsGroup"));
    customCount = new QCheckBox(QStringLiteral("Custom Number of &Items"), counts);
    customCount->setObjectName(QStringLiteral("customCount"));
    customCount->setChecked(m_form.customCount);
    // The counts stay text until OK, so a wrong entry can be reported by SaveReportItemForm
    // instead of being lost in a conversion.
    rows = new QLineEdit(ToQt(m_form.rowsText));
    rows->setObjectName(QStringLiteral("rows"));
    rows->setMaximumWidth(70);
    subRows = new QLineEdit(ToQt(m_form.subRowsText));
    subRows->setObjectName(QStringLiteral("subRows"));
    subRows->setMaximumWidth(70);
    // "Show &top" or "Show &last" for the rows, "Show to&p" for the sub-rows.
    auto* rowsLabel = new QLabel(ToQt(layout.firstPrefix).replace(QStringLiteral("Show "), QStringLiteral("Show &")));
    rowsLabel->setBuddy(rows);
    auto* subRowsLabel = new QLabel(QStringLiteral("Show to&p"));
    subRowsLabel->setBuddy(subRows);
    m_countLines[0] = Row(counts, {rowsLabel, rows, new QLabel(ToQt(layout.firstSuffix))});
    m_countLines[1] = Row(counts, {subRowsLabel, subRows, new QLabel(ToQt(layout.secondSuffix))});
    m_countLines[1]->setVisible(layout.showSecondLine);
    auto* countsLayout = new QVBoxLayout(counts);
    countsLayout->addWidget(customCount);
    countsLayout->addWidget(m_countLines[0]);
    countsLayout->addWidget(m_countLines[1]);
    counts->setVisible(layout.showCounts);

    auto* columnsGroup = new QGroupBox(this);
    columnsGroup->setObjectName(QStringLiteral("columnsGroup"));
    customColumns = new QCheckBox(layout.dataBox ? QStringLiteral("Custom &Data to Show")
                                                 : QStringLiteral("Custom Columns to &Show"),
                                  columnsGroup);
    customColumns->setObjectName(QStringLiteral("customColumns"));
    customColumns->setChecked(m_form.customColumns);
    columns = new CClassicCheckListBox(columnsGroup);
    columns->setObjectName(QStringLiteral("columnList"));
    // Row i of the list stands for m_form.columns[i] and columnTicked[i]. The accept method reads
    // the ticks back by the same index, so the rows must keep this order.
    for (std::size_t i = 0; i < m_form.columns.size(); ++i)
        columns->AddRow(m_form.columns[i].name, m_form.columnTicked[i] ? 1 : 0);
    columns->setMinimumHeight(140);
    auto* columnsLayout = new QVBoxLayout(columnsGroup);
    columnsLayout->addWidget(customColumns);
    columnsLayout->addWidget(columns);
    columnsGroup->setVisible(layout.showColumns);

    auto* baseLabel = new QLabel(QStringLiteral("&Base column:"), this);
    base = new QComboBox(this);
    base->setObjectName(QStringLiteral("baseColumn"));
    baseLabel->setBuddy(base);
    for (const ReportColumnEntry& entry : m_form.baseEntries)
        base->addItem(ToQt(entry.name));
    // The selected row is an index into baseEntries, so the entries have to be added in their own
    // order, with none left out.
    base->setCurrentIndex(m_form.baseRow);
    auto* explanation = new QLabel(ToQt(layout.baseExplanation), this);
    explanation->setWordWrap(true);
    QWidget* baseRow = Row(this, {baseLabel, base});
    baseRow->setVisible(layout.showBase);
    explanation->setVisible(layout.showBase);

    auto* notice = new QLabel(ToQt(layout.notice), this);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setVisible(!layout.notice.empty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CReportItemDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QVBoxLayout(this);
    top->addWidget(Row(this, {nameLabel, nameEdit}));
    top->addWidget(counts);
    top->addWidget(columnsGroup);
    top->addWidget(baseRow);
    top->addWidget(explanation);
    top->addWidget(notice);
    top->addWidget(buttons);
    // Ties the dialog to its size hint: the user cannot resize it, and parts hidden above leave no
    // gap.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(customCount, &QCheckBox::toggled, this, &CReportItemDlg::UpdateEnabling);
    connect(customColumns, &QCheckBox::toggled, this, &CReportItemDlg::UpdateEnabling);
    // The boxes got their states before the signals were connected, so the first enabling has to
    // be done by hand.
    UpdateEnabling();
}

// Disabling a count line greys its labels and field together, as they are its children. The values
// stay in the greyed fields and are still read on OK.
void CReportItemDlg::UpdateEnabling()
{
    for (QWidget* line : m_countLines)
        line->setEnabled(customCount->isChecked());
    columns->setEnabled(customColumns->isChecked());
}

// Gathers the widgets into the form and lets SaveReportItemForm check it and write the settings.
// If it reports a problem, the dialog stays open, because QDialog::accept is reached only on
// success.
void CReportItemDlg::accept()
{
    m_form.customCount = customCount->isChecked();
    m_form.rowsText = FromQt(rows->text());
    m_form.subRowsText = FromQt(subRows->text());
    m_form.customColumns = customColumns->isChecked();
    for (std::size_t i = 0; i < m_form.columnTicked.size(); ++i)
        m_form.columnTicked[i] = columns->GetCheck(static_cast<int>(i)) != 0;
    m_form.baseRow = base->currentIndex();
    const ReportFormProblem problem = SaveReportItemForm(m_form, settings);
    if (!problem.Ok()) {
        GetPromptService().Ask(problem.prompt, this);
        // Only the sub-rows field is named explicitly; a problem with another field name puts the
        // focus on the rows field.
        QLineEdit* edit = problem.field == "subRows" ? subRows : rows;
        edit->setFocus();
        edit->selectAll();
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- change all

CChangeReportItemsDlg::CChangeReportItemsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("changeReportItemsDialog"));
    setWindowTitle(QStringLiteral("Change Report Items"));
    // The order matters: the position of a text is the value of action, which the page passes on
    // to the model.
    static const char* const texts[] = {"Reset &numbers of items to the default values",
                                        "Reset &base columns to the default values",
                                        "Reset sho&wn columns to the default values", "&Show the specified columns",
                                        "Hi&de the specified columns"};
    auto* group = new QButtonGroup(this);
    KeepTabOnCheckedButton(group);
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 5; ++i) {
        actions[i] = new QRadioButton(QString::fromLatin1(texts[i]), this);
        actions[i]->setObjectName(QStringLiteral("action%1").arg(i));
        group->addButton(actions[i], i);
        layout->addWidget(actions[i]);
        connect(actions[i], &QRadioButton::toggled, this, &CChangeReportItemsDlg::UpdateLabels);
    }
    // Three captions for one list, of which UpdateLabels shows those that fit the chosen action.
    // All have the list as buddy, so Alt+M works with whichever is visible.
    static const char* const labels[] = {"Colu&mns to Show/Hide", "Colu&mns to Show", "Colu&mns to Hide"};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(QString::fromLatin1(labels[i]), this);
        layout->addWidget(m_labels[i]);
    }
    columns = new CClassicCheckListBox(this);
    columns->setObjectName(QStringLiteral("columnList"));
    for (QLabel* label : m_labels)
        label->setBuddy(columns);
    m_columns = ChangeReportItemsColumns();
    // One tick for each entry of m_columns, in the same order; accept relies on this match when it
    // turns the ticks into a mask.
    const std::vector<bool> ticks = ChangeReportItemsTicks(m_columns, columnMask);
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        columns->AddRow(m_columns[i].name, ticks[i] ? 1 : 0);
    columns->setMinimumSize(320, 200);
    layout->addWidget(columns);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CChangeReportItemsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Checking a button fires toggled and so runs UpdateLabels, which touches the labels and the
    // list. This must therefore stay after both have been created.
    actions[action]->setChecked(true);
    UpdateLabels();
}

void CChangeReportItemsDlg::UpdateLabels()
{
    // Moving from one radio button to another fires toggled for both, so the method looks at the
    // whole group instead of trusting the sender. If none is checked, it falls back to the first
    // action.
    int current = 0;
    for (int i = 0; i < 5; ++i)
        if (actions[i]->isChecked())
            current = i;
    const ChangeReportItemsLabels labels = ComputeChangeReportItemsLabels(current);
    columns->setEnabled(labels.listEnabled);
    // The label greys with its list.
    for (QLabel* label : m_labels)
        label->setEnabled(labels.listEnabled);
    m_labels[0]->setVisible(labels.showBoth);
    m_labels[1]->setVisible(labels.showShow);
    m_labels[2]->setVisible(labels.showHide);
}

void CChangeReportItemsDlg::accept()
{
    for (int i = 0; i < 5; ++i)
        if (actions[i]->isChecked())
            action = i;
    // Ticks are collected in row order, which is the order of m_columns, and then packed into the
    // one mask that the page reads after OK.
    std::vector<bool> ticked;
    for (int i = 0; i < columns->count(); ++i)
        ticked.push_back(columns->GetCheck(i) != 0);
    columnMask = ChangeReportItemsMask(m_columns, ticked);
    QDialog::accept();
}
