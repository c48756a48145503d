/*
 * Holds the logic behind a filter editing wizard, apart from the drawing of its controls. A stored
 * filter is unpacked into page states, its mask is spread over the controls that suit its kind,
 * and the controls are read back into a mask that is checked and built into a new filter.
 * GetFilterKindInput ties this together: the layout it gives a kind decides how the mask is split,
 * joined and checked. Refusals travel as a FilterCheck that carries the message, the control to
 * focus and, for typed words, the text to select. CFilterList keeps its rows sorted by their
 * displayed text through these edits.
 */
#include "ui/logic/FilterEditor.h"

#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"
#include "settings/Options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <set>

namespace {

const char* const kMessageTitle = "Filter";

// Orders two strings with A to Z folded to lower case and other bytes left as they are, so the
// result doesn't depend on the locale. It is a strict ordering, which std::upper_bound and
// std::stable_sort need. "abc" and "ABC" compare as equal, since neither is less than the other.
bool LessNoCase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        // The bytes are compared as unsigned so that those of a multi-byte UTF-8 character sort
        // after ASCII; with a signed char they would be negative and come first.
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    // With one text a prefix of the other, the shorter comes first: "Win" before "Windows".
    return a.size() < b.size();
}

// Builds a failed check out of a warning message and the control that should get the focus. It
// sets no selection; RefuseWord adds that for typed text.
FilterCheck Refusal(const std::string& text, FilterFocus focus)
{
    FilterCheck check;
    check.prompt.title = kMessageTitle;
    check.prompt.text = text;
    check.prompt.icon = PromptIcon::Warning;
    check.focus = focus;
    return check;
}

// Appends the item unless it is empty or already present, keeping the order of first appearance.
// The search is linear and case-sensitive.
void AddOnce(std::vector<std::string>& items, const std::string& item)
{
    if (!item.empty() && std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(item);
}

// Sorts by byte value, so upper case comes before lower case, and drops duplicates. The sort has
// to come first because std::unique removes only equal neighbours.
void SortUnique(std::vector<std::string>& items)
{
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
}

// Sorts display rows by their first member, the name, ignoring ASCII case. The sort is stable, so
// names that differ only in case keep their incoming order.
void SortRowsByName(std::vector<std::pair<std::string, std::string>>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return LessNoCase(a.first, b.first); });
}

// ---- the form of typed values ----

struct PlacedWord {
    std::size_t at;
    // A view into the text given to PlacedWords, not a copy, so that text must outlive the word.
    std::string_view text;
};

// The words of a mask list (split at blanks, as the list match does), with
// their byte offsets.
std::vector<PlacedWord> PlacedWords(std::string_view text)
{
    std::vector<PlacedWord> words;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        // The character at pos is not a blank here, so the word has at least one character.
        // Callers rely on getting no empty words.
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back({pos, text.substr(pos, end - pos)});
        pos = end;
    }
    return words;
}

// Splits at blanks; empty words are dropped.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    for (const PlacedWord& word : PlacedWords(text))
        words.emplace_back(word.text);
    return words;
}

// A word as a message shows it: in quotes, an overlong one cut (never
// inside a UTF-8 sequence).
std::string Quoted(std::string_view word)
{
    // Counted in bytes, not characters: a word of 40 bytes is shown whole, one of 41 is cut and
    // gets the dots.
    constexpr std::size_t kShown = 40;
    if (word.size() <= kShown)
        return "\"" + std::string(word) + "\"";
    return "\"" + std::string(CutUtf8(word, kShown)) + "...\"";
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True for an empty word as well, but the words PlacedWords yields are never empty.
bool IsDigitsAndWildcards(std::string_view word)
{
    return std::all_of(word.begin(), word.end(), [](char c) { return IsDigit(c) || c == '*' || c == '?'; });
}

// A numeric field as the evaluation sees it: the decimal text of a number
// from low to high, padded to width digits (0: not padded).
struct NumberField {
    // Both bounds are inclusive; the scan in MatchesSomeNumber runs from low up to and including
    // high.
    int low;
    int high;
    int width;
};

// True when the word (digits and wildcards) matches the text of at least one
// number of the field.
bool MatchesSomeNumber(std::string_view word, const NumberField& field)
{
    // Runs of '*' match what one does; what is left bounds the text length.
    std::string mask;
    // Counts the characters that each need one character of the number's text, which are digits
    // and '?'. For "4**" the mask becomes "4*" and fixed is 1.
    std::size_t fixed = 0;
    for (char c : word) {
        if (c == '*' && !mask.empty() && mask.back() == '*')
            continue;
        mask += c;
        if (c != '*')
            ++fixed;
    }
    // The text of the highest number is the longest one the field can write: "599" gives 3, "23"
    // gives 2 and "65535" gives 5.
    char longest[16];
    const std::size_t longestLength =
        static_cast<std::size_t>(std::snprintf(longest, sizeof longest, "%0*d", field.width, field.high));
    // Besides saving the scan, this bounds the digits that reach std::stoi below. A pasted run of
    // twenty digits would make it throw; here at most five get through. The word must also not be
    // empty, because std::stoi throws on that too.
    if (fixed > longestLength)
        return false;
    if (std::all_of(word.begin(), word.end(), IsDigit)) {
        // A plain number: it has to be written as the field writes it (no
        // extra leading zero) and lie in the range.
        const int value = std::stoi(std::string(word));
        // Writing the number back and comparing catches a wrong number of digits. For hours "9"
        // becomes "09" and is refused; for ports "0080" becomes "80" and is refused.
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%0*d", field.width, value);
        return value >= field.low && value <= field.high &&
               std::string_view(text, static_cast<std::size_t>(length)) == word;
    }
    // With wildcards, the numbers of the field are tried in turn until one matches. "2?" for hours
    // stops at 20; a port mask that matches nothing costs 65536 tries.
    for (int value = field.low; value <= field.high; ++value) {
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%0*d", field.width, value);
        if (WildcardMatch(mask, std::string_view(text, static_cast<std::size_t>(length)), false))
            return true;
    }
    return false;
}

// A number of a time-taken criterion: decimal digits that fit 64 bits.
bool ReadTimeNumber(std::string_view text, std::size_t& pos, int64_t& number)
{
    // Kept to tell at the end whether a digit was read at all; with none, pos has not moved and
    // the result is false.
    const std::size_t start = pos;
    uint64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        ++pos;
    }
    number = static_cast<int64_t>(value);
    return pos > start;
}

void SkipBlanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

// Reversed is kept apart from Malformed so that an interval such as 5-3, which is well formed but
// can match nothing, gets a message of its own.
enum class TimeForm { Good, Malformed, Reversed };

// n, a-b, a- (a and more) or -b (up to b), blanks allowed around the '-'.
TimeForm ReadTimeCriterion(std::string_view text)
{
    std::size_t pos = 0;
    int64_t low = 0;
    int64_t high = 0;
    // A leading '-' means "up to", so a number must follow: "-1000" and "- 1000" are good, a lone
    // "-" is malformed.
    if (!text.empty() && text[0] == '-') {
        ++pos;
        SkipBlanks(text, pos);
        if (!ReadTimeNumber(text, pos, high))
            return TimeForm::Malformed;
        return pos == text.size() ? TimeForm::Good : TimeForm::Malformed;
    }
    // An empty text also ends here as malformed, since at least one digit is required.
    if (!ReadTimeNumber(text, pos, low))
        return TimeForm::Malformed;
    SkipBlanks(text, pos);
    if (pos == text.size())
        return TimeForm::Good;
    // Two numbers with just a blank between them, as in "5 6", stop here: a time taken is one
    // criterion, not a list of words.
    if (text[pos] != '-')
        return TimeForm::Malformed;
    ++pos;
    SkipBlanks(text, pos);
    // Nothing after the '-' is the open interval "500-", which has no upper bound to compare with.
    if (pos == text.size())
        return TimeForm::Good;
    if (!ReadTimeNumber(text, pos, high) || pos != text.size())
        return TimeForm::Malformed;
    // Equal bounds are accepted, so 500-500 is good.
    return low <= high ? TimeForm::Good : TimeForm::Reversed;
}

enum class HostForm { Good, Slash, BadAddress };

// Host names and IP addresses never hold '/' (an address range written as
// 10.0.0.0/8 matches nothing). A word of digits, dots and wildcards is an
// IPv4 mask: at most four parts, and four without '*'; a part without '*'
// has one to three characters, and a part of digits alone is at most 255.
HostForm ReadHostWord(std::string_view word)
{
    if (word.find('/') != std::string_view::npos)
        return HostForm::Slash;
    // All three conditions are needed to treat a word as an address. "404" has no dot and "*.*"
    // has no digit, so both pass as names, as does "web1.example.com" because of its letters.
    const bool addressLike =
        word.find('.') != std::string_view::npos &&
        std::any_of(word.begin(), word.end(), IsDigit) &&
        std::all_of(word.begin(), word.end(), [](char c) { return IsDigit(c) || c == '.' || c == '*' || c == '?'; });
    if (!addressLike)
        return HostForm::Good;
    // A '*' can stand for several parts, so with one in the word fewer than four parts are enough:
    // "192.168.*" is good, while "192.168.1" is not.
    const bool star = word.find('*') != std::string_view::npos;
    std::size_t parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = word.find('.', pos);
        if (end == std::string_view::npos)
            end = word.size();
        const std::string_view part = word.substr(pos, end - pos);
        ++parts;
        if (part.find('*') == std::string_view::npos) {
            // A leading, trailing or doubled dot gives an empty part, so "1.2.3." is refused. This
            // test must come before the conversion below, which relies on a part of one to three
            // characters.
            if (part.empty() || part.size() > 3)
                return HostForm::BadAddress;
            if (std::all_of(part.begin(), part.end(), IsDigit) && std::stoi(std::string(part)) > 255)
                return HostForm::BadAddress;
        }
        if (end == word.size())
            break;
        pos = end + 1;
    }
    // Five parts are too many even with a '*', as in "10.1.1.1.*".
    if (parts > 4 || (!star && parts != 4))
        return HostForm::BadAddress;
    return HostForm::Good;
}

// A refusal that also selects the offending word in the edit box. The position and length are
// bytes of the text that was checked, so callers must pass that text exactly as the box holds it.
FilterCheck RefuseWord(const std::string& text, std::size_t at, std::size_t length)
{
    FilterCheck check = Refusal(text, FilterFocus::Edit);
    check.selectFrom = static_cast<int>(at);
    check.selectLength = static_cast<int>(length);
    return check;
}

} // namespace

