// The filter editor's rules without widgets: the value of every kind and
// layout through the controls and back, the refusals, the lists a kind
// shows, the sorted filter lists and the wizard state.

#include "settings/Options.h"
#include "ui/logic/FilterEditor.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Drives the logic behind the filter dialogs with plain values, so no window is needed. A stored
// value is spread over controls with the lists of its kind, then read back, with the checks on
// (finishing) or off (leaving by Back). The fixture fills small option tables with duplicates,
// aliases and odd rules, and the expected lists further down depend on exactly these rows. Later
// tests take the sorted filter list and the wizard's two page states, which are loaded from a
// filter and built into one again. Most tests are tables of cases, traced so that a failure names
// its row.
struct FilterEditorTest : ::testing::Test {
    COptions options{COptions::DeferPreparation{}};
    void SetUp() override
    {
        // Eight rows that leave six countries: "com" is no country, and "uk" and "gb" share one
        // name, of which "uk" is kept.
        options.Domains.LoadText("com=Commercial\nus=United States\nde=Germany\nau=Australia\n"
                                 "ru=Russia\nuk=United Kingdom\ngb=United Kingdom\nsa=Saudi Arabia\n");
        // Of these five rules the browser list takes two names. Firefox and Chrome stand before
        // the separator mark, Chrome twice; Lynx has no mark, and Odd has nothing in front of it.
        options.BrowserRules.AddRuleLine("Firefox/=Firefox%VersionSep%\\1");
        options.BrowserRules.AddRuleLine("Chrome/=Chrome%VersionSep%");
        options.BrowserRules.AddRuleLine("Edge/=Chrome%VersionSep%");
        options.BrowserRules.AddRuleLine("Lynx=Lynx");
        options.BrowserRules.AddRuleLine("Odd=%VersionSep%Odd");
        // Windows 10 comes twice with Linux between, which shows that the first occurrence decides
        // the place in the list.
        options.OperatingSystemRules.AddRuleLine("Windows NT 10=Windows 10");
        options.OperatingSystemRules.AddRuleLine("Linux=Linux");
        options.OperatingSystemRules.AddRuleLine("Win64=Windows 10");
        options.SpiderRules.AddRuleLine("bingbot=Bingbot");
        options.SpiderRules.AddRuleLine("Googlebot=Googlebot");
        options.SpiderRules.AddRuleLine("Googlebot-Image=Googlebot");
        // Loaded out of order on purpose, since the engine list is expected sorted by name.
        options.SearchEngines.LoadText("Yahoo=search.yahoo.;p\nGoogle=www.google.;q\nBing=bing.com;q\n");
    }
};

