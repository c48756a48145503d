#pragma once

// The filters page of a profile and the two filter wizards: the filter
// wizard (kind, include/exclude and criteria mode, then the value) and the
// criteria wizard (a criterion's kind, then its value). The value page asks
// the first page of its wizard for the kind and include/exclude.

#include "ui/logic/FilterEditor.h"
#include "ui/widgets/PageDialog.h"

#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <vector>

class CClassicCheckListBox;
class COptions;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class CLaidOutLabel;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Runs a wizard modally; true when it ends with Finish. Tests put in one
// that drives the pages.
using FilterWizardRunner = std::function<bool(QWizard&)>;
bool RunFilterWizardModal(QWizard& wizard);

// What the value page asks the first page of its wizard.
class CFilterKindSource {
public:
    virtual ~CFilterKindSource() = default;
    virtual int QueryKind() const = 0;
    virtual int QueryFilterType() const = 0;
};

// The kind buttons: one exclusive group over the hit and visitor buttons;
// owned by the page that shows them.
class CFilterKindButtons : public QObject {
public:
    // Creates the buttons as children of the parent (object names "kind<n>").
    explicit CFilterKindButtons(QWidget* parent);
    // The kind of the checked button; the kind stays as it is when none is checked.
    void Read(int& kind) const;
    // Checks the kind's button; a kind without a button leaves the buttons.
    void Write(int kind);
    QRadioButton* Button(int kind) const;
    std::vector<QRadioButton*> hitButtons;
    std::vector<QRadioButton*> visitorButtons;

private:
    QButtonGroup* m_group;
};

// The value page of both wizards.
class CFilterPage : public QWizardPage {
public:
    CFilterPage(const CFilterKindSource& source, const COptions* options, QWidget* parent = nullptr);

    FilterValueState state;

    void initializePage() override;
    bool validatePage() override;
    void cleanupPage() override;

    // Loads the controls for the source's kind and the state's value.
    void LoadControls();
    // Reads the controls; with checking a refusal is shown and false returned.
    bool ReadControls(bool checking);
    FilterValueLayout Layout() const { return m_layout; }

    QLabel* help;
    CLaidOutLabel* example;
    QLineEdit* edit;
    QComboBox* combo;
    std::vector<QCheckBox*> boxes;
    QLabel* nameLabel;
    QLineEdit* name;
    QComboBox* engine;
    QLabel* secondLabel;
    QLineEdit* second;
    CClassicCheckListBox* codes;
    QPushButton* selectAll;
    QPushButton* clearAll;
    QCheckBox* includeQuery;
    QCheckBox* caseSensitive;
    QCheckBox* includeVersion;
    QLabel* typeLabel;
    QComboBox* searchType;

private:
    FilterValueControls Controls() const;
    void Focus(FilterFocus focus);

    const CFilterKindSource& m_source;
    const COptions* m_options;
    FilterValueLists m_lists;
    FilterValueLayout m_layout = FilterValueLayout::Text;
    QWidget* m_boxArea = nullptr;
    QLayout* m_codeRow = nullptr;
};

// The first page of the filter wizard.
class CFilterTypePage : public QWizardPage, public CFilterKindSource {
public:
    CFilterTypePage(const COptions* options, FilterWizardRunner runner, QWidget* parent = nullptr);

    FilterTypeState state;
    int valuePageId = -1;
    // Runs the criteria wizards.
    FilterWizardRunner runWizard;

    int QueryKind() const override { return state.kind; }
    int QueryFilterType() const override { return state.filterType; }

    void initializePage() override;
    bool validatePage() override;
    int nextId() const override;
    bool isComplete() const override { return true; }

    // Loads every control from the state.
    void LoadControls();
    // Changes the criteria mode as the mode combo does.
    void SetMode(int mode);
    void AddCriterion();
    void EditCriterion();
    void DeleteCriterion();

    QComboBox* filterType;
    QComboBox* mode;
    QLabel* hitHint;
    QLabel* visitorHint;
    CFilterKindButtons* kinds;
    QLabel* criteriaText;
    CClassicCheckListBox* criteria;
    QPushButton* add;
    QPushButton* editButton;
    QPushButton* deleteButton;
    QPushButton* more;
    QCheckBox* describe;
    QLineEdit* description;

private:
    void ShowMode();
    void FillCriteria(int selectRow);
    void ReadChecks();
    void UpdateButtons();

    const COptions* m_options;
    int m_shownMode = -1;
};

// The first page of the criteria wizard: a kind of one group.
class CFilterCriteriaPage : public QWizardPage, public CFilterKindSource {
public:
    CFilterCriteriaPage(int groupMode, QWidget* parent = nullptr);

    int kind = FilterKindFile;
    int groupMode;

    int QueryKind() const override { return kind; }
    int QueryFilterType() const override { return kFilterInclude; }

    void initializePage() override;
    bool validatePage() override;

    CFilterKindButtons* kinds;
    QLabel* hitHint;
    QLabel* visitorHint;
};

// The filter wizard: "New Filter" or "Edit Filter".
class CFilterWizard : public QWizard {
public:
    CFilterWizard(const QString& title, const COptions* options, FilterWizardRunner runner,
                  QWidget* parent = nullptr);
    CFilterTypePage* typePage;
    CFilterPage* valuePage;
};

// The criteria wizard: "New Criteria" or "Edit Criteria".
class CFilterCriteriaWizard : public QWizard {
public:
    CFilterCriteriaWizard(const QString& title, int groupMode, const COptions* options, QWidget* parent = nullptr);
    CFilterCriteriaPage* criteriaPage;
    CFilterPage* valuePage;
};

// The profile's "Filters" page.
class CFiltersProfilePage : public CPropertyPage {
public:
    explicit CFiltersProfilePage(const COptions* options, QWidget* parent = nullptr);

    // The page works on its own copy.
    void SetFilters(const std::vector<CFilter>& filters);
    // The filters in list order, with the rows' check marks once saved.
    const std::vector<CFilter>& Filters() const { return m_list.Filters(); }

    // Loads the list from the page's filters.
    void LoadControls();
    bool SaveData() override;
    std::string HelpTopic() const override { return "profileproperties_filters.htm"; }

    void AddFilter();
    void EditFilter();
    void DeleteFilter();
    void CheckAll();
    void UncheckAll();
    void InvertAll();

    FilterWizardRunner runWizard = RunFilterWizardModal;

    CClassicCheckListBox* list;
    QPushButton* add;
    QPushButton* edit;
    QPushButton* deleteButton;
    QPushButton* more;

private:
    void ReadChecks();
    void Fill(int selectRow);
    void UpdateButtons();

    const COptions* m_options;
    CFilterList m_list{true};
};
