// The filters page and the filter wizards driven through their widgets:
// adding, editing and deleting filters, the criteria lists of both multiple
// modes, the value page's layouts and its checks.

#include "foundation/Help.h"
#include "settings/Options.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/FilterPages.h"
#include "ui/widgets/LaidOutLabel.h"
#include "UiTestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The fields not set here keep CFilter's own defaults, and the tests rely on one of them: a filter
// built this way reads as "Include - ..." in the list.
CFilter Single(int kind, const std::string& mask, bool enabled = true)
{
    CFilter filter;
    filter.Filter = kind;
    filter.Mask = mask;
    filter.Enabled = enabled;
    return filter;
}

// Reads the texts from the top row down, so one comparison checks both content and order. Check
// marks are not part of a row's text and need GetCheck.
std::vector<std::string> Rows(const CClassicCheckListBox* list)
{
    std::vector<std::string> rows;
    for (int row = 0; row < list->count(); ++row)
        rows.push_back(list->RowText(row));
    return rows;
}

// Finishes the wizard as the Finish button does; false when a page refused.
bool Finish(QWizard& wizard)
{
    // accept() validates the current page first. A refusal leaves result() as it was, which on a
    // wizard not yet finished is Rejected, so the helper can be called again after a refused
    // attempt.
    wizard.accept();
    return wizard.result() == QDialog::Accepted;
}

// Messages go to a recording prompt whose answer the test chooses, so no message box blocks a run.
// The members are constructed before the constructor body calls App(), so widgets must not become
// members here; the tests build their pages in their bodies.
struct FilterPagesTest : ::testing::Test {
    FilterPagesTest() { uitest::App(); }
    void SetUp() override { SetPromptService(&prompt); }
    // The prompt dies with the fixture, so the pointer handed over in SetUp is withdrawn before
    // that.
    void TearDown() override { SetPromptService(nullptr); }
    uitest::RecordingPrompt prompt;
    COptions options{COptions::DeferPreparation{}};
};

// Walks a new filter through both wizard pages and follows it into the list, its row position, its
// check mark and the stored fields.
TEST_F(FilterPagesTest, NewFilterGoesThroughBothPagesToItsSortedRow)
{
    CFiltersProfilePage page(&options);
    page.SetFilters({Single(FilterKindHost, "a"), Single(FilterKindServer, "s")});
    // Loading filters selects the first row without any call from the test.
    EXPECT_EQ(page.list->currentRow(), 0);

    // runWizard takes the place of running the dialog modally: the lambda gets the wizard the page
    // has prepared, works its widgets, and its return value tells the page whether the result is
    // to be used.
    page.runWizard = [](QWizard& w) {
        auto& wizard = static_cast<CFilterWizard&>(w);
        // The wizard is never shown here, so restart() is what enters the first page; without it
        // there is no current page for next() to leave.
        wizard.restart();
        EXPECT_EQ(wizard.typePage->state.kind, FilterKindFile);
        wizard.typePage->kinds->Button(FilterKindReferrer)->setChecked(true);
        // Index 1 is the exclude entry, as the stored FilterType and the row text confirm below.
        wizard.typePage->filterType->setCurrentIndex(1);
        wizard.next();
        EXPECT_EQ(wizard.currentPage(), wizard.valuePage);
        // isVisibleTo asks whether the box would show if its page did. isVisible would be false
        // for both boxes, because the wizard is not on screen.
        EXPECT_TRUE(wizard.valuePage->caseSensitive->isVisibleTo(wizard.valuePage));
        EXPECT_FALSE(wizard.valuePage->includeQuery->isVisibleTo(wizard.valuePage));
        // The blanks at both ends are there to be trimmed: the stored mask is "*example.org*".
        wizard.valuePage->edit->setText(QStringLiteral("  *example.org*  "));
        wizard.valuePage->caseSensitive->setChecked(true);
        return Finish(wizard);
    };
    page.AddFilter();
    // Rows are sorted by their text, so "Exclude - ..." goes above both "Include - ..." rows
    // although it was added last.
    EXPECT_EQ(Rows(page.list), (std::vector<std::string>{"Exclude - Referrer: *example.org*", "Include - Host: a",
                                                         "Include - Server: s"}));
    // The selection is on the new filter's row, and its check mark is on without the user setting
    // it.
    EXPECT_EQ(page.list->currentRow(), 0);
    EXPECT_EQ(page.list->GetCheck(0), 1);
    ASSERT_TRUE(page.SaveData());
    // After the save, Filters() has the order of the rows, so the new filter is at index 0 as
    // well.
    const CFilter& added = page.Filters()[0];
    EXPECT_EQ(added.Filter, FilterKindReferrer);
    EXPECT_EQ(added.FilterType, kFilterExclude);
    EXPECT_EQ(added.Mask, "*example.org*");
    EXPECT_TRUE(added.CaseSensitive);

    // Cancel changes nothing.
    page.runWizard = [](QWizard&) { return false; };
    page.AddFilter();
    EXPECT_EQ(page.list->count(), 3);
}