// Sends each value through the controls and back with the checks on, and expects the same text.
// That holds only for values already in stored form: "DE US" is in the order of the country names,
// Germany before United States, and "GET POST PATCH" in the order of the labels.
TEST_F(FilterEditorTest, ValueOfEveryKindSurvivesTheControls)
{
    struct Case {
        int kind;
        std::string value;
        FilterValueLayout layout;
    };
    using L = FilterValueLayout;
    // Kinds 0 to 28 each have a row. Kinds 16 and 18 have a second one with an empty second part,
    // which must keep its separator: "id=" and "Google; ".
    const std::vector<Case> cases = {
        {0, "*.example.com 10.0.0.*", L::Text},       {1, "/order.htm /main/*.htm", L::Text},
        {2, "*example.com*", L::Text},                {3, "4* 5*", L::Text},
        {4, "Windows *", L::PickOrType},              {5, "Firefox", L::PickOrType},
        {6, "Monday Friday", L::CheckBoxes},          {7, "00 01 2?", L::Text},
        {8, "/a.htm", L::Text},                       {9, "*ref*", L::Text},
        {10, "/entry/*", L::Text},                    {11, "/exit.htm", L::Text},
        {12, "www.example.com", L::Text},             {13, "GET POST PATCH", L::CheckBoxes},
        {14, "john \"Mary Smith\"", L::Text},          {15, "Googlebot", L::PickOrType},
        {16, "id=4*", L::NameValue},                  {16, "id=", L::NameValue},
        {17, "DE US", L::CodeList},                   {18, "Google; cheap flights", L::EnginePhrase},
        {18, "Google; ", L::EnginePhrase},            {19, "CA DC", L::CodeList},
        {20, "London \"New York\"", L::Text},          {21, "Acme \"Example Networks\"", L::Text},
        {22, "Mozilla*", L::Text},                    {23, "Goo*", L::Text},
        {24, "*flights*", L::Text},                   {25, "Desktop Mobile", L::CheckBoxes},
        {26, "80 443", L::Text},                      {27, "1-2000", L::Text},
        {28, "Server1", L::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " value '" + c.value + "'");
        EXPECT_EQ(GetFilterKindInput(c.kind).layout, c.layout);
        // The same lists must serve both directions, because the controls hold check marks by
        // position in them.
        const FilterValueLists lists = BuildFilterValueLists(c.kind, &options);
        const FilterValueControls controls = FilterValueToControls(c.kind, c.value, lists);
        const FilterValueRead read = FilterValueFromControls(c.kind, controls, lists, true);
        EXPECT_TRUE(read.check.Passed()) << read.check.prompt.text;
        EXPECT_EQ(read.value, c.value);
    }
}