// Checks the form of a typed mask for the kinds whose values have a known shape, and stops at the
// first bad word. Other kinds pass whatever the text is. An empty list of words passes too, except
// for time taken, where a number is required; FilterValueFromControls reports an empty value
// itself before it calls this.
FilterCheck CheckFilterValueText(int kind, const std::string& text)
{
    switch (kind) {
    case FilterKindStatusCode:
    case FilterKindHourOfDay:
    case FilterKindPort: {
        // The log keeps status codes from 100 to 599 (others count as
        // unknown); hours are always written with two digits.
        const NumberField field = kind == FilterKindStatusCode ? NumberField{100, 599, 0}
                                  : kind == FilterKindHourOfDay ? NumberField{0, 23, 2}
                                                                : NumberField{0, 65535, 0};
        const char* const rule =
            kind == FilterKindStatusCode
                ? " matches no status code. Status codes are numbers from 100 to 599, such as 404; the wildcards "
                  "* and ? may stand for digits, such as 4* for every 400 code. Separate codes with spaces."
            : kind == FilterKindHourOfDay
                ? " matches no hour of day. Hours are two digits from 00 to 23, such as 09; the wildcards * and ? "
                  "may stand for digits, such as 2? for 20 to 23. Separate hours with spaces."
                : " matches no port. Ports are numbers from 0 to 65535, such as 443; the wildcards * and ? may "
                  "stand for digits, such as 80*. Separate ports with spaces.";
        // Words that have passed are remembered so that a repeated one doesn't cost another scan
        // of the field's numbers. The views point into text, which outlives the set.
        std::set<std::string_view> passed;
        for (const PlacedWord& word : PlacedWords(text)) {
            if (passed.count(word.text) != 0)
                continue;
            if (!IsDigitsAndWildcards(word.text) || !MatchesSomeNumber(word.text, field))
                return RefuseWord(Quoted(word.text) + rule, word.at, word.text.size());
            passed.insert(word.text);
        }
        return FilterCheck();
    }
    case FilterKindTimeTaken: {
        // The blanks are trimmed by hand because the selection needs the offset of what is left.
        // For "  5-3 " from is 2 and the criterion is 3 bytes long, so exactly "5-3" gets
        // selected.
        std::size_t from = 0;
        std::size_t to = text.size();
        while (from < to && text[from] == ' ')
            ++from;
        while (to > from && text[to - 1] == ' ')
            --to;
        const std::string_view criterion = std::string_view(text).substr(from, to - from);
        switch (ReadTimeCriterion(criterion)) {
        case TimeForm::Good: return FilterCheck();
        case TimeForm::Malformed:
            return RefuseWord(Quoted(criterion) +
                                  " is not a time taken. Enter a number of milliseconds, such as 500, or an "
                                  "interval: 1-2000, 500- (500 and more) or -1000 (up to 1000).",
                              from, criterion.size());
        case TimeForm::Reversed:
            return RefuseWord(Quoted(criterion) +
                                  " matches no time taken: the first number of the interval is greater than the "
                                  "second.",
                              from, criterion.size());
        }
        return FilterCheck();
    }
    case FilterKindHost:
    case FilterKindVirtualDomain:
    case FilterKindServer: {
        const char* const noun = kind == FilterKindHost ? "host" : kind == FilterKindServer ? "server"
                                                                                             : "virtual domain";
        for (const PlacedWord& word : PlacedWords(text)) {
            switch (ReadHostWord(word.text)) {
            // Leaves the switch, not the loop: the next word is checked.
            case HostForm::Good: break;
            case HostForm::Slash:
                return RefuseWord(Quoted(word.text) + " matches no " + noun +
                                      ": names and IP addresses hold no \"/\". Enter a name alone, such as "
                                      "www.example.com, and a range of addresses with wildcards, such as "
                                      "192.168.1.*",
                                  word.at, word.text.size());
            case HostForm::BadAddress:
                return RefuseWord(Quoted(word.text) +
                                      " matches no IP address. An address is four numbers from 0 to 255 "
                                      "separated by dots, such as 192.168.1.10; the wildcards * and ? may stand "
                                      "for parts of it, such as 192.168.*",
                                  word.at, word.text.size());
            }
        }
        return FilterCheck();
    }
    default: return FilterCheck();
    }
}

// ---- kind buttons ----

const std::vector<FilterKindButton>& FilterKindButtons()
{
    static const std::vector<FilterKindButton> buttons = {
        {0, "Host", false},
        {1, "File", false},
        {2, "Referrer", false},
        {3, "Status code", false},
        {4, "OS", false},
        {5, "Browser", false},
        {6, "Day of week", false},
        {7, "Hour of day", false},
        {12, "Virtual domain", false},
        {13, "Method", false},
        {14, "Authenticated user", false},
        {15, "Spider", false},
        {16, "Query", false},
        {17, "Country", false},
        {19, "State", false},
        {20, "City", false},
        {21, "Organization", false},
        {22, "User agent", false},
        {25, "Device type", false},
        {26, "Port", false},
        {27, "Time taken", false},
        {28, "Server", false},
        {8, "Visitors accessed the specified file", true},
        {9, "Visitors came from the specified referring URL", true},
        {10, "Visitors with the specified entry page", true},
        {11, "Visitors with the specified exit page", true},
        {18, "Visitors by the specified search engine/phrase", true},
    };
    return buttons;
}

// The arrangement in three columns of the kinds whose flag is false in FilterKindButtons. Each of
// them appears here exactly once, so a new hit kind has to be added to both tables.
const std::array<std::vector<int>, 3>& FilterKindHitColumns()
{
    static const std::array<std::vector<int>, 3> columns = {{
        {1, 16, 0, 2, 3, 13, 26, 28},
        {4, 5, 25, 15, 22, 6, 7},
        {17, 19, 20, 21, 14, 12, 27},
    }};
    return columns;
}