// Changing the mask from "a" to "z" moves the row from first to last. The filter starts out
// disabled, so a check mark left behind at the old position would show up as a wrong mark on "b"
// or a missing one on "z".
TEST_F(FilterPagesTest, EditedFilterMovesAndKeepsItsCheckMark)
{
    CFiltersProfilePage page(&options);
    page.SetFilters({Single(FilterKindHost, "a", false), Single(FilterKindHost, "b"), Single(FilterKindHost, "c")});
    page.list->setCurrentRow(0);
    page.runWizard = [](QWizard& w) {
        auto& wizard = static_cast<CFilterWizard&>(w);
        wizard.restart();
        // When editing, the wizard opens with the filter's own kind chosen and, one page on, its
        // mask in the box.
        EXPECT_TRUE(wizard.typePage->kinds->Button(FilterKindHost)->isChecked());
        wizard.next();
        EXPECT_EQ(wizard.valuePage->edit->text(), QStringLiteral("a"));
        wizard.valuePage->edit->setText(QStringLiteral("z"));
        return Finish(wizard);
    };
    page.EditFilter();
    EXPECT_EQ(Rows(page.list), (std::vector<std::string>{"Include - Host: b", "Include - Host: c",
                                                         "Include - Host: z"}));
    // The selection follows the edited filter to its new row instead of staying at index 0.
    EXPECT_EQ(page.list->currentRow(), 2);
    EXPECT_EQ(page.list->GetCheck(2), 0);
    page.SaveData();
    EXPECT_FALSE(page.Filters()[2].Enabled);
    EXPECT_EQ(page.Filters()[2].Mask, "z");
    // Index 0 now holds "b", which was enabled from the start and must not inherit the mark of the
    // filter that used to be there.
    EXPECT_TRUE(page.Filters()[0].Enabled);
}

TEST_F(FilterPagesTest, DeleteAsksAndCommandsFollowTheSelection)
{
    CFiltersProfilePage page(&options);
    page.SetFilters({Single(FilterKindHost, "a"), Single(FilterKindHost, "b")});
    EXPECT_TRUE(page.edit->isEnabled());

    // With the answer No the question is still asked, but both rows stay.
    prompt.answer = PromptAnswer::No;
    page.DeleteFilter();
    EXPECT_EQ(page.list->count(), 2);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.asked[0].text, "Delete the filter?");
    EXPECT_EQ(prompt.asked[0].title, "Filters");

    prompt.answer = PromptAnswer::Yes;
    // Deleting the last row leaves no row at index 1, so the selection falls back to row 0. The
    // next DeleteFilter therefore has a row to work on, and the answer is still Yes.
    page.list->setCurrentRow(1);
    page.DeleteFilter();
    EXPECT_EQ(Rows(page.list), (std::vector<std::string>{"Include - Host: a"}));
    EXPECT_EQ(page.list->currentRow(), 0);
    page.DeleteFilter();
    EXPECT_EQ(page.list->count(), 0);
    // These three commands need a selected filter and go grey once the list is empty; adding needs
    // none and stays available.
    for (QPushButton* button : {page.edit, page.deleteButton, page.more})
        EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(page.add->isEnabled());
    page.EditFilter();   // nothing selected: nothing happens
}