// Loads values that are not in stored form and shows what reading them back makes of them. Whoever
// opens and saves such a filter unchanged gets the right-hand text, so words the controls cannot
// show are lost.
TEST_F(FilterEditorTest, ValuesAreReadInTheirStoredForm)
{
    struct Case {
        int kind;
        std::string loaded;
        std::string stored;
    };
    // Traced for "us de AU": the rows of Australia, Germany and United States are checked whatever
    // the case, then read from the top, which gives "AU DE US".
    const std::vector<Case> cases = {
        // Label order, whatever the order of the value; unknown words dropped.
        {6, "Friday Monday Someday", "Monday Friday"},
        {6, "friday", ""},   // labels match exactly
        {13, "  POST   GET ", "GET POST"},
        // Codes in list order (sorted by name), upper case, aliases absent.
        {17, "us de AU", "AU DE US"},
        {17, "gb uk", "UK"},
        // Whole codes only: a word that merely contains a code checks nothing.
        {17, "USA", ""},
        {19, "MAL NEW", ""},
        {19, "al ca", "AL CA"},
        // Split at the first separator, both parts trimmed.
        {16, "  a = b ", "a=b"},
        {18, " Google ;  big  phrase ", "Google; big  phrase"},
        // Without a separator the whole value is the name.
        {16, "name", "name="},
        {18, "Google", "Google; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " value '" + c.loaded + "'");
        const FilterValueLists lists = BuildFilterValueLists(c.kind, &options);
        // The checks are off because some rows end up with nothing checked, such as "friday", and
        // an empty value would be refused.
        const FilterValueRead read =
            FilterValueFromControls(c.kind, FilterValueToControls(c.kind, c.loaded, lists), lists, false);
        EXPECT_EQ(read.value, c.stored);
    }
}

// Sets the controls directly, since texts like a name with "=" in it cannot come from a loaded
// value, which is split at its first separator.
TEST_F(FilterEditorTest, RefusalsAndTheirFocus)
{
    struct Case {
        int kind;
        FilterValueControls controls;
        bool checking;
        std::string message;   // empty: accepted
        FilterFocus focus;
        std::string value;     // when accepted or not checked
    };
    auto text = [](const std::string& t) {
        FilterValueControls c;
        c.edit = t;
        return c;
    };
    // The first part goes to the combo box for a search engine and to the name field for a
    // parameter; the second part is shared by both layouts.
    auto pair = [](const std::string& name, const std::string& second, bool engine) {
        FilterValueControls c;
        (engine ? c.combo : c.name) = name;
        c.second = second;
        return c;
    };
    // With the checks off, a pair with a separator inside either part is cut down to its first
    // field: "a=b" with "c" reads "a=b", and "a" with "b=c" reads "a". The same texts are refused
    // when checked.
    const std::vector<Case> cases = {
        {1, text(""), true, "Enter filter criteria", FilterFocus::Edit, ""},
        {1, text("   "), true, "Enter filter criteria", FilterFocus::Edit, ""},
        {1, text(""), false, "", FilterFocus::None, ""},   // leaving by Back checks nothing
        {6, FilterValueControls{}, true, "Enter filter criteria", FilterFocus::None, ""},
        {17, FilterValueControls{}, true, "Enter filter criteria", FilterFocus::None, ""},
        {16, pair("", "x", false), true, "Enter filter criteria", FilterFocus::Name, ""},
        {16, pair("a=b", "c", false), true, "Please enter valid parameter name", FilterFocus::Name, ""},
        {16, pair("a", "b=c", false), true, "Please enter valid parameter value", FilterFocus::Second, ""},
        {16, pair("a=b", "c", false), false, "", FilterFocus::None, "a=b"},
        {16, pair("a", "b=c", false), false, "", FilterFocus::None, "a"},
        {18, pair("", "x", true), true, "Enter filter criteria", FilterFocus::Combo, ""},
        {18, pair("Goo;gle", "x", true), true,
         "Please enter valid search engine name (the ; character cannot be used in the search engine name)",
         FilterFocus::Combo, ""},
        {18, pair("Google", "x;y", true), true,
         "Please enter valid search phrase (the ; character cannot be used in the search phrase)",
         FilterFocus::Second, ""},
        {18, pair("Google", "x;y", true), false, "", FilterFocus::None, "Google"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " expecting '" + c.message + "'");
        const FilterValueLists lists = BuildFilterValueLists(c.kind, &options);
        FilterValueControls controls = c.controls;
        // The table is built before the lists are known, so the marks are sized here, one for each
        // code row and none set. Kind 17 gets six.
        controls.codeChecks.resize(lists.codeRows.size());
        const FilterValueRead read = FilterValueFromControls(c.kind, controls, lists, c.checking);
        EXPECT_EQ(read.check.prompt.text, c.message);
        // A refusal is judged by the control that gets the focus and an accepted value by its
        // text; the table's value column is not looked at for a refusal.
        if (c.message.empty())
            EXPECT_EQ(read.value, c.value);
        else
            EXPECT_EQ(read.check.focus, c.focus);
    }
}

// Typed values of the kinds whose field has a known form: every value the
// field can hold in a log passes, and one that can match nothing is refused
// naming (and selecting) its first such word.
TEST_F(FilterEditorTest, TypedValuesAreCheckedAgainstTheirField)
{
    struct Case {
        int kind;
        std::string typed;
        std::string refused;   // the word named and selected; empty: accepted
        std::string says;      // part of the message
    };
    const std::vector<Case> cases = {
        // Status codes: the log keeps 100 to 599.
        {3, "404", "", ""},
        {3, "4* 5*", "", ""},
        {3, " 30?  200 ", "", ""},
        {3, "1?? 599 *", "", ""},
        {3, "abc", "abc", "matches no status code"},
        {3, "404 abc", "abc", "Status codes are numbers from 100 to 599"},
        {3, "4xx", "4xx", "status code"},
        {3, "600", "600", "status code"},
        {3, "6*", "6*", "status code"},
        {3, "99", "99", "status code"},
        {3, "0404", "0404", "status code"},
        {3, "4040", "4040", "status code"},
        {3, "40-49", "40-49", "status code"},
        {3, "%Empty%", "%Empty%", "status code"},
        // Hours: two digits, 00 to 23.
        {7, "00 01 18 19 2?", "", ""},
        {7, "*3 0*", "", ""},
        {7, "7", "7", "matches no hour of day"},
        {7, "24", "24", "Hours are two digits from 00 to 23"},
        {7, "3?", "3?", "hour of day"},
        {7, "009", "009", "hour of day"},
        {7, "noon", "noon", "hour of day"},
        // Ports: 0 to 65535.
        {26, "80 443", "", ""},
        {26, "8??? 65535 0", "", ""},
        {26, "65536", "65536", "matches no port"},
        {26, "80 http", "http", "Ports are numbers from 0 to 65535"},
        {26, "080", "080", "port"},
        {26, "??????", "??????", "port"},
        // Time taken: a number or an interval, never reversed.
        {27, "1-2000", "", ""},
        {27, "500", "", ""},
        {27, " 500- ", "", ""},
        {27, "-1000", "", ""},
        {27, "100 - 200", "", ""},
        {27, "0-0", "", ""},
        {27, "9223372036854775807", "", ""},
        {27, "fast", "fast", "is not a time taken"},
        {27, "1-2-3", "1-2-3", "is not a time taken"},
        {27, "1000ms", "1000ms", "is not a time taken"},
        {27, "100 200", "100 200", "is not a time taken"},
        {27, "-", "-", "is not a time taken"},
        {27, "*", "*", "is not a time taken"},
        {27, "9223372036854775808", "9223372036854775808", "is not a time taken"},
        {27, "2000-1", "2000-1", "first number of the interval is greater"},
        // Hosts: names and IPv4 masks.
        {0, "*.example.com 10.0.0.*", "", ""},
        {0, "192.168.1.10 192.168.* 10.?.0.1 *.1 1.2.3.x", "", ""},
        {0, "::1 fe80::* host-1.example.net", "", ""},
        {0, "%Empty%", "", ""},
        {0, "10.0.0.0/8", "10.0.0.0/8", "names and IP addresses hold no \"/\""},
        {0, "ok.example.com http://example.com/", "http://example.com/", "matches no host"},
        {0, "192.168.1.300", "192.168.1.300", "matches no IP address"},
        {0, "192.168.1", "192.168.1", "four numbers from 0 to 255"},
        {0, "1.2.3.4.5", "1.2.3.4.5", "IP address"},
        {0, "1.2.3.4.*", "1.2.3.4.*", "IP address"},
        {0, "1..2.3", "1..2.3", "IP address"},
        {0, "300.*", "300.*", "IP address"},
        {0, "1.2.3.1234", "1.2.3.1234", "IP address"},
        // Virtual domains and servers are names or addresses as well.
        {12, "www.example.com *.example.org", "", ""},
        {12, "www.example.com/shop", "www.example.com/shop", "matches no virtual domain"},
        {28, "Server1 10.0.0.2", "", ""},
        {28, "10.0.0.256", "10.0.0.256", "IP address"},
        // Kinds of free text keep every value.
        {1, "/a/b.htm", "", ""},
        {2, "abc", "", ""},
        {20, "\"New York", "", ""},
        {22, "Mozilla/5.0*", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " typed '" + c.typed + "'");
        const FilterValueLists lists = BuildFilterValueLists(c.kind, &options);
        FilterValueControls controls;
        controls.edit = c.typed;
        const FilterValueRead read = FilterValueFromControls(c.kind, controls, lists, true);
        if (c.refused.empty()) {
            EXPECT_TRUE(read.check.Passed()) << read.check.prompt.text;
            // The value keeps its inner and outer blanks here: " 30?  200 " comes back as typed,
            // unlike the pairs and check boxes, which are rebuilt.
            EXPECT_EQ(read.value, c.typed);
            continue;
        }
        EXPECT_FALSE(read.check.Passed());
        EXPECT_NE(read.check.prompt.text.find("\"" + c.refused + "\""), std::string::npos) << read.check.prompt.text;
        EXPECT_NE(read.check.prompt.text.find(c.says), std::string::npos) << read.check.prompt.text;
        EXPECT_EQ(read.check.prompt.title, "Filter");
        EXPECT_EQ(read.check.focus, FilterFocus::Edit);
        // Must hold before the cast below, where a negative start would turn into a huge offset
        // and substr would throw.
        ASSERT_GE(read.check.selectFrom, 0);
        // The selection counts bytes of the typed text: for "404 abc" it starts at 4 and is 3
        // long, past the word that was fine.
        EXPECT_EQ(c.typed.substr(static_cast<std::size_t>(read.check.selectFrom),
                                 static_cast<std::size_t>(read.check.selectLength)),
                  c.refused);
        // Leaving by Back keeps what was typed, unchecked.
        EXPECT_TRUE(FilterValueFromControls(c.kind, controls, lists, false).check.Passed());
    }

    // An overlong word is named cut short, never inside a character.
    const std::string longWord = std::string(39, '9') + "\xC3\xA9" + std::string(5000, '9');
    // The word is 39 nines, a two-byte letter and 5000 nines, 5041 bytes in all. A cut after byte
    // 40 would split the letter, so the name in the message ends after the 39 nines.
    const FilterCheck check = CheckFilterValueText(FilterKindStatusCode, "404 " + longWord);
    ASSERT_FALSE(check.Passed());
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message.
    EXPECT_EQ(check.prompt.text.rfind("\"" + std::string(39, '9') + "...\"", 0), 0u) << check.prompt.text;
    EXPECT_EQ(check.selectFrom, 4);
    // The shortening is for the message alone: the selection still covers the whole word.
    EXPECT_EQ(check.selectLength, static_cast<int>(longWord.size()));
}

// Compares the lists built for a kind with the rows the fixture loaded. A change to those rows
// needs a change here, and the other way round. Kinds with a plain text field get three empty
// lists.
TEST_F(FilterEditorTest, ListsOfTheKinds)
{
    struct Case {
        int kind;
        std::vector<std::string> combo;
        std::vector<std::string> labels;
        std::size_t codeRows;
    };
    // The system names keep the order of their rules, while browsers, spiders and engines are
    // sorted; the two Googlebot rules give one entry.
    const std::vector<Case> cases = {
        {4, {"Windows 10", "Linux"}, {}, 0},   // rule order, each once
        {5, {"Chrome", "Firefox"}, {}, 0},     // only names before "%VersionSep%", sorted, once
        {15, {"Bingbot", "Googlebot"}, {}, 0},
        {18, {"Bing", "Google", "Yahoo"}, {}, 0},
        {6, {}, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}, 0},
        {13, {}, {"GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "OPTIONS", "CONNECT", "PATCH"}, 0},
        {25, {}, {"Desktop", "Tablet", "Mobile"}, 0},
        {17, {}, {}, 6},    // six countries; the alias gb and the domain com are left out
        {19, {}, {}, 51},   // the states and the District of Columbia
        {0, {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        const FilterValueLists lists = BuildFilterValueLists(c.kind, &options);
        EXPECT_EQ(lists.comboItems, c.combo);
        EXPECT_EQ(lists.labels, c.labels);
        EXPECT_EQ(lists.codeRows.size(), c.codeRows);
        // Strictly less means sorted and without a repeated name. Starting at 1 lets an empty list
        // pass without a comparison.
        for (std::size_t i = 1; i < lists.codeRows.size(); ++i)
            EXPECT_LT(lists.codeRows[i - 1].first, lists.codeRows[i].first);
    }
    const FilterValueLists countries = BuildFilterValueLists(FilterKindCountry, &options);
    // A row is the name and then the code as loaded, in lower case; the upper case of a stored
    // value is made when the controls are read.
    EXPECT_EQ(countries.codeRows.front(), (std::pair<std::string, std::string>{"Australia", "au"}));
    // The list of states is built in, not loaded by the fixture. Territories and military codes
    // must stay out of it.
    for (const auto& [name, code] : BuildFilterValueLists(FilterKindState, &options).codeRows)
        EXPECT_TRUE(code != "PR" && code != "GU" && code != "AA") << code;
}

TEST_F(FilterEditorTest, DayNamesIgnoreTheLocale)
{
    // Whatever locale the process runs in, a stored Day of Week value uses
    // the English names that the analysis compares with.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A locale that the machine lacks makes setlocale return null and is skipped, so the test may
    // cover fewer than three.
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        const FilterValueLists lists = BuildFilterValueLists(FilterKindDayOfWeek, &options);
        FilterValueControls controls;
        // The boxes follow the labels, which start with Sunday at 0, so 1 is Monday and 5 is
        // Friday.
        controls.boxes[1] = controls.boxes[5] = true;
        EXPECT_EQ(FilterValueFromControls(FilterKindDayOfWeek, controls, lists, true).value, "Monday Friday")
            << locale;
    }
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, before.c_str());
}

// Builds a filter of one kind and mask, by default an enabled one that includes.
CFilter Single(int kind, const std::string& mask, int type = kFilterInclude, bool enabled = true)
{
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.FilterType = type;
    filter.Enabled = enabled;
    return filter;
}

// The row texts from top to bottom, so that one comparison covers both the order and the wording.
std::vector<std::string> Texts(const CFilterList& list)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.Count(); ++row)
        texts.push_back(list.RowText(row));
    return texts;
}