// Returns the table entry of a kind, or null when it has no button, as with 23 and 24. The pointer
// stays valid because the table is a constant static that doesn't change after it is built.
const FilterKindButton* FindFilterKindButton(int kind)
{
    for (const FilterKindButton& button : FilterKindButtons())
        if (button.kind == kind)
            return &button;
    return nullptr;
}

// ---- CFilterList ----

std::string CFilterList::TextOf(const CFilter& filter) const
{
    return filter.GetDescription(m_prefixed);
}

// Replaces the content and inserts the filters one at a time, so the input may come in any order.
// Filters with equal texts keep their order.
void CFilterList::Load(const std::vector<CFilter>& filters)
{
    m_filters.clear();
    for (const CFilter& filter : filters)
        Insert(filter);
}

// Gives an empty string for a row outside the list, so a "no selection" index of -1 needs no test
// by the caller.
std::string CFilterList::RowText(int row) const
{
    if (row < 0 || row >= Count())
        return std::string();
    return TextOf(m_filters[static_cast<std::size_t>(row)]);
}

// Puts the filter at its sorted place and returns that row. It relies on the rows being in
// LessNoCase order already, so a change that could alter a row's text should go through Replace.
int CFilterList::Insert(const CFilter& filter)
{
    const std::string text = TextOf(filter);
    // upper_bound finds the place after the rows with an equal text, so a duplicate is kept and
    // lands below the existing ones.
    const auto at = std::upper_bound(m_filters.begin(), m_filters.end(), text,
                                     [this](const std::string& t, const CFilter& f) { return LessNoCase(t, TextOf(f)); });
    const auto inserted = m_filters.insert(at, filter);
    return static_cast<int>(inserted - m_filters.begin());
}

bool CFilterList::Remove(int row)
{
    if (row < 0 || row >= Count())
        return false;
    m_filters.erase(m_filters.begin() + row);
    return true;
}

// Removes the row and inserts the new filter, whose text may sort elsewhere: callers must go on
// with the returned row, not the old one. It returns -1 and changes nothing when the row is out of
// range. The filter must not be a reference into this list, as the removal happens before it is
// copied.
int CFilterList::Replace(int row, const CFilter& filter)
{
    if (row < 0 || row >= Count())
        return -1;
    // The check mark belongs to the row, not to the edited filter. The wizard builders set Enabled
    // to true, so without this an unchecked filter would come back checked after an edit.
    const bool checked = IsChecked(row);
    Remove(row);
    CFilter copy(filter);
    copy.Enabled = checked;
    return Insert(copy);
}

// The check mark is the filter's own Enabled flag, so there is no second state to keep in step. A
// row out of range counts as unchecked.
bool CFilterList::IsChecked(int row) const
{
    return row >= 0 && row < Count() && m_filters[static_cast<std::size_t>(row)].Enabled;
}

void CFilterList::SetChecked(int row, bool checked)
{
    if (row >= 0 && row < Count())
        m_filters[static_cast<std::size_t>(row)].Enabled = checked;
}

void CFilterList::CheckAll()
{
    for (CFilter& filter : m_filters)
        filter.Enabled = true;
}

void CFilterList::UncheckAll()
{
    for (CFilter& filter : m_filters)
        filter.Enabled = false;
}

void CFilterList::InvertAll()
{
    for (CFilter& filter : m_filters)
        filter.Enabled = !filter.Enabled;
}

// False for an empty list, which lets CheckFilterTypePage refuse an empty group and a fully
// unchecked one with a single test.
bool CFilterList::AnyChecked() const
{
    return std::any_of(m_filters.begin(), m_filters.end(), [](const CFilter& f) { return f.Enabled; });
}

PromptRequest MakeDeleteFilterPrompt()
{
    PromptRequest request;
    request.title = "Filters";
    request.text = "Delete the filter?";
    request.icon = PromptIcon::Question;
    request.buttons = PromptButtons::YesNo;
    // No is the default, so confirming the prompt without choosing deletes nothing.
    request.defaultButton = PromptAnswer::No;
    return request;
}

// Takes over the title, icon and buttons of the filter prompt, so a change there shows up here as
// well.
PromptRequest MakeDeleteCriteriaPrompt()
{
    PromptRequest request = MakeDeleteFilterPrompt();
    request.text = "Delete the criteria?";
    return request;
}

// ---- the wizard ----

CFilterList& FilterTypeState::CriteriaOf(int criteriaMode)
{
    return criteriaMode == kFilterMultipleVisitors ? visitorCriteria : hitCriteria;
}

const CFilterList& FilterTypeState::CriteriaOf(int criteriaMode) const
{
    return criteriaMode == kFilterMultipleVisitors ? visitorCriteria : hitCriteria;
}

// Fills both page states from a filter, or leaves them at their defaults when filter is null, as
// for a new one. Both are reset first, so nothing of an earlier filter can remain.
void LoadFilterWizard(const CFilter* filter, FilterTypeState& type, FilterValueState& value)
{
    type = FilterTypeState();
    value = FilterValueState();
    if (filter == nullptr)
        return;
    type.kind = filter->Filter;
    type.filterType = filter->FilterType;
    // A mode this editor does not know (a hand-edited profile) is shown and
    // stored as a single filter, so the criteria list and the value agree.
    type.mode = filter->FilterCriteria >= kFilterSingle && filter->FilterCriteria <= kFilterMultipleVisitors
                    ? filter->FilterCriteria
                    : kFilterSingle;
    type.describe = !filter->FilterName.empty();
    type.description = filter->FilterName;
    // Only the list that belongs to the mode is filled; the other stays empty.
    if (type.mode != kFilterSingle)
        type.CriteriaOf(type.mode).Load(filter->Criteria);
    // Filled for a group filter as well, although BuildFilterFromWizard reads these fields for a
    // single filter alone.
    value.kind = filter->Filter;
    value.filterType = filter->FilterType;
    value.value = filter->Mask;
    value.caseSensitive = filter->CaseSensitive;
    value.includeQuery = filter->IncludeQuery;
    value.includeVersion = filter->IncludeVersion;
    value.searchResultType = filter->SearchResultType;
}