// The commands change the marks in the list, and SaveData is called after each one before
// Filters() is read.
TEST_F(FilterPagesTest, CheckCommandsReachTheFiltersOnSave)
{
    CFiltersProfilePage page(&options);
    page.SetFilters({Single(FilterKindHost, "a", false), Single(FilterKindHost, "b")});
    // The filters start as off, on, so inverting must give on, off. Two different marks tell an
    // inversion from setting all rows alike.
    page.InvertAll();
    page.SaveData();
    EXPECT_TRUE(page.Filters()[0].Enabled);
    EXPECT_FALSE(page.Filters()[1].Enabled);
    page.UncheckAll();
    page.SaveData();
    EXPECT_FALSE(page.Filters()[0].Enabled);
    page.CheckAll();
    page.SaveData();
    EXPECT_TRUE(page.Filters()[0].Enabled && page.Filters()[1].Enabled);
}

// The type page keeps one criteria list for hits and another for visitors. The test fills both,
// switches back and forth, and checks that the filter is built from the list of the mode active at
// Finish.
TEST_F(FilterPagesTest, SwitchingModesKeepsBothListsAndStoresTheFinalOne)
{
    CFiltersProfilePage page(&options);
    page.runWizard = [this](QWizard& w) {
        auto& wizard = static_cast<CFilterWizard&>(w);
        CFilterTypePage* type = wizard.typePage;
        wizard.restart();
        // A hit criterion, added through the criteria wizard.
        type->SetMode(kFilterMultipleHits);
        // In a multiple mode the criteria sit on the type page itself, so there is no value page
        // to go to. A nextId of -1 is how QWizard marks the last page.
        EXPECT_TRUE(type->isFinalPage());
        EXPECT_EQ(type->nextId(), -1);
        EXPECT_FALSE(type->kinds->Button(FilterKindHost)->isVisibleTo(type));
        // Counts how often the criteria wizard ran; two AddCriterion calls must give exactly 2, so
        // switching modes opens none by itself.
        int runs = 0;
        // One runner serves both modes. It reads the group mode from the page it is given, then
        // adds status code 404 for hits or entry page /landing.htm for visitors.
        FilterWizardRunner criteriaRunner = [&runs](QWizard& cw) {
            auto& criteria = static_cast<CFilterCriteriaWizard&>(cw);
            cw.restart();
            ++runs;
            const bool visitors = criteria.criteriaPage->groupMode == kFilterMultipleVisitors;
            // A visitor group starts at its first kind and offers no hit kind.
            EXPECT_EQ(criteria.criteriaPage->kind, visitors ? FilterKindVisitorFile : FilterKindFile);
            EXPECT_EQ(criteria.criteriaPage->kinds->Button(FilterKindHost)->isVisibleTo(criteria.criteriaPage),
                      !visitors);
            EXPECT_EQ(criteria.criteriaPage->kinds->Button(FilterKindEntryPage)->isVisibleTo(criteria.criteriaPage),
                      visitors);
            criteria.criteriaPage->kinds->Button(visitors ? FilterKindEntryPage : FilterKindStatusCode)
                ->setChecked(true);
            cw.next();
            criteria.valuePage->edit->setText(visitors ? QStringLiteral("/landing.htm") : QStringLiteral("404"));
            return Finish(cw);
        };
        // The type page has a runner of its own for the nested criteria wizard, separate from the
        // profile page's runWizard that is executing at this point.
        type->runWizard = criteriaRunner;
        type->AddCriterion();
        EXPECT_EQ(Rows(type->criteria), (std::vector<std::string>{"Status Code: 404"}));
        // The cleared mark serves two checks further down: that it survives the mode switches, and
        // that Finish is refused when the list has a criterion but none is checked.
        type->criteria->SetCheck(0, 0);   // unchecked, then the mode changes

        type->SetMode(kFilterMultipleVisitors);
        // As it reads; its letter takes the focus to the list.
        EXPECT_EQ(QString(type->criteriaText->text()).remove(QLatin1Char('&')),
                  QStringLiteral("You can specify multiple visitor filter criteria:"));
        EXPECT_EQ(type->criteriaText->buddy(), type->criteria);
        // The hit criterion must not appear among the visitor criteria, so this list starts empty.
        EXPECT_EQ(type->criteria->count(), 0);
        type->AddCriterion();
        EXPECT_EQ(Rows(type->criteria), (std::vector<std::string>{"Entry Page: /landing.htm"}));

        type->SetMode(kFilterMultipleHits);
        EXPECT_EQ(Rows(type->criteria), (std::vector<std::string>{"Status Code: 404"}));
        EXPECT_EQ(type->criteria->GetCheck(0), 0);   // its mark survived the switches
        // No checked criterion: Finish is refused.
        EXPECT_FALSE(Finish(wizard));
        EXPECT_EQ(prompt.asked.back().text, "Please specify at least one filter criterion");

        // The visitor list still holds its checked criterion, so the missing description is the
        // one thing left to refuse.
        type->SetMode(kFilterMultipleVisitors);
        type->describe->setChecked(true);
        EXPECT_FALSE(Finish(wizard));
        EXPECT_EQ(prompt.asked.back().text, "Please enter filter description");
        // With the box cleared, the empty description is no longer asked for and the same wizard
        // can finish.
        type->describe->setChecked(false);
        EXPECT_EQ(runs, 2);
        return Finish(wizard);
    };
    page.AddFilter();
    ASSERT_EQ(page.list->count(), 1);
    EXPECT_EQ(page.list->RowText(0), "Include - Visitors by Entry Page: /landing.htm");
    const CFilter& stored = page.Filters()[0];
    // The 404 criterion is absent from the stored filter, since the visitor mode was the last one
    // chosen. In this mode the values live in Criteria, so Mask stays empty, and without a
    // description so does FilterName.
    EXPECT_EQ(stored.FilterCriteria, kFilterMultipleVisitors);
    ASSERT_EQ(stored.Criteria.size(), 1u);
    EXPECT_EQ(stored.Criteria[0].Filter, FilterKindEntryPage);
    EXPECT_EQ(stored.Mask, "");
    EXPECT_EQ(stored.FilterName, "");
}