// Follows one list through a series of edits. Each step works on the rows the step before left, so
// the expected indexes hold only in this order.
TEST(FilterListTest, RowsSortIgnoringCaseAndEditsMoveKeepingTheirMark)
{
    // With true the rows begin with "Include - " or "Exclude - ", and this prefix is part of what
    // is sorted: the excluded file comes before both hosts.
    CFilterList list(true);
    list.Load({Single(FilterKindHost, "b"), Single(FilterKindFile, "x", kFilterExclude),
               Single(FilterKindHost, "A", kFilterInclude, false)});
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Exclude - File: x", "Include - Host: A", "Include - Host: b"}));
    EXPECT_FALSE(list.IsChecked(1));

    // The unchecked filter is edited into one that sorts last: it moves there
    // and stays unchecked, though the new filter came enabled.
    const int moved = list.Replace(1, Single(FilterKindServer, "s"));
    EXPECT_EQ(moved, 2);
    EXPECT_EQ(Texts(list), (std::vector<std::string>{"Exclude - File: x", "Include - Host: b", "Include - Server: s"}));
    EXPECT_FALSE(list.IsChecked(2));
    EXPECT_TRUE(list.IsChecked(0) && list.IsChecked(1));

    // "Host: B" equals "Host: b" when case is ignored, so it goes behind it to row 2 and pushes
    // the unchecked server to row 3.
    EXPECT_EQ(list.Insert(Single(FilterKindHost, "B")), 2);   // equal texts keep insertion order
    // A row outside the list is answered with -1, or with false when removing, and changes
    // nothing.
    EXPECT_EQ(list.Replace(9, Single(FilterKindHost, "z")), -1);
    EXPECT_FALSE(list.Remove(-1));

    // Before this the server on row 3 is the only unchecked one, so afterwards it is the only
    // checked one.
    list.InvertAll();
    EXPECT_FALSE(list.IsChecked(0));
    EXPECT_TRUE(list.IsChecked(3));
    list.UncheckAll();
    EXPECT_FALSE(list.AnyChecked());
    list.CheckAll();
    EXPECT_TRUE(list.IsChecked(3));

    // A criteria list shows the plain texts.
    CFilterList criteria(false);
    criteria.Insert(Single(FilterKindEntryPage, "/e"));
    EXPECT_EQ(criteria.RowText(0), "Entry Page: /e");
}