// Checks the first page. A group needs at least one checked criterion and, if a description was
// asked for, one that isn't just white space. A single filter passes here, since its value is
// checked on the value page.
FilterCheck CheckFilterTypePage(const FilterTypeState& type)
{
    if (type.mode == kFilterMultipleHits || type.mode == kFilterMultipleVisitors) {
        if (!type.CriteriaOf(type.mode).AnyChecked())
            return Refusal("Please specify at least one filter criterion", FilterFocus::CriteriaList);
        if (type.describe && TrimCopy(type.description).empty())
            return Refusal("Please enter filter description", FilterFocus::Description);
    }
    return FilterCheck();
}

// The reverse of LoadFilterWizard. The mode decides which half of the state is used: a group takes
// the criteria and the description, a single filter takes the mask and its options, and the fields
// of the other half keep their defaults. It checks nothing itself, so both pages should have
// passed before.
CFilter BuildFilterFromWizard(const FilterTypeState& type, const FilterValueState& value)
{
    CFilter filter;
    // The kind comes from the type page; the copy in the value state is not consulted.
    filter.Filter = type.kind;
    filter.FilterType = type.filterType;
    filter.FilterCriteria = type.mode;
    filter.Enabled = true;
    if (type.mode == kFilterMultipleHits || type.mode == kFilterMultipleVisitors) {
        filter.Criteria = type.CriteriaOf(type.mode).Filters();
        if (type.describe)
            filter.FilterName = TrimCopy(type.description);
    } else {
        filter.Mask = TrimCopy(value.value);
        filter.CaseSensitive = value.caseSensitive;
        filter.IncludeQuery = value.includeQuery;
        filter.IncludeVersion = value.includeVersion;
        filter.SearchResultType = value.searchResultType;
    }
    return filter;
}

// Picks the kind a new criterion starts with. In a group of visitor criteria a kind numbered below
// the first visitor kind is moved up to that one; otherwise the kind is returned as it is.
int CriteriaStartKind(int kind, int groupMode)
{
    if (groupMode == kFilterMultipleVisitors && kind < FilterKindVisitorFile)
        return FilterKindVisitorFile;
    return kind;
}

// Builds one member of a group. A criterion is an including single filter whatever
// value.filterType says, because including or excluding is settled by the group that holds it.
CFilter BuildCriterionFromWizard(int kind, const FilterValueState& value)
{
    CFilter criterion;
    criterion.Filter = kind;
    criterion.FilterType = kFilterInclude;
    criterion.FilterCriteria = kFilterSingle;
    criterion.Mask = TrimCopy(value.value);
    criterion.Enabled = true;
    criterion.CaseSensitive = value.caseSensitive;
    criterion.IncludeQuery = value.includeQuery;
    criterion.IncludeVersion = value.includeVersion;
    criterion.SearchResultType = value.searchResultType;
    return criterion;
}

// The reverse of BuildCriterionFromWizard. The filter type is set to include rather than read from
// the criterion, which matches what the builder writes.
void LoadCriterionWizard(const CFilter& criterion, int& kind, FilterValueState& value)
{
    kind = criterion.Filter;
    value = FilterValueState();
    value.kind = criterion.Filter;
    value.filterType = kFilterInclude;
    value.value = criterion.Mask;
    value.caseSensitive = criterion.CaseSensitive;
    value.includeQuery = criterion.IncludeQuery;
    value.includeVersion = criterion.IncludeVersion;
    value.searchResultType = criterion.SearchResultType;
}

// ---- the value page ----