// A user picks a kind, types a value its field can never hold and presses
// Enter: the value page names the word, stays, and leaves that word selected
// in the focused box, so typing replaces it; the corrected value is stored.
TEST_F(FilterPagesTest, ValuePageRefusesATypedValueItsFieldCannotHold)
{
    struct Case {
        int kind;
        QString typed;
        std::string message;   // the start of it
        QString retyped;       // replaces the selected word
        std::string stored;
    };
    // In the first case "404 abc" is refused for "abc", which stays selected; typing "5*" over it
    // gives "404 5*". In the second, "7" is refused but "08" is not, and replacing the selection
    // with "07" gives "07 08".
    const std::vector<Case> cases = {
        {FilterKindStatusCode, QStringLiteral("404 abc"), "\"abc\" matches no status code", QStringLiteral("5*"),
         "404 5*"},
        {FilterKindHourOfDay, QStringLiteral("7 08"), "\"7\" matches no hour of day", QStringLiteral("07"),
         "07 08"},
        // The refused word is selected by characters, not bytes.
        {FilterKindPort, QStringLiteral("\u00fcnf 80"), "\"\xC3\xBCnf\" matches no port", QStringLiteral("443"),
         "443 80"},
        {FilterKindTimeTaken, QStringLiteral("2000-1"), "\"2000-1\" matches no time taken",
         QStringLiteral("1-2000"), "1-2000"},
        {FilterKindHost, QStringLiteral("10.0.0.0/8"), "\"10.0.0.0/8\" matches no host", QStringLiteral("10.*"),
         "10.*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // The prompt belongs to the fixture and outlives one pass of the loop, so earlier messages
        // are dropped to let each case count its own.
        prompt.asked.clear();
        CFiltersProfilePage page(&options);
        page.runWizard = [&c, this](QWizard& w) {
            auto& wizard = static_cast<CFilterWizard&>(w);
            // Unlike the tests that call restart(), this one sends real clicks and keys, which
            // need a visible, active window for the focus to be meaningful.
            wizard.show();
            wizard.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
            QRadioButton* kind = wizard.typePage->kinds->Button(c.kind);
            // A point near the left edge at half height hits the radio button itself, however long
            // its label is.
            QTest::mouseClick(kind, Qt::LeftButton, {}, QPoint(6, kind->height() / 2));
            EXPECT_TRUE(kind->isChecked());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // Next >
            EXPECT_EQ(wizard.currentPage(), wizard.valuePage);
            EXPECT_EQ(QApplication::focusWidget(), wizard.valuePage->edit);
            uitest::TypeText(QApplication::focusWidget(), c.typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // Finish
            EXPECT_TRUE(wizard.isVisible()) << "the wizard finished with a value that matches nothing";
            EXPECT_EQ(wizard.currentPage(), wizard.valuePage);
            // The checks below read asked[0], which must exist. ASSERT_EQ cannot be used here
            // because it returns void and the lambda returns bool, so the failure is added by
            // hand.
            if (prompt.asked.size() != 1u) {
                ADD_FAILURE() << "no message named the value";
                return false;
            }
            // rfind with position 0 can match at the very start only, so this means "begins with";
            // the rest of the message is printed on failure.
            EXPECT_EQ(prompt.asked[0].text.rfind(c.message, 0), 0u) << prompt.asked[0].text;
            // No click comes before the second typing: the focus has to be back in the box with
            // the refused word selected, or the text would not replace it.
            EXPECT_EQ(QApplication::focusWidget(), wizard.valuePage->edit);
            uitest::TypeText(QApplication::focusWidget(), c.retyped);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // Finish
            // Still one message, the one from the first attempt, so the corrected value was
            // accepted without a question.
            EXPECT_EQ(prompt.asked.size(), 1u) << prompt.asked.back().text;
            // The Enter key has already finished the wizard, so the result is read directly rather
            // than through Finish().
            return wizard.result() == QDialog::Accepted;
        };
        page.AddFilter();
        ASSERT_EQ(page.Filters().size(), 1u);
        EXPECT_EQ(page.Filters()[0].Filter, c.kind);
        EXPECT_EQ(page.Filters()[0].Mask, c.stored);
    }
}

// A user types a value for one kind, goes Back by Alt+B, picks another kind
// and presses Enter: the value page offers what was typed only where the
// new kind's field can hold it and the old kind's could, else it is empty.
TEST_F(FilterPagesTest, AValueTypedForOneKindIsOfferedForAnotherOnlyWhereItFits)
{
    struct Case {
        int first;
        QString typed;
        int second;
        QString shown;
    };
    const std::vector<Case> cases = {
        {FilterKindStatusCode, QStringLiteral("999"), FilterKindHourOfDay, QString()},
        {FilterKindPort, QStringLiteral("80 70000"), FilterKindHost, QString()},
        {FilterKindStatusCode, QStringLiteral("404"), FilterKindHourOfDay, QString()},
        {FilterKindHourOfDay, QStringLiteral("2?"), FilterKindStatusCode, QString()},
        {FilterKindHost, QStringLiteral("10.0.0.0/8"), FilterKindFile, QString()},
        // A text box's value in the pick-or-type box, both fit.
        {FilterKindFile, QStringLiteral("Mozilla*"), FilterKindBrowser, QStringLiteral("Mozilla*")},
        {FilterKindHourOfDay, QStringLiteral("1?"), FilterKindPort, QStringLiteral("1?")},
        // The same kind again keeps even a value it would refuse.
        {FilterKindPort, QStringLiteral("80 70000"), FilterKindPort, QStringLiteral("80 70000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " from kind " + std::to_string(c.first) + " to " +
                     std::to_string(c.second));
        CFiltersProfilePage page(&options);
        // Several cases expect an empty text. Starting from a marker makes them fail if the wizard
        // never ran, instead of passing by accident.
        QString shown = QStringLiteral("(never reached)");
        page.runWizard = [&c, &shown](QWizard& w) {
            auto& wizard = static_cast<CFilterWizard&>(w);
            wizard.show();
            wizard.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&wizard));
            // Must be called with the type page current; it picks the kind by mouse, presses Enter
            // and leaves the value page in front with the focus in its input.
            auto choose = [&wizard](int kind) {
                QRadioButton* button = wizard.typePage->kinds->Button(kind);
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
                EXPECT_TRUE(button->isChecked());
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // Next >
                EXPECT_EQ(wizard.currentPage(), wizard.valuePage);
            };
            choose(c.first);
            uitest::TypeText(QApplication::focusWidget(), c.typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);   // < Back
            // The key press may take effect only once events have been processed, so the page
            // change is awaited for up to five seconds before the next click on the type page.
            EXPECT_TRUE(QTest::qWaitFor([&wizard] { return wizard.currentPage() == wizard.typePage; }, 5000));
            choose(c.second);
            CFilterPage* value = wizard.valuePage;
            // The layout decides which widget holds the text: the combo box for pick-or-type kinds
            // such as the browser, the line edit for the others used here.
            shown = value->Layout() == FilterValueLayout::PickOrType ? value->combo->currentText()
                                                                      : value->edit->text();
            // The case ends by cancelling, so a value the page would refuse, such as "80 70000"
            // for a port, never reaches the check on Finish.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            return false;
        };
        page.AddFilter();
        EXPECT_EQ(shown.toStdString(), c.shown.toStdString());
        EXPECT_TRUE(prompt.asked.empty()) << prompt.asked.front().text;
    }
}

TEST_F(FilterPagesTest, ValuePageBoxesCarryNoMarkOfAnEarlierKind)
{
    // Stands in for the type page. The value page asks it for the kind, so the test can change
    // kinds between two LoadControls calls without running a wizard.
    struct Source : CFilterKindSource {
        int kind = FilterKindDayOfWeek;
        int QueryKind() const override { return kind; }
        int QueryFilterType() const override { return kFilterInclude; }
    } source;
    CFilterPage page(source, &options);
    page.state.value = "Monday";
    page.LoadControls();
    // "Monday" checks box 1. Boxes 0 to 6 serve the seven days, so box 6 shows and box 7 does not.
    EXPECT_TRUE(page.boxes[1]->isChecked());
    EXPECT_TRUE(page.boxes[6]->isVisibleTo(&page));
    EXPECT_FALSE(page.boxes[7]->isVisibleTo(&page));
    ASSERT_TRUE(page.ReadControls(false));   // Back

    // Device type uses the same boxes; the second is "Tablet" now, with a
    // letter of its own.
    source.kind = FilterKindDeviceType;
    page.LoadControls();
    EXPECT_EQ(page.boxes[1]->text(), QStringLiteral("&Tablet"));
    // Box 1 was checked for Monday a moment ago; a mark left on it would silently select Tablet.
    EXPECT_FALSE(page.boxes[1]->isChecked());
    EXPECT_FALSE(page.boxes[3]->isVisibleTo(&page));
    // With no box checked there is no value to store, so the checking read refuses; the same read
    // passes once box 2 is set.
    EXPECT_FALSE(page.ReadControls(true));
    EXPECT_EQ(prompt.asked.back().text, "Enter filter criteria");
    page.boxes[2]->setChecked(true);
    ASSERT_TRUE(page.ReadControls(true));
    EXPECT_EQ(page.state.value, "Mobile");
}

TEST_F(FilterPagesTest, ValuePageLayoutsAndTheirValues)
{
    // The country and search engine layouts take their choices from the options, so both lists are
    // filled before the page is built.
    options.Domains.LoadText("us=United States\nde=Germany\n");
    options.SearchEngines.LoadText("Google=www.google.;q\n");
    struct Source : CFilterKindSource {
        int kind = 0;
        int QueryKind() const override { return kind; }
        int QueryFilterType() const override { return kFilterInclude; }
    } source;
    CFilterPage page(source, &options);
    struct Case {
        int kind;
        std::string value;
        QWidget* shown;
        std::string stored;
    };
    // Three cases come back in a tidied form: "id = 7" loses its blanks, "us" becomes upper case,
    // and "Google;cheap" gains a blank after the separator. The others return unchanged.
    const std::vector<Case> cases = {
        {FilterKindStatusCode, "4*", page.edit, "4*"},
        {FilterKindOS, "Linux", page.combo, "Linux"},
        {FilterKindQuery, "id = 7", page.name, "id=7"},
        {FilterKindCountry, "us", page.codes, "US"},
        {FilterKindSearchEngine, "Google;cheap", page.engine, "Google; cheap"},
        {FilterKindSearchPhrase, "*x*", page.edit, "*x*"},
    };
    std::vector<QWidget*> inputs = {page.edit, page.combo, page.name, page.codes, page.engine};
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        source.kind = c.kind;
        page.state.value = c.value;
        page.LoadControls();
        // Exactly the expected input may show for a kind; one left over from the previous case
        // fails here.
        for (QWidget* input : inputs)
            EXPECT_EQ(input->isVisibleTo(&page), input == c.shown) << input->objectName().toStdString();
        ASSERT_TRUE(page.ReadControls(true));
        EXPECT_EQ(page.state.value, c.stored);
    }
    // Select All and Clear All work on the code list.
    source.kind = FilterKindCountry;
    page.state.value.clear();
    page.LoadControls();
    page.selectAll->click();
    ASSERT_TRUE(page.ReadControls(true));
    // The codes come out in list order, DE before US, in upper case and joined by a blank,
    // whatever order the options text had.
    EXPECT_EQ(page.state.value, "DE US");
    page.clearAll->click();
    EXPECT_FALSE(page.ReadControls(true));
    // The value page checks on Next/Finish only.
    source.kind = FilterKindQuery;
    page.state.value = "a";
    page.LoadControls();
    // A name and its value are stored as "name=value", so a value with a '=' of its own is
    // refused.
    page.second->setText(QStringLiteral("b=c"));
    // Earlier steps have already recorded messages, so the count is compared with this baseline.
    const std::size_t asked = prompt.asked.size();
    EXPECT_FALSE(page.ReadControls(true));
    EXPECT_EQ(prompt.asked.back().text, "Please enter valid parameter value");
    // The unchecked read, as used when going back, succeeds without a message and leaves the
    // earlier "a" in place rather than storing the bad value.
    EXPECT_TRUE(page.ReadControls(false));
    EXPECT_EQ(prompt.asked.size(), asked + 1);
    EXPECT_EQ(page.state.value, "a");
}