// Walks one wizard state through the three modes and builds a filter in each. The state holds a
// separate list for hits and for visitors, and building takes the one of the current mode, so
// switching back and forth loses no criteria.
TEST(FilterWizardStateTest, ModesKeepBothListsAndStoreTheFinalOne)
{
    FilterTypeState type;
    FilterValueState value;
    // A null filter stands for a new one and gives the starting state: a single filter of the File
    // kind.
    LoadFilterWizard(nullptr, type, value);
    EXPECT_EQ(type.kind, FilterKindFile);
    EXPECT_EQ(type.mode, kFilterSingle);

    type.mode = kFilterMultipleHits;
    type.hitCriteria.Insert(Single(FilterKindHost, "h"));
    type.mode = kFilterMultipleVisitors;
    type.visitorCriteria.Insert(Single(FilterKindEntryPage, "/e"));
    type.describe = true;
    type.description = "  Landing visitors ";
    value.value = "left over";   // a value typed before the mode changed

    // Only the visitor criterion may end up here. The host stays behind in the hit list, the
    // description is trimmed, and the left-over value is dropped, because a filter of several
    // criteria has no mask.
    CFilter visitors = BuildFilterFromWizard(type, value);
    EXPECT_EQ(visitors.FilterCriteria, kFilterMultipleVisitors);
    ASSERT_EQ(visitors.Criteria.size(), 1u);
    EXPECT_EQ(visitors.Criteria[0].Filter, FilterKindEntryPage);
    EXPECT_EQ(visitors.FilterName, "Landing visitors");
    EXPECT_EQ(visitors.Mask, "");
    EXPECT_EQ(visitors.GetDescription(true), "Landing visitors");

    // The host inserted before the switch to visitors must still be there.
    type.mode = kFilterMultipleHits;
    type.describe = false;
    CFilter hits = BuildFilterFromWizard(type, value);
    ASSERT_EQ(hits.Criteria.size(), 1u);
    EXPECT_EQ(hits.Criteria[0].Filter, FilterKindHost);
    EXPECT_EQ(hits.FilterName, "");
    // Without a name the description is made from the criteria.
    EXPECT_EQ(hits.GetDescription(true), "Include - Host: h");

    // A single filter keeps no description and no criteria.
    type.mode = kFilterSingle;
    type.describe = true;
    // The blanks around a single value are trimmed on building, and the description stays unused
    // though its box is still ticked.
    value.value = "  /x.htm ";
    value.caseSensitive = true;
    value.searchResultType = 2;
    CFilter single = BuildFilterFromWizard(type, value);
    EXPECT_EQ(single.Mask, "/x.htm");
    EXPECT_EQ(single.FilterName, "");
    EXPECT_TRUE(single.Criteria.empty());
    EXPECT_TRUE(single.CaseSensitive);
    EXPECT_EQ(single.SearchResultType, 2);

    // Loading the filter back gives the same state.
    FilterTypeState again;
    FilterValueState againValue;
    // The criteria go back into the list of the filter's own mode, and the other list stays empty.
    LoadFilterWizard(&visitors, again, againValue);
    EXPECT_EQ(again.mode, kFilterMultipleVisitors);
    EXPECT_TRUE(again.describe);
    EXPECT_EQ(again.visitorCriteria.Count(), 1);
    EXPECT_EQ(again.hitCriteria.Count(), 0);
    // Compares whole filters, so a field that is lost on loading or building shows up here even if
    // no line above looks at it.
    EXPECT_EQ(BuildFilterFromWizard(again, againValue), visitors);
}

