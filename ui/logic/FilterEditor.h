#pragma once

// The rules of the filter editor without its widgets: the filters list and
// the criteria list (sorted rows, each row one filter with its check mark),
// the state of the filter wizard's first page, and what the value page
// shows and reads for each filter kind.

#include "settings/Filter.h"
#include "ui/logic/Prompt.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

class COptions;

// ---- kind buttons ----
struct FilterKindButton {
    int kind;
    const char* label;
    bool visitor;   // the visitor group (else the hit group)
};
// The 27 kinds that have a button, hit kinds first. 23 and 24 have none.
const std::vector<FilterKindButton>& FilterKindButtons();
// The hit buttons' three columns, top to bottom, by kind.
const std::array<std::vector<int>, 3>& FilterKindHitColumns();
// The button of a kind, or null when it has none.
const FilterKindButton* FindFilterKindButton(int kind);

// ---- a sorted list of filters ----
// The rows are kept in the order of their texts, ignoring ASCII case (equal
// texts keep their insertion order); row i is filters()[i], and a row's check
// mark is the filter's Enabled flag.
class CFilterList {
public:
    // prefixed: the rows show "Include - "/"Exclude - " texts (the filters
    // page); else the plain texts (a criteria list).
    explicit CFilterList(bool prefixed) : m_prefixed(prefixed) {}

    // Replaces the rows by the filters, sorted.
    void Load(const std::vector<CFilter>& filters);
    const std::vector<CFilter>& Filters() const { return m_filters; }
    int Count() const { return static_cast<int>(m_filters.size()); }
    std::string RowText(int row) const;

    // Adds the filter at its sorted row and gives the row.
    int Insert(const CFilter& filter);
    // Removes the row; false for a row that does not exist.
    bool Remove(int row);
    // Replaces the row's filter, keeping the row's check mark; gives the new
    // row (the text may sort elsewhere), -1 for a row that does not exist.
    int Replace(int row, const CFilter& filter);

    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    void CheckAll();
    void UncheckAll();
    void InvertAll();
    bool AnyChecked() const;

    // The text a filter's row shows in a list of this kind.
    std::string TextOf(const CFilter& filter) const;

private:
    bool m_prefixed;
    std::vector<CFilter> m_filters;
};

// Edit, Delete and More need a selected row; Add is always enabled.
inline bool IsFilterRowCommandEnabled(int selectedRow) { return selectedRow >= 0; }

// Questions before deleting a row.
PromptRequest MakeDeleteFilterPrompt();
PromptRequest MakeDeleteCriteriaPrompt();

// ---- the wizard's value page state ----
struct FilterValueState {
    int kind = FilterKindFile;
    int filterType = kFilterInclude;
    std::string value;
    bool caseSensitive = false;
    bool includeQuery = false;
    bool includeVersion = false;
    int searchResultType = 0;
};

// ---- the first page of the filter wizard ----
struct FilterTypeState {
    int kind = FilterKindFile;
    int filterType = kFilterInclude;
    int mode = kFilterSingle;
    bool describe = false;
    std::string description;
    // Both lists live as long as the wizard; only the final mode's list is
    // stored in the filter.
    CFilterList hitCriteria{false};
    CFilterList visitorCriteria{false};

    // The list of a multiple mode (hit list for mode 1, visitor list for 2).
    CFilterList& CriteriaOf(int criteriaMode);
    const CFilterList& CriteriaOf(int criteriaMode) const;
};

// Where the focus goes with a refusal.
enum class FilterFocus { None, CriteriaList, Description, Edit, Combo, Name, Second };

struct FilterCheck {
    PromptRequest prompt;   // empty text: passed
    FilterFocus focus = FilterFocus::None;
    // The part of the focused text that was refused (byte offsets into it),
    // selected so the user can retype it; selectFrom -1: nothing to select.
    int selectFrom = -1;
    int selectLength = 0;
    bool Passed() const { return prompt.text.empty(); }
};