// Every kind's example reads as written and breaks only between its values,
// at any width: a path never breaks at a '/', nor a quoted value between
// its words; the text holds no mark that steers the breaks.
TEST_F(FilterPagesTest, ExamplesWrapOnlyBetweenTheirValues)
{
    struct Source : CFilterKindSource {
        int kind = 0;
        int QueryKind() const override { return kind; }
        int QueryFilterType() const override { return kFilterInclude; }
    } source;
    CFilterPage page(source, &options);
    page.show();   // a label lays out its lines as it is resized on screen
    int examples = 0;
    for (int kind = 0; kind <= kLastFilterKind; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        source.kind = kind;
        page.LoadControls();
        const std::string example = GetFilterKindInput(kind).example;
        if (example.empty())
            continue;
        ++examples;
        const QString written = QString::fromStdString("Example: " + example);
        EXPECT_EQ(page.example->accessibleName().toStdString(), written.toStdString());
        const QStringList values = ExampleValues(QString::fromStdString(example));
        // From the least width it allows (its widest value whole) on.
        for (int width : {page.example->minimumSizeHint().width(), 160, 260, 600}) {
            // The height is derived from the width because narrower labels need more lines; the
            // check that follows makes sure the label really took that height before its lines are
            // examined.
            page.example->resize(width, page.example->heightForWidth(width));
            EXPECT_EQ(page.example->height(), page.example->heightForWidth(width));
            const QStringList problems = uitest::ShownLineProblems(page.example, written, values);
            EXPECT_TRUE(problems.isEmpty()) << width << ": " << problems.join(QLatin1Char('\n')).toStdString();
        }
    }
    // Kinds without an example are skipped, so this lower bound keeps the test from passing with
    // nearly nothing examined.
    EXPECT_GE(examples, 15);
}