FilterKindInput GetFilterKindInput(int kind)
{
    using L = FilterValueLayout;
    FilterKindInput s;
    // Sets just the three parts common to the kinds. The option flags keep their defaults unless a
    // case turns them on after this call.
    auto set = [&](L layout, const char* help, const char* example) {
        s.layout = layout;
        s.help = help;
        s.example = example;
    };
    switch (kind) {
    case 0:
        set(L::Text, "Filter log information by visitor host (domain name or IP address). You can use wildcards and "
                     "separate multiple host names with spaces:",
            "*.example.com");
        break;
    case 1:
        set(L::Text, "Filter log information by accessed file. You can use wildcards and separate multiple file names "
                     "with spaces:",
            "/order.htm  /main/*.htm  /info/*");
        s.caseSensitive = s.includeQuery = true;
        break;
    case 2:
        set(L::Text, "Filter log information by referring URL. You can use wildcards and separate multiple URLs with "
                     "spaces:",
            "*example.com*  *example.net*  *example.org*");
        s.caseSensitive = true;
        break;
    case 3:
        set(L::Text, "Filter log information by status code. You can use wildcards and separate multiple codes with "
                     "spaces:",
            "4*  5*");
        break;
    case 4: set(L::PickOrType, "Filter log information by OS. You can use wildcards:", "Windows *"); break;
    case 5:
        set(L::PickOrType, "Filter log information by browser. You can use wildcards:", "Internet Explorer");
        s.includeVersion = true;
        break;
    case 6: set(L::CheckBoxes, "Filter activity by day of week:", ""); break;
    case 7:
        set(L::Text, "Filter activity by hour of day. You can use wildcards and separate multiple hours (24-hour "
                     "format, always 2 digits) with spaces:",
            "00 01 18 19 2?");
        break;
    case 8:
        set(L::Text, "Filter visitors by accessed file. You can use wildcards and separate multiple file names with "
                     "spaces:",
            "/order.htm  /main/*.htm  /info/*");
        s.caseSensitive = s.includeQuery = true;
        break;
    case 9:
        set(L::Text, "Filter visitors by referring URL. You can use wildcards and separate multiple URLs with spaces:",
            "*example.com*  *example.net*  *example.org*");
        s.caseSensitive = true;
        break;
    case 10:
        set(L::Text, "Filter visitors by entry page. You can use wildcards and separate multiple file names with "
                     "spaces:",
            "/info/*.htm  /main/info.htm");
        s.caseSensitive = s.includeQuery = true;
        break;
    case 11:
        set(L::Text, "Filter visitors by exit page. You can use wildcards and separate multiple file names with "
                     "spaces:",
            "/info/*.htm  /main/info.htm");
        s.caseSensitive = s.includeQuery = true;
        break;
    case 12:
        set(L::Text, "Filter log information by virtual domain name. You can use wildcards and separate multiple "
                     "names with spaces:",
            "www.example.com");
        break;
    case 13: set(L::CheckBoxes, "Filter activity by method:", ""); break;
    case 14:
        set(L::Text, "Filter log information by authenticated user name. You can use wildcards and separate multiple "
                     "names with spaces:",
            "john mary \"Mary Smith\"");
        s.caseSensitive = true;
        break;
    case 15: set(L::PickOrType, "Filter log information by spider. You can use wildcards:", "Googlebot"); break;
    case 16:
        set(L::NameValue, "Filter log information by query parameter. You can use wildcards in both parameter name "
                          "and value.",
            "");
        s.caseSensitive = true;
        break;
    case 17: set(L::CodeList, "Filter activity by visitor country:", ""); break;
    case 18:
        set(L::EnginePhrase, "Filter visitors by search engine and phrase. You can use wildcards in both search "
                             "engine name and phrase:",
            "");
        s.searchType = true;
        break;
    case 19: set(L::CodeList, "Filter activity by visitor state:", ""); break;
    case 20:
        set(L::Text, "Filter activity by visitor city. You can use wildcards and separate multiple names with spaces:",
            "London Paris \"New York\"");
        break;
    case 21:
        set(L::Text, "Filter activity by visitor organization. You can use wildcards and separate multiple names "
                     "with spaces:",
            "Acme \"Example Networks\" \"Sample University\"");
        break;
    case 22: set(L::Text, "Filter log information by user agent. You can use wildcards:", "Mozilla*"); break;
    // Search engine name and search phrase have no button; a filter of such
    // a kind edits its mask in a plain box.
    case 23: set(L::Text, "Filter visitors by search engine name. You can use wildcards:", ""); break;
    case 24: set(L::Text, "Filter visitors by search phrase. You can use wildcards:", ""); break;
    case 25: set(L::CheckBoxes, "Filter log information by device type:", ""); break;
    case 26:
        set(L::Text, "Filter log information by port. You can use wildcards and separate multiple values with spaces:",
            "80 443");
        break;
    case 27:
        set(L::Text, "Filter log information by time taken to process request, in milliseconds. You can use specify "
                     "a single value or an interval:",
            "1-2000");
        break;
    case 28:
        set(L::Text, "Filter log information by server name/IP. You can use wildcards and separate multiple names "
                     "with spaces:",
            "Server1");
        break;
    // A kind unknown here still gets a plain text box, so its mask can be seen and edited without
    // loss.
    default: set(L::Text, "", ""); break;
    }
    return s;
}

// The position of a name is the index of its check box, and the name itself is the word stored in
// the mask. Both matter to existing filters, so the names must stay as they are and contain no
// blank.
const std::vector<std::string>& FilterDayNames()
{
    // Fixed English names: the stored value must not depend on the locale.
    static const std::vector<std::string> names = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
    return names;
}

// Returns (name, code) pairs, the reverse of the table's order, because SortRowsByName and the
// code list expect the name first.
std::vector<std::pair<std::string, std::string>> FilterStateRows()
{
    static const char* const kTable[][2] = {
        {"AL", "Alabama"}, {"AK", "Alaska"}, {"AS", "American Samoa"}, {"AZ", "Arizona"}, {"AR", "Arkansas"},
        {"AA", "Armed Forces Americas"}, {"AE", "Armed Forces Europe"}, {"AP", "Armed Forces Pacific"},
        {"CA", "California"}, {"CO", "Colorado"}, {"CT", "Connecticut"}, {"DE", "Delaware"},
        {"DC", "District of Columbia"}, {"FM", "Federated States of Micronesia"}, {"FL", "Florida"},
        {"GA", "Georgia"}, {"GU", "Guam"}, {"HI", "Hawaii"}, {"ID", "Idaho"}, {"IL", "Illinois"}, {"IN", "Indiana"},
        {"IA", "Iowa"}, {"KS", "Kansas"}, {"KY", "Kentucky"}, {"LA", "Louisiana"}, {"ME", "Maine"},
        {"MH", "Marshall Islands"}, {"MD", "Maryland"}, {"MA", "Massachusetts"}, {"MI", "Michigan"},
        {"MN", "Minnesota"}, {"MS", "Mississippi"}, {"MO", "Missouri"}, {"MT", "Montana"}, {"NE", "Nebraska"},
        {"NV", "Nevada"}, {"NH", "New Hampshire"}, {"NJ", "New Jersey"}, {"NM", "New Mexico"}, {"NY", "New York"},
        {"NC", "North Carolina"}, {"ND", "North Dakota"}, {"MP", "Northern Mariana Islands"}, {"OH", "Ohio"},
        {"OK", "Oklahoma"}, {"OR", "Oregon"}, {"PW", "Palau"}, {"PA", "Pennsylvania"}, {"PR", "Puerto Rico"},
        {"RI", "Rhode Island"}, {"SC", "South Carolina"}, {"SD", "South Dakota"}, {"TN", "Tennessee"},
        {"TX", "Texas"}, {"UT", "Utah"}, {"VT", "Vermont"}, {"VI", "Virgin Islands"}, {"VA", "Virginia"},
        {"WA", "Washington"}, {"WV", "West Virginia"}, {"WI", "Wisconsin"}, {"WY", "Wyoming"},
    };
    // Codes that get no row in the list. A stored mask that names one of them checks nothing, so
    // the code is absent when the controls are read back.
    static const std::vector<std::string> kLeftOut = {"AA", "AE", "AP", "AS", "FM", "GU",
                                                      "MH", "MP", "PR", "PW", "VI"};
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& row : kTable)
        if (std::find(kLeftOut.begin(), kLeftOut.end(), row[0]) == kLeftOut.end())
            rows.emplace_back(row[1], row[0]);
    return rows;
}