// The state of a wizard started for an existing filter (or a fresh one for
// null): kind, include/exclude, mode, description and the criteria in the
// list of its mode; the value page gets the mask and the options.
void LoadFilterWizard(const CFilter* filter, FilterTypeState& type, FilterValueState& value);
// Leaving the first page with Next or Finish: a multiple filter needs a
// checked criterion, and a checked description needs a text.
FilterCheck CheckFilterTypePage(const FilterTypeState& type);
// The filter a finished wizard stands for (enabled).
CFilter BuildFilterFromWizard(const FilterTypeState& type, const FilterValueState& value);

// Criteria wizards: a criterion of a group starts (and, for a visitor group,
// stays) at a kind of its group.
int CriteriaStartKind(int kind, int groupMode);
CFilter BuildCriterionFromWizard(int kind, const FilterValueState& value);
void LoadCriterionWizard(const CFilter& criterion, int& kind, FilterValueState& value);

// ---- the value page ----
enum class FilterValueLayout : int { Text = 0, PickOrType = 1, CheckBoxes = 2, NameValue = 3, CodeList = 4,
                                     EnginePhrase = 5 };

struct FilterKindInput {
    FilterValueLayout layout = FilterValueLayout::Text;
    std::string help;
    std::string example;   // empty: no example line
    bool caseSensitive = false;
    bool includeQuery = false;
    bool includeVersion = false;
    bool searchType = false;
};
FilterKindInput GetFilterKindInput(int kind);

inline constexpr int kFilterValueBoxes = 10;

// The lists the page fills for a kind: combo items (layouts 1 and 5), box
// labels (2) and code rows (4: name, code; sorted by name).
struct FilterValueLists {
    std::vector<std::string> comboItems;
    std::vector<std::string> labels;
    std::vector<std::pair<std::string, std::string>> codeRows;
};
FilterValueLists BuildFilterValueLists(int kind, const COptions* options);

// The English day names Sunday to Saturday, whatever the locale.
const std::vector<std::string>& FilterDayNames();
// The states and the District of Columbia: code and English name.
std::vector<std::pair<std::string, std::string>> FilterStateRows();

// What the value controls hold.
struct FilterValueControls {
    std::string edit;     // layout 0
    std::string combo;    // layouts 1 and 5 (the engine)
    std::array<bool, kFilterValueBoxes> boxes{};
    std::string name;     // layout 3
    std::string second;   // layouts 3 and 5
    std::vector<bool> codeChecks;   // one per code row
};

// The controls for a value; every box and row starts clear, so marks of an
// earlier kind never carry over.
FilterValueControls FilterValueToControls(int kind, const std::string& value, const FilterValueLists& lists);

// The typed value of a kind whose field has a known form, checked word by
// word against what the field can hold in a log: status codes (100-599),
// hours (00-23) and ports (0-65535) are digits with the wildcards * and ?;
// a time taken is a number or an interval; host, virtual domain and server
// masks hold no '/', and one that looks like an IPv4 address must be able
// to match one. Other kinds pass. The refusal names the first word that
// can match nothing, with the focus on the edit box and the word selected.
FilterCheck CheckFilterValueText(int kind, const std::string& text);

// The value the value page offers for `kind` when it holds one that was
// typed (or loaded) for `typedFor`, as after Back and another kind: the
// same kind keeps it; another kind keeps it only when both take a typed
// mask (the text box or the pick-or-type box) and the fields of both can
// hold it; else the page starts empty. A value never reaches a kind whose
// field it cannot fill, nor one whose field never took it ("999" as an hour,
// "80 70000" as a host).
std::string CarryFilterValue(int typedFor, int kind, const std::string& value);

struct FilterValueRead {
    std::string value;
    FilterCheck check;
};
// The value the controls give. checking: the page is left with Next or
// Finish (not Back); only then are the separator, emptiness and form checks
// made.
FilterValueRead FilterValueFromControls(int kind, const FilterValueControls& controls,
                                        const FilterValueLists& lists, bool checking);