// The first value page belongs to the default kind and has a plain text box. "Mozilla*" typed
// there must turn up in the browser kind's combo box after going back and choosing that kind.
TEST_F(FilterPagesTest, BackKeepsTheValueAndShowsTheNewKindsLayout)
{
    CFilterWizard wizard(QStringLiteral("New Filter"), &options, RunFilterWizardModal);
    wizard.restart();
    wizard.next();
    EXPECT_EQ(wizard.valuePage->Layout(), FilterValueLayout::Text);
    wizard.back();   // an empty value: no message
    EXPECT_TRUE(prompt.asked.empty());
    wizard.next();
    wizard.valuePage->edit->setText(QStringLiteral("Mozilla*"));
    wizard.back();
    wizard.typePage->kinds->Button(FilterKindBrowser)->setChecked(true);
    wizard.next();
    EXPECT_EQ(wizard.valuePage->Layout(), FilterValueLayout::PickOrType);
    EXPECT_EQ(wizard.valuePage->combo->currentText(), QStringLiteral("Mozilla*"));
    EXPECT_TRUE(wizard.valuePage->includeVersion->isVisibleTo(wizard.valuePage));
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(Finish(wizard));
    // Builds the filter straight from the two pages' states, so the result is checked without a
    // filter list in between.
    EXPECT_EQ(BuildFilterFromWizard(wizard.typePage->state, wizard.valuePage->state).GetDescription(true),
              "Include - Browser: Mozilla*");
}

} // namespace