// A filter can carry a mode that is none of the known ones. It is then edited by its kind and
// mask, and its criteria are gone once it is built again.
TEST(FilterWizardStateTest, AnUnknownModeEditsAsASingleFilter)
{
    CFilter odd = Single(FilterKindHost, "h");
    // 7 is none of the three modes used in these tests.
    odd.FilterCriteria = 7;
    odd.Criteria.push_back(Single(FilterKindFile, "/f"));
    FilterTypeState type;
    FilterValueState value;
    LoadFilterWizard(&odd, type, value);
    EXPECT_EQ(type.mode, kFilterSingle);
    const CFilter built = BuildFilterFromWizard(type, value);
    EXPECT_EQ(built.FilterCriteria, kFilterSingle);
    EXPECT_EQ(built.Mask, "h");
    EXPECT_TRUE(built.Criteria.empty());
}

// Tries the check made on leaving the first page. In the modes with several criteria at least one
// must be checked, not merely present, and a ticked description must hold more than blanks; a
// single filter passes without either.
TEST(FilterWizardStateTest, LeavingTheFirstPage)
{
    struct Case {
        int mode;
        bool criterionChecked;
        bool describe;
        std::string description;
        std::string message;
    };
    const std::vector<Case> cases = {
        {kFilterSingle, false, true, "", ""},   // a single filter needs neither
        {kFilterMultipleHits, true, false, "", ""},
        {kFilterMultipleHits, false, false, "", "Please specify at least one filter criterion"},
        {kFilterMultipleVisitors, true, true, "  ", "Please enter filter description"},
        {kFilterMultipleVisitors, true, true, "Mine", ""},
    };
    for (const Case& c : cases) {
        FilterTypeState type;
        type.mode = c.mode;
        // A single filter has no criteria list to ask for, so the insert is left out for it.
        if (c.mode != kFilterSingle)
            type.CriteriaOf(c.mode).Insert(Single(FilterKindEntryPage, "/e", kFilterInclude, c.criterionChecked));
        type.describe = c.describe;
        type.description = c.description;
        EXPECT_EQ(CheckFilterTypePage(type).prompt.text, c.message) << "mode " << c.mode;
    }
    // An empty list cannot be finished either.
    FilterTypeState empty;
    empty.mode = kFilterMultipleVisitors;
    // The focus goes to the list that needs an entry.
    EXPECT_EQ(CheckFilterTypePage(empty).focus, FilterFocus::CriteriaList);
}