// Collects the choices for a kind: combo items, check box labels or code rows, depending on its
// layout. With null options the lists drawn from them stay empty, while days, methods, device
// types and states are still filled. The same lists should serve both for writing to the controls
// and for reading them, because checks are matched to labels and codes by index.
FilterValueLists BuildFilterValueLists(int kind, const COptions* options)
{
    FilterValueLists lists;
    switch (kind) {
    case FilterKindOS:
        if (options != nullptr)
            for (std::size_t i = 0; i < options->OperatingSystemRules.GetRuleCount(); ++i)
                AddOnce(lists.comboItems, options->OperatingSystemRules.GetRule(i)->GetValue());
        break;
    case FilterKindBrowser:
        if (options != nullptr) {
            for (std::size_t i = 0; i < options->BrowserRules.GetRuleCount(); ++i) {
                const std::string& result = options->BrowserRules.GetRule(i)->GetValue();
                const std::size_t sep = result.find("%VersionSep%");
                // Only the name in front of the version marker is offered: "Abc%VersionSep%1"
                // gives "Abc". A result without the marker, or with nothing before it, is left
                // out. Several rules may give the same name, which SortUnique reduces to one.
                if (sep != std::string::npos && sep > 0)
                    lists.comboItems.push_back(result.substr(0, sep));
            }
            SortUnique(lists.comboItems);
        }
        break;
    case FilterKindSpider:
        if (options != nullptr) {
            for (std::size_t i = 0; i < options->SpiderRules.GetRuleCount(); ++i)
                AddOnce(lists.comboItems, options->SpiderRules.GetRule(i)->GetValue());
            SortUnique(lists.comboItems);
        }
        break;
    case FilterKindSearchEngine:
        if (options != nullptr) {
            for (std::size_t i = 0; i < options->SearchEngines.GetCount(); ++i)
                AddOnce(lists.comboItems, options->SearchEngines.GetEngine(i)->name);
            SortUnique(lists.comboItems);
        }
        break;
    case FilterKindDayOfWeek: lists.labels = FilterDayNames(); break;
    case FilterKindMethod:
        // The labels are the words stored in the mask, and the mask is split at blanks, so a label
        // must not contain one.
        lists.labels = {"GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "OPTIONS", "CONNECT", "PATCH"};
        break;
    case FilterKindDeviceType: lists.labels = {"Desktop", "Tablet", "Mobile"}; break;
    case FilterKindCountry:
        if (options != nullptr)
            for (const auto& [code, name] : options->Domains.GetCountries())
                lists.codeRows.emplace_back(name, code);
        SortRowsByName(lists.codeRows);
        break;
    case FilterKindState:
        lists.codeRows = FilterStateRows();
        SortRowsByName(lists.codeRows);
        break;
    default: break;
    }
    return lists;
}

// Spreads a stored mask over the controls of the kind's layout; FilterValueFromControls is the
// reverse. Nothing is refused here: a word that fits no label or code is simply passed over.
FilterValueControls FilterValueToControls(int kind, const std::string& value, const FilterValueLists& lists)
{
    FilterValueControls controls;
    // One entry per row for whatever kind is given, so the code list below can set them by index.
    controls.codeChecks.assign(lists.codeRows.size(), false);
    switch (GetFilterKindInput(kind).layout) {
    case FilterValueLayout::Text: controls.edit = value; break;
    case FilterValueLayout::PickOrType: controls.combo = value; break;
    case FilterValueLayout::CheckBoxes:
        // A word must equal the label exactly, case included. The index is bounded by both the
        // labels and the fixed set of boxes, so surplus labels are ignored.
        for (const std::string& word : Words(value))
            for (std::size_t i = 0; i < lists.labels.size() && i < controls.boxes.size(); ++i)
                if (lists.labels[i] == word)
                    controls.boxes[i] = true;
        break;
    case FilterValueLayout::NameValue:
    case FilterValueLayout::EnginePhrase: {
        const char separator = kind == FilterKindQuery ? '=' : ';';
        // The first separator splits the mask: "a=b=c" gives the name "a" and the value "b=c".
        // Without one the whole mask goes to the name and the second box stays empty.
        const std::size_t at = value.find(separator);
        std::string& nameControl = kind == FilterKindQuery ? controls.name : controls.combo;
        if (at == std::string::npos) {
            nameControl = value;
        } else {
            // Trimming undoes the blank that is written after the ';', so "Engine; red shoes"
            // comes back as "Engine" and "red shoes".
            nameControl = TrimCopy(std::string_view(value).substr(0, at));
            controls.second = TrimCopy(std::string_view(value).substr(at + 1));
        }
        break;
    }
    case FilterValueLayout::CodeList: {
        // Whole codes only: "us" must not check a row because "aus" or
        // "rus" is listed.
        std::vector<std::string> codes = Words(LowerAsciiCopy(value));
        for (std::size_t i = 0; i < lists.codeRows.size(); ++i) {
            const std::string code = LowerAsciiCopy(lists.codeRows[i].second);
            controls.codeChecks[i] = std::find(codes.begin(), codes.end(), code) != codes.end();
        }
        break;
    }
    }
    return controls;
}

// Decides what becomes of a typed value when the user changes the kind. The value is kept only if
// both kinds take typed masks and it passes the checks of both; otherwise the new kind starts
// empty. "404" typed as a status code survives a change to port, but not to hour of day, where
// three digits are too long.
std::string CarryFilterValue(int typedFor, int kind, const std::string& value)
{
    if (typedFor == kind)
        return value;
    // In the other layouts the mask is made up from boxes, codes or two parts, so a text typed for
    // one kind would have no sensible meaning in the other.
    const auto typedMask = [](int k) {
        const FilterValueLayout layout = GetFilterKindInput(k).layout;
        return layout == FilterValueLayout::Text || layout == FilterValueLayout::PickOrType;
    };
    if (!typedMask(typedFor) || !typedMask(kind) || !CheckFilterValueText(typedFor, value).Passed() ||
        !CheckFilterValueText(kind, value).Passed())
        return std::string();
    return value;
}

// Joins the controls into a mask and, when checking is true, tests it. With checking false no
// refusal is made and the best value available is returned, which suits a change of page or kind.
// The value is not trimmed as a whole; the builders do that when they store it.
FilterValueRead FilterValueFromControls(int kind, const FilterValueControls& controls,
                                        const FilterValueLists& lists, bool checking)
{
    FilterValueRead read;
    const FilterValueLayout layout = GetFilterKindInput(kind).layout;
    // Remains None for check boxes and code lists, where a refusal for an empty value names no
    // control to focus.
    FilterFocus emptyFocus = FilterFocus::None;
    switch (layout) {
    case FilterValueLayout::Text:
        read.value = controls.edit;
        emptyFocus = FilterFocus::Edit;
        break;
    case FilterValueLayout::PickOrType:
        read.value = controls.combo;
        emptyFocus = FilterFocus::Combo;
        break;
    case FilterValueLayout::CheckBoxes:
        for (std::size_t i = 0; i < lists.labels.size() && i < controls.boxes.size(); ++i) {
            if (!controls.boxes[i])
                continue;
            if (!read.value.empty())
                read.value += ' ';
            read.value += lists.labels[i];
        }
        break;
    case FilterValueLayout::CodeList:
        // Bounded by both sizes, so controls that were filled from other lists can't lead to a
        // read past the end.
        for (std::size_t i = 0; i < lists.codeRows.size() && i < controls.codeChecks.size(); ++i) {
            if (!controls.codeChecks[i])
                continue;
            if (!read.value.empty())
                read.value += ' ';
            read.value += lists.codeRows[i].second;
        }
        // Codes are stored in upper case whatever the list holds; FilterValueToControls ignores
        // case when it looks for them again.
        MakeUpperAscii(read.value);
        break;
    case FilterValueLayout::NameValue:
    case FilterValueLayout::EnginePhrase: {
        const bool query = kind == FilterKindQuery;
        const char separator = query ? '=' : ';';
        emptyFocus = query ? FilterFocus::Name : FilterFocus::Combo;
        const std::string name = TrimCopy(query ? controls.name : controls.combo);
        // Set before the tests below, so when the parts can't be joined the value is the name
        // alone. An empty name leaves it empty even if the second box is filled, and the check at
        // the end then refuses it.
        read.value = name;
        if (!name.empty()) {
            const std::string second = TrimCopy(controls.second);
            // A separator inside either part would make the joined mask split in the wrong place
            // when it is loaded again, so it is refused in both.
            if (name.find(separator) != std::string::npos) {
                if (checking) {
                    read.check = Refusal(query ? "Please enter valid parameter name"
                                               : "Please enter valid search engine name (the ; character cannot be "
                                                 "used in the search engine name)",
                                         emptyFocus);
                    return read;
                }
            } else if (second.find(separator) != std::string::npos) {
                if (checking) {
                    read.check = Refusal(query ? "Please enter valid parameter value"
                                               : "Please enter valid search phrase (the ; character cannot be used "
                                                 "in the search phrase)",
                                         FilterFocus::Second);
                    return read;
                }
            } else {
                // Gives "name=value" for a query and "engine; phrase" for a search. The separator
                // is written even when the second part is empty, as in "name=".
                read.value = name + separator + (query ? "" : " ") + second;
            }
        }
        break;
    }
    }
    // Blanks alone count as empty. This comes before the form check, so an empty box gets the
    // general message instead of one about a bad word.
    if (checking && TrimCopy(read.value).empty())
        read.check = Refusal("Enter filter criteria", emptyFocus);
    else if (checking && layout == FilterValueLayout::Text)
        read.check = CheckFilterValueText(kind, read.value);
    return read;
}