namespace {

// The search phrase kind has no radio button to show it as chosen. The test passes the type page
// without touching it, so the kind has to survive from the edited filter and not fall back to one
// that has a button.
TEST_F(FilterPagesTest, KindWithoutAButtonKeepsItsKindWhenEdited)
{
    CFiltersProfilePage page(&options);
    page.SetFilters({Single(FilterKindSearchPhrase, "cheap*")});
    page.runWizard = [](QWizard& w) {
        auto& wizard = static_cast<CFilterWizard&>(w);
        wizard.restart();
        wizard.next();
        EXPECT_EQ(wizard.valuePage->Layout(), FilterValueLayout::Text);
        EXPECT_EQ(wizard.valuePage->edit->text(), QStringLiteral("cheap*"));
        wizard.valuePage->edit->setText(QStringLiteral("cheap flights*"));
        return Finish(wizard);
    };
    page.EditFilter();
    // The edited mask is in Filters() as soon as EditFilter returns; no SaveData is needed first.
    ASSERT_EQ(page.Filters().size(), 1u);
    EXPECT_EQ(page.Filters()[0].Filter, FilterKindSearchPhrase);
    EXPECT_EQ(page.Filters()[0].Mask, "cheap flights*");
}

} // namespace

namespace {

TEST_F(FilterPagesTest, HelpOpensEachPagesTopic)
{
    std::vector<std::string> opened;
    // Records each address and reports success, so no help viewer is opened.
    SetHelpOpener([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    CFiltersProfilePage page(&options);
    page.ShowHelp();
    CFilterWizard wizard(QStringLiteral("New Filter"), &options, RunFilterWizardModal);
    wizard.restart();
    // Each click asks for help from the page that is current at that moment, which is why the same
    // button is pressed again after next().
    wizard.button(QWizard::HelpButton)->click();
    wizard.next();
    wizard.button(QWizard::HelpButton)->click();
    CFilterCriteriaWizard criteria(QStringLiteral("New Criteria"), kFilterMultipleHits, &options);
    criteria.restart();
    criteria.button(QWizard::HelpButton)->click();
    // The opener refers to the local vector and must not outlive it. It is reset before the first
    // ASSERT, whose early return would otherwise skip the reset.
    SetHelpOpener(HelpOpener());
    const std::vector<std::string> topics = {"profileproperties_filters.htm", "creating_filters.htm",
                                             "creating_filters.htm#values", "creating_filters.htm"};
    ASSERT_EQ(opened.size(), topics.size());
    for (std::size_t i = 0; i < topics.size(); ++i) {
        const std::string& url = opened[i];
        // Compares just the end of the address, so the test does not depend on where the help is
        // located.
        EXPECT_EQ(url.substr(url.size() - topics[i].size()), topics[i]) << url;
        EXPECT_EQ(url.find("#values") != std::string::npos, topics[i].find("#values") != std::string::npos) << url;
    }
}

} // namespace