// Holds the table of kind buttons, the columns for hits and the test for visitor kinds to one
// another, so a kind added to one of them but not the others fails here.
TEST(FilterWizardStateTest, KindButtonsAndCriteriaGroups)
{
    EXPECT_EQ(FilterKindButtons().size(), 27u);
    // The two halves of the engine and phrase pair have no button of their own, and looking them
    // up gives null.
    EXPECT_EQ(FindFilterKindButton(FilterKindSearchEngineName), nullptr);
    EXPECT_EQ(FindFilterKindButton(FilterKindSearchPhrase), nullptr);
    std::size_t inColumns = 0;
    for (const auto& column : FilterKindHitColumns())
        for (int kind : column) {
            // Stops the test before the next line uses the pointer.
            ASSERT_NE(FindFilterKindButton(kind), nullptr);
            EXPECT_FALSE(FindFilterKindButton(kind)->visitor);
            ++inColumns;
        }
    // The count also catches a kind dropped from the columns, which the checks inside the loop
    // cannot notice.
    EXPECT_EQ(inColumns, 22u);
    for (const FilterKindButton& button : FilterKindButtons())
        EXPECT_EQ(button.visitor, IsVisitorFilterKind(button.kind)) << button.kind;

    // A criterion for visitors cannot start on a hit kind, so File becomes its visitor
    // counterpart. Exit Page is a visitor kind already and stays, as File does among hits.
    EXPECT_EQ(CriteriaStartKind(FilterKindFile, kFilterMultipleVisitors), FilterKindVisitorFile);
    EXPECT_EQ(CriteriaStartKind(FilterKindExitPage, kFilterMultipleVisitors), FilterKindExitPage);
    EXPECT_EQ(CriteriaStartKind(FilterKindFile, kFilterMultipleHits), FilterKindFile);
}

} // namespace
