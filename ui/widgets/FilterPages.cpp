/*
 * Lets the user build a profile's filters: a page with the filter list opens a wizard for one
 * filter, and that wizard either goes on to a value page or collects several criteria, each made
 * in a smaller wizard that ends in the same kind of value page. The pages keep their data in plain
 * state objects; loading writes it to the widgets, and validating or saving reads it back. Check
 * marks live in the widget until they are read, so they must be read before a list is changed and
 * shown again. The value page asks the page before it for the filter kind each time it opens. A
 * list changes only after its wizard was accepted.
 */
#include "ui/widgets/FilterPages.h"

#include "foundation/Help.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/LaidOutLabel.h"
#include "ui/widgets/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

// The dynamic property in which a page keeps its help topic; the wizard's Help button reads it
// from the page being shown.
const char* const kHelpProperty = "nvlHelpTopic";

QLabel* WrappedLabel(const QString& text, QWidget* parent, const char* objectName)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setWordWrap(true);
    return label;
}

// The texts, each with a letter of its own underlined, none of the taken
// ones: each takes the first of its letters that is free, and a text whose
// letters are all taken gets one of them from a text that can take another
// ("CONNECT" beside "OPTIONS" and "TRACE"). A text is left as it is only
// when no way gives it one.
QStringList WithLettersOfTheirOwn(const QStringList& texts, const QString& taken)
{
    std::vector<QString> candidates;   // each text's letters in the order they stand
    for (const QString& text : texts) {
        QString letters;
        // Only ASCII letters count, so that each has a place among the 26 of the search below.
        // Upper case makes "a" and "A" one letter. With BNFCHL taken, "Trace" gives T, R, A and E.
        for (const QChar c : text)
            if (c.isLetter() && c.unicode() < 0x80 && !taken.contains(c.toUpper()) && !letters.contains(c.toUpper()))
                letters += c.toUpper();
        candidates.push_back(letters);
    }
    std::map<QChar, std::size_t> owner;   // letter -> the text that has it
    // Gives the text a letter, moving another text to one of its others
    // where that frees one (an augmenting path).
    std::function<bool(std::size_t, std::vector<bool>&)> give = [&](std::size_t text, std::vector<bool>& seen) {
        // Free letters are tried before any held one, so no other text is moved while this one can
        // be served without it.
        for (const QChar letter : candidates[text])
            if (owner.count(letter) == 0) {
                owner[letter] = text;
                return true;
            }
        // All its letters are held, so a holder is asked to move. With the texts "AB" and "A", the
        // first takes A; the second finds A held, the first moves to B, and A passes to the
        // second.
        for (const QChar letter : candidates[text]) {
            const auto idx = static_cast<std::size_t>(letter.unicode() - 'A');
            if (idx >= seen.size() || seen[idx])
                continue;
            // Marked before the recursion, so that a chain of moves can't come back to a letter it
            // is already trying to free. Two texts with the same single letter would otherwise ask
            // each other without end.
            seen[idx] = true;
            const auto held = owner.find(letter);
            if (held == owner.end() || give(held->second, seen)) {
                // The former holder has its new letter by now, so overwriting the entry leaves
                // each text with at most one letter.
                owner[letter] = text;
                return true;
            }
        }
        return false;
    };
    for (std::size_t text = 0; text < candidates.size(); ++text) {
        // The marks hold for one search only: a letter that could not be freed for one text is
        // open to the next again.
        std::vector<bool> seen(26, false);
        give(text, seen);
    }
    QStringList lettered = texts;
    for (const auto& [letter, text] : owner) {
        QString& shown = lettered[static_cast<qsizetype>(text)];
        // The letters in the map are upper case, hence the search without regard to case. The mark
        // goes before the first match: "Trace" with A becomes "Tr&ace".
        shown.insert(shown.indexOf(letter, 0, Qt::CaseInsensitive), QLatin1Char('&'));
    }
    return lettered;
}

QPushButton* Button(const QString& text, QWidget* parent, const char* objectName)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

// The "More" button's menu: the three check commands.
void AttachCheckMenu(QPushButton* more, QWidget* owner, const std::function<void()>& checkAll,
                     const std::function<void()>& uncheckAll, const std::function<void()>& invertAll)
{
    // setMenu doesn't take ownership, so the menu belongs to the owner. The owner is also the
    // context of the connections, which end with it and so can't call into a page that is gone.
    auto* menu = new QMenu(owner);
    QObject::connect(menu->addAction(QStringLiteral("&Check All")), &QAction::triggered, owner, checkAll);
    QObject::connect(menu->addAction(QStringLiteral("U&ncheck All")), &QAction::triggered, owner, uncheckAll);
    QObject::connect(menu->addAction(QStringLiteral("&Invert All Checks")), &QAction::triggered, owner, invertAll);
    more->setMenu(menu);
}

// Mirrors a filter list in a check list widget and selects a row (-1: none).
void FillCheckList(CClassicCheckListBox* widget, const CFilterList& filters, int selectRow)
{
    // Clearing loses the marks and the selection in the widget. A caller that wants to keep the
    // marks runs ReadCheckList first.
    widget->clear();
    for (int row = 0; row < filters.Count(); ++row)
        widget->AddRow(filters.RowText(row), filters.IsChecked(row) ? 1 : 0);
    // Making a row current also selects it. Row 0 of an empty list fails this test, so nothing is
    // selected then.
    if (selectRow >= 0 && selectRow < widget->count())
        widget->setCurrentRow(selectRow);
}

void ReadCheckList(const CClassicCheckListBox* widget, CFilterList& filters)
{
    // Widget and list are paired by row number alone, so this is right only while the widget still
    // shows this list in this order. The shorter of the two ends the loop, and an indeterminate
    // box counts as checked.
    for (int row = 0; row < filters.Count() && row < widget->count(); ++row)
        filters.SetChecked(row, widget->GetCheck(row) != 0);
}

int SelectedRow(const CClassicCheckListBox* widget)
{
    // The selection is asked, not the current row, since a list can have a current row with
    // nothing selected. -1 stands for no selection.
    const QList<QListWidgetItem*> selected = widget->selectedItems();
    return selected.isEmpty() ? -1 : widget->row(selected.first());
}

void ConnectWizardHelp(QWizard* wizard)
{
    wizard->setOption(QWizard::HaveHelpButton, true);
    wizard->setOption(QWizard::NoCancelButton, false);
    // The buttons stand and read as the profile wizard's: a page shows only
    // the steps it offers, then Cancel and Help at the right, captioned as
    // the desktop captions a dialog's Cancel and Help, and with the icons a
    // desktop that shows icons on buttons gives them (Finish takes OK's, as
    // the profile wizard's Finish is its OK button; the steps take arrows).
    wizard->setOption(QWizard::NoBackButtonOnStartPage, true);
    wizard->setOption(QWizard::HelpButtonOnRight, true);
    {
        // This row is never shown. It is made only to ask the desktop for its captions and icons,
        // which the wizard takes over before the row goes at the end of the block.
        const QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
        wizard->setButtonText(QWizard::CancelButton, standard.button(QDialogButtonBox::Cancel)->text());
        wizard->setButtonText(QWizard::HelpButton, standard.button(QDialogButtonBox::Help)->text());
        const std::pair<QWizard::WizardButton, QDialogButtonBox::StandardButton> icons[] = {
            {QWizard::FinishButton, QDialogButtonBox::Ok},
            {QWizard::CancelButton, QDialogButtonBox::Cancel},
            {QWizard::HelpButton, QDialogButtonBox::Help},
        };
        for (const auto& [button, like] : icons)
            wizard->button(button)->setIcon(standard.button(like)->icon());
        // The standard row also serves as the sample from which the style tells whether buttons
        // have icons.
        MatchStepButtonIcons(&standard, wizard->button(QWizard::BackButton), wizard->button(QWizard::NextButton));
    }
    // A dialog's button row makes every button as tall as one with an icon;
    // the steps stand as tall as the buttons beside them, icons or none.
    for (QWizard::WizardButton step : {QWizard::BackButton, QWizard::NextButton, QWizard::CommitButton}) {
        QAbstractButton* button = wizard->button(step);
        QSizePolicy policy = button->sizePolicy();
        // A push button's height is fixed at its own size hint by default; Preferred lets the row
        // stretch it to the height of its neighbours.
        policy.setVerticalPolicy(QSizePolicy::Preferred);
        button->setSizePolicy(policy);
    }
    // The topic is looked up at the click, not at connection, so one connection serves every page.
    // A page without the property gives an empty topic, and nothing opens.
    QObject::connect(wizard, &QWizard::helpRequested, wizard, [wizard] {
        if (QWizardPage* page = wizard->currentPage()) {
            const QString topic = page->property(kHelpProperty).toString();
            if (!topic.isEmpty())
                ShowHelpTopic(FromQt(topic));
        }
    });
}

} // namespace

bool RunFilterWizardModal(QWizard& wizard)
{
    // Blocks until the wizard is closed. Whatever ends it other than acceptance counts as a
    // cancel, and the callers then drop what was entered.
    return wizard.exec() == QDialog::Accepted;
}

// ---- kind buttons ----

CFilterKindButtons::CFilterKindButtons(QWidget* parent) : QObject(parent), m_group(new QButtonGroup(this))
{
    m_group->setExclusive(true);
    // Connected before any button is checked, as it follows the toggles: the first Write already
    // has to move the Tab stop.
    KeepTabOnCheckedButton(m_group);
    for (const FilterKindButton& entry : FilterKindButtons()) {
        auto* button = new QRadioButton(QString::fromLatin1(entry.label), parent);
        button->setObjectName(QStringLiteral("kind%1").arg(entry.kind));
        // The kind itself is the button's id in the group, so Read, Write and Button find a button
        // by its kind without a table of their own.
        m_group->addButton(button, entry.kind);
        (entry.visitor ? visitorButtons : hitButtons).push_back(button);
    }
}

void CFilterKindButtons::Read(int& kind) const
{
    // The first checked button in table order.
    for (const FilterKindButton& entry : FilterKindButtons()) {
        // With no button checked the loop ends without writing, and the caller's kind keeps its
        // value.
        if (m_group->button(entry.kind)->isChecked()) {
            kind = entry.kind;
            return;
        }
    }
}

void CFilterKindButtons::Write(int kind)
{
    // A kind without a button is ignored and the checked button stays. Checking one unchecks the
    // others, as the group is exclusive.
    if (QAbstractButton* button = m_group->button(kind); button != nullptr && FindFilterKindButton(kind) != nullptr)
        button->setChecked(true);
}

QRadioButton* CFilterKindButtons::Button(int kind) const
{
    // The cast holds because the constructor puts nothing but radio buttons into the group. An
    // unknown kind gives nullptr.
    return FindFilterKindButton(kind) != nullptr ? static_cast<QRadioButton*>(m_group->button(kind)) : nullptr;
}

// ---- value page ----

CFilterPage::CFilterPage(const CFilterKindSource& source, const COptions* options, QWidget* parent)
    : QWizardPage(parent), m_source(source), m_options(options)
{
    setObjectName(QStringLiteral("filterValuePage"));
    setTitle(QStringLiteral("Filter"));
    setProperty(kHelpProperty, QStringLiteral("creating_filters.htm#values"));

    help = WrappedLabel(QString(), this, "help");
    example = new CLaidOutLabel(this);
    example->setObjectName(QStringLiteral("example"));
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("edit"));
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("combo"));
    combo->setEditable(true);
    // The user may type a value the list doesn't have; without NoInsert, Enter would add it to the
    // list as an entry.
    combo->setInsertPolicy(QComboBox::NoInsert);

    auto* boxArea = new QWidget(this);
    auto* boxGrid = new QGridLayout(boxArea);
    boxGrid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kFilterValueBoxes; ++i) {
        auto* box = new QCheckBox(boxArea);
        box->setObjectName(QStringLiteral("box%1").arg(i));
        // Fills the grid downwards, five boxes to a column: box 4 ends the first column, and box 7
        // stands in the third row of the second.
        boxGrid->addWidget(box, i % 5, i / 5);
        boxes.push_back(box);
    }

    // N is Next's letter.
    nameLabel = new QLabel(QStringLiteral("N&ame:"), this);
    name = new QLineEdit(this);
    name->setObjectName(QStringLiteral("name"));
    engine = new QComboBox(this);
    engine->setObjectName(QStringLiteral("engine"));
    engine->setEditable(true);
    engine->setInsertPolicy(QComboBox::NoInsert);
    secondLabel = new QLabel(QStringLiteral("&Value:"), this);
    second = new QLineEdit(this);
    second->setObjectName(QStringLiteral("second"));
    secondLabel->setBuddy(second);
    auto* nameGrid = new QGridLayout();
    nameGrid->addWidget(nameLabel, 0, 0);
    nameGrid->addWidget(name, 0, 1);
    // Shares its cell with the name field. LoadControls shows at most one of the two, so they
    // never overlap.
    nameGrid->addWidget(engine, 0, 1);
    nameGrid->addWidget(secondLabel, 1, 0);
    nameGrid->addWidget(second, 1, 1);

    codes = new CClassicCheckListBox(this);
    codes->setObjectName(QStringLiteral("codes"));
    selectAll = Button(QStringLiteral("&Select All"), this, "selectAll");
    clearAll = Button(QStringLiteral("Cl&ear All"), this, "clearAll");
    connect(selectAll, &QPushButton::clicked, this, [this] {
        // Works through SetCheck, row by row, so the result doesn't depend on which rows are
        // selected.
        for (int row = 0; row < codes->count(); ++row)
            codes->SetCheck(row, 1);
    });
    connect(clearAll, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < codes->count(); ++row)
            codes->SetCheck(row, 0);
    });
    auto* codeButtons = new QVBoxLayout();
    codeButtons->addWidget(selectAll);
    codeButtons->addWidget(clearAll);
    codeButtons->addStretch(1);
    auto* codeRow = new QHBoxLayout();
    codeRow->addWidget(codes, 1);
    codeRow->addLayout(codeButtons);

    // The query box stands first, so "Case sensitive" moves one row down
    // when both are shown.
    includeQuery = new QCheckBox(QStringLiteral("Match file names including &queries"), this);
    includeQuery->setObjectName(QStringLiteral("includeQuery"));
    caseSensitive = new QCheckBox(QStringLiteral("Case sens&itive"), this);
    caseSensitive->setObjectName(QStringLiteral("caseSensitive"));
    includeVersion = new QCheckBox(QStringLiteral("Match browser names including &versions"), this);
    includeVersion->setObjectName(QStringLiteral("includeVersion"));
    typeLabel = new QLabel(QStringLiteral("&Type:"), this);
    searchType = new QComboBox(this);
    typeLabel->setBuddy(searchType);
    searchType->setObjectName(QStringLiteral("searchType"));
    // The index of an entry is stored as the search result type, 0 to 2, so changing this order
    // would change what stored filters mean.
    searchType->addItems({QStringLiteral("Organic and paid"), QStringLiteral("Organic"), QStringLiteral("Paid")});
    nameGrid->addWidget(typeLabel, 2, 0);
    nameGrid->addWidget(searchType, 2, 1, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help);
    layout->addWidget(edit);
    layout->addWidget(combo);
    layout->addWidget(boxArea);
    layout->addLayout(nameGrid);
    layout->addLayout(codeRow);
    layout->addWidget(includeQuery);
    layout->addWidget(caseSensitive);
    layout->addWidget(includeVersion);
    layout->addSpacing(8);
    layout->addWidget(example);
    // Has to stay the last item: LoadControls finds this stretch by its place at the end when it
    // shares out the free height.
    layout->addStretch(1);
    m_boxArea = boxArea;
    m_codeRow = codeRow;
}

void CFilterPage::initializePage()
{
    // Back, another kind and Next: what was typed for the old kind stays
    // only where the new kind's field can hold it too.
    state.value = CarryFilterValue(state.kind, m_source.QueryKind(), state.value);
    // Overwrites state.kind with the new kind, so it has to follow the carrying of the value,
    // which needs the old one.
    LoadControls();
    // The value is what the user came here to type: the field of this kind
    // (a text box, the pick-or-type box, the first check box) has the focus.
    FocusFirstField(this);
}

bool CFilterPage::validatePage()
{
    // False keeps the wizard on this page; by then the user has seen the message and the focus is
    // on the refused field.
    return ReadControls(true);
}

void CFilterPage::cleanupPage()
{
    // Leaving by Back keeps what was typed, unchecked.
    ReadControls(false);
}

// Sets the page up for the kind chosen on the page before. Layout and value lists come first,
// since the rest is drawn from them; then the controls are shown or hidden, then their entries are
// filled, and the value is written last, because filling the entries would disturb it.
void CFilterPage::LoadControls()
{
    state.kind = m_source.QueryKind();
    state.filterType = m_source.QueryFilterType();
    const FilterKindInput input = GetFilterKindInput(state.kind);
    m_layout = input.layout;
    m_lists = BuildFilterValueLists(state.kind, m_options);

    // A line breaks only between the example's values, never inside one.
    example->SetWrittenText(ToQt("Example: " + input.example), ExampleValues(ToQt(input.example)));
    example->setVisible(!input.example.empty());

    using L = FilterValueLayout;
    edit->setVisible(m_layout == L::Text);
    combo->setVisible(m_layout == L::PickOrType);
    m_boxArea->setVisible(m_layout == L::CheckBoxes);
    // The name and value layout and the engine and phrase layout share both labels and the second
    // field; only the first field and the captions differ.
    const bool named = m_layout == L::NameValue || m_layout == L::EnginePhrase;
    nameLabel->setVisible(named);
    name->setVisible(m_layout == L::NameValue);
    engine->setVisible(m_layout == L::EnginePhrase);
    secondLabel->setVisible(named);
    second->setVisible(named);
    secondLabel->setText(m_layout == L::EnginePhrase ? QStringLiteral("&Phrase:") : QStringLiteral("&Value:"));
    // The label's letter must lead to the field that is shown in the shared cell, so its buddy
    // changes with the layout.
    nameLabel->setBuddy(m_layout == L::EnginePhrase ? static_cast<QWidget*>(engine) : static_cast<QWidget*>(name));
    // The text above the value names its field ("Fi&lter ... by spider:");
    // where the field has a label of its own, that label takes the letter.
    QWidget* field = m_layout == L::Text         ? static_cast<QWidget*>(edit)
                     : m_layout == L::PickOrType ? static_cast<QWidget*>(combo)
                     : m_layout == L::CheckBoxes ? static_cast<QWidget*>(boxes.front())
                     : m_layout == L::CodeList   ? static_cast<QWidget*>(codes)
                                                 : nullptr;
    // For the layouts with labelled fields this is null, which also takes away the buddy left from
    // an earlier kind.
    help->setBuddy(field);
    // For a text that starts with "Filter", mid(2) keeps "lter" and what follows, so the
    // underlined letter is the l. That is why L is among the letters the check boxes may not take.
    // Other texts stay as they are.
    const QString helpText = ToQt(input.help);
    help->setText(field != nullptr && helpText.startsWith(QStringLiteral("Filter"))
                      ? QStringLiteral("Fi&") + helpText.mid(2)
                      : helpText);
    codes->setVisible(m_layout == L::CodeList);
    // The code list takes the free height; the other layouts keep their
    // controls at the top.
    if (auto* box = qobject_cast<QVBoxLayout*>(this->layout())) {
        // One of the two factors is 1 and the other 0, so the free height goes either to the code
        // list or to the stretch at the end.
        box->setStretchFactor(m_codeRow, m_layout == L::CodeList ? 1 : 0);
        box->setStretch(box->count() - 1, m_layout == L::CodeList ? 0 : 1);
    }
    selectAll->setVisible(m_layout == L::CodeList);
    clearAll->setVisible(m_layout == L::CodeList);
    caseSensitive->setVisible(input.caseSensitive);
    includeQuery->setVisible(input.includeQuery);
    includeVersion->setVisible(input.includeVersion);
    typeLabel->setVisible(input.searchType);
    searchType->setVisible(input.searchType);

    if (m_layout == L::PickOrType) {
        combo->clear();
        for (const std::string& item : m_lists.comboItems)
            combo->addItem(ToQt(item));
    }
    if (m_layout == L::EnginePhrase) {
        engine->clear();
        for (const std::string& item : m_lists.comboItems)
            engine->addItem(ToQt(item));
    }
    // The check boxes of a kind take letters of their own, not the
    // wizard's buttons' (Back, Next, Finish, Cancel, Help) nor the text's
    // above them.
    QStringList boxTexts;
    for (const std::string& label : m_lists.labels)
        boxTexts << ToQt(label);
    boxTexts = WithLettersOfTheirOwn(boxTexts, QStringLiteral("BNFCHL"));
    for (int i = 0; i < kFilterValueBoxes; ++i) {
        // The page has a fixed number of boxes. A kind with three labels uses boxes 0 to 2; the
        // rest are emptied and hidden.
        const bool used = static_cast<std::size_t>(i) < m_lists.labels.size();
        boxes[static_cast<std::size_t>(i)]->setText(used ? boxTexts[i] : QString());
        boxes[static_cast<std::size_t>(i)]->setVisible(used);
    }
    // The rows are added in the order of codeRows, so that a row number stands for the same code
    // here and in codeChecks.
    codes->clear();
    for (const auto& row : m_lists.codeRows)
        codes->AddRow(row.first);

    // The value goes to every control, hidden ones included. Controls reads them all back, so
    // nothing typed for another kind may be left in one.
    const FilterValueControls controls = FilterValueToControls(state.kind, state.value, m_lists);
    edit->setText(ToQt(controls.edit));
    // Comes after the entries: the first entry added to an empty box becomes current and puts its
    // text in the field, which this line replaces. The same text goes to both boxes, as no layout
    // shows them together.
    combo->setEditText(ToQt(controls.combo));
    engine->setEditText(ToQt(controls.combo));
    for (int i = 0; i < kFilterValueBoxes; ++i)
        boxes[static_cast<std::size_t>(i)]->setChecked(controls.boxes[static_cast<std::size_t>(i)]);
    name->setText(ToQt(controls.name));
    second->setText(ToQt(controls.second));
    for (std::size_t row = 0; row < controls.codeChecks.size(); ++row)
        codes->SetCheck(static_cast<int>(row), controls.codeChecks[row] ? 1 : 0);

    caseSensitive->setChecked(state.caseSensitive);
    includeQuery->setChecked(state.includeQuery);
    includeVersion->setChecked(state.includeVersion);
    // A stored type outside 0 to 2 shows as the first entry, and the next successful read stores 0
    // in its place.
    searchType->setCurrentIndex(state.searchResultType >= 0 && state.searchResultType <= 2 ? state.searchResultType
                                                                                           : 0);
}

// The reverse of the last part of LoadControls: gathers the controls into one plain structure,
// whether they are shown or not. Which of them count for the kind is left to
// FilterValueFromControls.
FilterValueControls CFilterPage::Controls() const
{
    FilterValueControls controls;
    controls.edit = FromQt(edit->text());
    // One text stands for two boxes, so the layout decides which of them is read.
    controls.combo = FromQt(m_layout == FilterValueLayout::EnginePhrase ? engine->currentText() : combo->currentText());
    for (int i = 0; i < kFilterValueBoxes; ++i)
        controls.boxes[static_cast<std::size_t>(i)] = boxes[static_cast<std::size_t>(i)]->isChecked();
    controls.name = FromQt(name->text());
    controls.second = FromQt(second->text());
    for (int row = 0; row < codes->count(); ++row)
        controls.codeChecks.push_back(codes->GetCheck(row) != 0);
    return controls;
}

void CFilterPage::Focus(FilterFocus focus)
{
    switch (focus) {
    case FilterFocus::Edit: edit->setFocus(); break;
    case FilterFocus::Combo:
        (m_layout == FilterValueLayout::EnginePhrase ? engine : combo)->setFocus();
        break;
    case FilterFocus::Name: name->setFocus(); break;
    case FilterFocus::Second: second->setFocus(); break;
    // For any other target the focus stays where it is.
    default: break;
    }
}

// Turns the controls back into a value and stores it in the state. The flag is passed on to tell a
// move forward, where the value is checked, from Back. When the check doesn't pass, the user gets
// the message and the state is left as it was.
bool CFilterPage::ReadControls(bool checking)
{
    const FilterValueRead read = FilterValueFromControls(state.kind, Controls(), m_lists, checking);
    if (!read.check.Passed()) {
        GetPromptService().Ask(read.check.prompt, this);
        Focus(read.check.focus);
        if (read.check.focus == FilterFocus::Edit && read.check.selectFrom >= 0) {
            // The refused word is selected, ready to be typed over; the check
            // counts bytes, the box counts UTF-16 units.
            const std::string typed = FromQt(edit->text());
            const auto from = static_cast<std::size_t>(read.check.selectFrom);
            const auto length = static_cast<std::size_t>(read.check.selectLength);
            // substr throws when its start lies past the end, so the range is tested first. Each
            // piece is converted and its units counted: in UTF-8, "é bot" with "bot" refused
            // starts at byte 3, but the piece before it is 2 units long, so the selection starts
            // at 2.
            if (from + length <= typed.size())
                edit->setSelection(static_cast<int>(ToQt(typed.substr(0, from)).size()),
                                   static_cast<int>(ToQt(typed.substr(from, length)).size()));
        }
        return false;
    }
    // Nothing is stored before this point, so the state holds either the whole old entry or the
    // whole new one.
    state.value = read.value;
    state.caseSensitive = caseSensitive->isChecked();
    state.includeQuery = includeQuery->isChecked();
    state.includeVersion = includeVersion->isChecked();
    state.searchResultType = searchType->currentIndex();
    return true;
}

// ---- type page ----

CFilterTypePage::CFilterTypePage(const COptions* options, FilterWizardRunner runner, QWidget* parent)
    : QWizardPage(parent), runWizard(std::move(runner)), m_options(options)
{
    setObjectName(QStringLiteral("filterTypePage"));
    setTitle(QStringLiteral("Filter"));
    setProperty(kHelpProperty, QStringLiteral("creating_filters.htm"));

    filterType = new QComboBox(this);
    filterType->setObjectName(QStringLiteral("filterType"));
    // Index 1 is read as exclude and any other as include, here and when the state is loaded.
    filterType->addItems({QStringLiteral("Include filter"), QStringLiteral("Exclude filter")});
    mode = new QComboBox(this);
    mode->setObjectName(QStringLiteral("mode"));
    // The index of an entry is used directly as state.mode, so this order has to match the values
    // of the mode constants.
    mode->addItems({QStringLiteral("Single"), QStringLiteral("Multiple (Hits)"), QStringLiteral("Multiple (Visitors)")});
    auto* top = new QHBoxLayout();
    top->addWidget(filterType);
    top->addWidget(mode);
    top->addStretch(1);

    hitHint = WrappedLabel(QStringLiteral("The following criteria allow filtering hits (log entries):"), this,
                           "hitHint");
    visitorHint = WrappedLabel(QStringLiteral("You can also filter visitors for deep research: "), this, "visitorHint");
    kinds = new CFilterKindButtons(this);
    auto* hitGrid = new QGridLayout();
    // The table gives each column's kinds from top to bottom. A hit kind left out of it would
    // still get a button, but no place in the layout.
    const auto& columns = FilterKindHitColumns();
    for (int column = 0; column < 3; ++column)
        for (std::size_t row = 0; row < columns[static_cast<std::size_t>(column)].size(); ++row)
            hitGrid->addWidget(kinds->Button(columns[static_cast<std::size_t>(column)][row]), static_cast<int>(row),
                               column);
    auto* visitorColumn = new QVBoxLayout();
    for (QRadioButton* button : kinds->visitorButtons)
        visitorColumn->addWidget(button);

    criteriaText = WrappedLabel(QString(), this, "criteriaText");
    criteria = new CClassicCheckListBox(this);
    criteria->setObjectName(QStringLiteral("criteria"));
    // The sentence above the list names it: its letter takes the focus there.
    criteriaText->setBuddy(criteria);
    add = Button(QStringLiteral("&Add..."), this, "add");
    editButton = Button(QStringLiteral("&Edit..."), this, "edit");
    deleteButton = Button(QStringLiteral("&Delete"), this, "delete");
    more = Button(QStringLiteral("&More"), this, "more");
    auto* criteriaButtons = new QVBoxLayout();
    for (QPushButton* button : {add, editButton, deleteButton, more})
        criteriaButtons->addWidget(button);
    criteriaButtons->addStretch(1);
    auto* criteriaRow = new QHBoxLayout();
    criteriaRow->addWidget(criteria, 1);
    criteriaRow->addLayout(criteriaButtons);
    describe = new QCheckBox(QStringLiteral("Filter descri&ption:"), this);
    describe->setObjectName(QStringLiteral("describe"));
    description = new QLineEdit(this);
    description->setObjectName(QStringLiteral("description"));
    auto* describeRow = new QHBoxLayout();
    describeRow->addWidget(describe);
    describeRow->addWidget(description, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(hitHint);
    layout->addLayout(hitGrid);
    layout->addWidget(visitorHint);
    layout->addLayout(visitorColumn);
    layout->addWidget(criteriaText);
    layout->addLayout(criteriaRow, 1);
    layout->addLayout(describeRow);
    layout->addStretch(0);

    // activated comes only from the user's choice, unlike currentIndexChanged, so ShowMode can set
    // the index without coming back into SetMode.
    connect(mode, &QComboBox::activated, this, [this](int index) { SetMode(index); });
    connect(describe, &QCheckBox::toggled, description, &QWidget::setEnabled);
    connect(add, &QPushButton::clicked, this, &CFilterTypePage::AddCriterion);
    connect(editButton, &QPushButton::clicked, this, &CFilterTypePage::EditCriterion);
    connect(criteria, &QListWidget::itemDoubleClicked, this, [this] { EditCriterion(); });
    connect(deleteButton, &QPushButton::clicked, this, &CFilterTypePage::DeleteCriterion);
    connect(criteria, &QListWidget::itemSelectionChanged, this, &CFilterTypePage::UpdateButtons);
    // Makes the handler for one of the list's commands. It stores the marks first, as inverting
    // has to start from what the user sees, then runs the command on the list of the current mode
    // and shows the list again with the same row selected.
    auto checkAll = [this](void (CFilterList::*op)()) {
        return [this, op] {
            ReadChecks();
            (state.CriteriaOf(state.mode).*op)();
            FillCriteria(SelectedRow(criteria));
        };
    };
    AttachCheckMenu(more, this, checkAll(&CFilterList::CheckAll), checkAll(&CFilterList::UncheckAll),
                    checkAll(&CFilterList::InvertAll));
}

void CFilterTypePage::initializePage()
{
    LoadControls();
}

void CFilterTypePage::LoadControls()
{
    filterType->setCurrentIndex(state.filterType == kFilterExclude ? 1 : 0);
    kinds->Write(state.kind);
    describe->setChecked(state.describe);
    description->setText(ToQt(state.description));
    // toggled fires only when the box changes, so a box that already stood right would leave the
    // field as it was.
    description->setEnabled(state.describe);
    // No list counts as shown now, so ReadChecks can't write the widget's old rows into the newly
    // loaded state before ShowMode has filled it again.
    m_shownMode = -1;
    ShowMode();
}

void CFilterTypePage::ReadChecks()
{
    // The mode the rows were filled for decides where the marks go, not state.mode, which may have
    // moved on. In single mode there are no rows to read.
    if (m_shownMode == kFilterMultipleHits || m_shownMode == kFilterMultipleVisitors)
        ReadCheckList(criteria, state.CriteriaOf(m_shownMode));
}

void CFilterTypePage::SetMode(int newMode)
{
    // An index that is no mode, such as the -1 of a box without a choice, changes nothing.
    if (newMode < kFilterSingle || newMode > kFilterMultipleVisitors)
        return;
    // The marks of the list shown so far belong to the old mode's list.
    ReadChecks();
    state.mode = newMode;
    ShowMode();
}

// Brings the whole page in line with state.mode: the kind buttons for a single filter, or the
// criteria list with its buttons and description for several. It doesn't save the marks of the
// list it replaces; SetMode does that before calling it.
void CFilterTypePage::ShowMode()
{
    const bool single = state.mode == kFilterSingle;
    mode->setCurrentIndex(state.mode);
    hitHint->setVisible(single);
    visitorHint->setVisible(single);
    for (QRadioButton* button : kinds->hitButtons)
        button->setVisible(single);
    for (QRadioButton* button : kinds->visitorButtons)
        button->setVisible(single);
    criteriaText->setVisible(!single);
    criteria->setVisible(!single);
    for (QPushButton* button : {add, editButton, deleteButton, more})
        button->setVisible(!single);
    describe->setVisible(!single);
    description->setVisible(!single);
    if (!single) {
        criteriaText->setText(QStringLiteral("You can specify multiple %1 filter cr&iteria:")
                                  .arg(state.mode == kFilterMultipleHits ? QStringLiteral("hit")
                                                                         : QStringLiteral("visitor")));
    }
    // From here on the rows stand for this mode's list, and ReadChecks writes their marks there.
    m_shownMode = state.mode;
    FillCriteria(0);
    // Single filters go on to the value page; multiple ones finish here.
    setFinalPage(!single);
    // Has the wizard work out its buttons again, so that Next or Finish fits the mode at once.
    emit completeChanged();
}

void CFilterTypePage::FillCriteria(int selectRow)
{
    if (state.mode == kFilterSingle) {
        // A single filter has no criteria list to show, so the rows go and nothing is selected.
        criteria->clear();
    } else {
        FillCheckList(criteria, state.CriteriaOf(state.mode), selectRow);
    }
    // Called directly, because clearing a list drops its selection without a selection signal, and
    // the buttons would go on as if a row were selected.
    UpdateButtons();
}

void CFilterTypePage::UpdateButtons()
{
    const bool selected = IsFilterRowCommandEnabled(SelectedRow(criteria));
    editButton->setEnabled(selected);
    deleteButton->setEnabled(selected);
    more->setEnabled(selected);
}

int CFilterTypePage::nextId() const
{
    // -1 tells the wizard that no page follows. The other id is set by CFilterWizard, which learns
    // it only when it adds the value page.
    return state.mode == kFilterSingle ? valuePageId : -1;
}

bool CFilterTypePage::validatePage()
{
    // The checks and the text fields go into the state first, since CheckFilterTypePage judges the
    // state and not the widgets.
    ReadChecks();
    state.filterType = filterType->currentIndex() == 1 ? kFilterExclude : kFilterInclude;
    state.describe = describe->isChecked();
    state.description = FromQt(description->text());
    const FilterCheck check = CheckFilterTypePage(state);
    if (!check.Passed()) {
        GetPromptService().Ask(check.prompt, this);
        (check.focus == FilterFocus::Description ? static_cast<QWidget*>(description) : criteria)->setFocus();
        return false;
    }
    // The value page asks this page for the kind as it opens, so the kind has to be stored before
    // the wizard moves on.
    kinds->Read(state.kind);
    return true;
}

void CFilterTypePage::AddCriterion()
{
    if (state.mode == kFilterSingle)
        return;
    // The marks must be in the list before the new criterion moves the rows, and FillCriteria
    // would wipe them from the widget.
    ReadChecks();
    CFilterCriteriaWizard wizard(QStringLiteral("New Criteria"), state.mode, m_options, this);
    // Only a suggestion: the criteria page passes it through CriteriaStartKind for the group when
    // it opens.
    wizard.criteriaPage->kind = FilterKindFile;
    if (!runWizard(wizard))
        return;
    const CFilter criterion = BuildCriterionFromWizard(wizard.criteriaPage->kind, wizard.valuePage->state);
    // Insert tells where the criterion went, so that very row is selected afterwards.
    const int row = state.CriteriaOf(state.mode).Insert(criterion);
    FillCriteria(row);
}

void CFilterTypePage::EditCriterion()
{
    // A double-click comes here too, past the disabled Edit button, so the mode and the selection
    // are tested again.
    const int row = SelectedRow(criteria);
    if (state.mode == kFilterSingle || row < 0)
        return;
    ReadChecks();
    CFilterList& list = state.CriteriaOf(state.mode);
    CFilterCriteriaWizard wizard(QStringLiteral("Edit Criteria"), state.mode, m_options, this);
    // The wizard is filled from the criterion before it runs; the list itself is touched only by
    // Replace, after acceptance.
    LoadCriterionWizard(list.Filters()[static_cast<std::size_t>(row)], wizard.criteriaPage->kind,
                        wizard.valuePage->state);
    if (!runWizard(wizard))
        return;
    // The row to select is the one Replace reports, not simply the old one.
    const int moved = list.Replace(row, BuildCriterionFromWizard(wizard.criteriaPage->kind, wizard.valuePage->state));
    FillCriteria(moved);
}

void CFilterTypePage::DeleteCriterion()
{
    const int row = SelectedRow(criteria);
    if (state.mode == kFilterSingle || row < 0)
        return;
    // Any answer but Yes, closing the message included, keeps the criterion.
    if (GetPromptService().Ask(MakeDeleteCriteriaPrompt(), this) != PromptAnswer::Yes)
        return;
    ReadChecks();
    state.CriteriaOf(state.mode).Remove(row);
    // Selects the first row; after the last criterion is gone nothing is selected, and
    // UpdateButtons gets -1.
    FillCriteria(0);
}

// ---- criteria page ----

CFilterCriteriaPage::CFilterCriteriaPage(int group, QWidget* parent) : QWizardPage(parent), groupMode(group)
{
    setObjectName(QStringLiteral("filterCriteriaPage"));
    setTitle(QStringLiteral("Filter"));
    setProperty(kHelpProperty, QStringLiteral("creating_filters.htm"));
    hitHint = WrappedLabel(QStringLiteral("The following criteria allow filtering hits (log entries):"), this,
                           "hitHint");
    visitorHint = WrappedLabel(QStringLiteral("The following criteria allow filtering visitors:"), this,
                               "visitorHint");
    kinds = new CFilterKindButtons(this);
    auto* layout = new QVBoxLayout(this);
    // Only the group's own buttons exist on the page; the visitor block
    // takes the hit block's place.
    const bool visitors = groupMode == kFilterMultipleVisitors;
    if (visitors) {
        layout->addWidget(visitorHint);
        for (QRadioButton* button : kinds->visitorButtons)
            layout->addWidget(button);
        // CFilterKindButtons makes the buttons of both groups. Those of the other group have no
        // place in the layout, so unhidden they would lie over the page's corner.
        hitHint->hide();
        for (QRadioButton* button : kinds->hitButtons)
            button->hide();
    } else {
        layout->addWidget(hitHint);
        auto* grid = new QGridLayout();
        const auto& columns = FilterKindHitColumns();
        for (int column = 0; column < 3; ++column)
            for (std::size_t row = 0; row < columns[static_cast<std::size_t>(column)].size(); ++row)
                grid->addWidget(kinds->Button(columns[static_cast<std::size_t>(column)][row]), static_cast<int>(row),
                                column);
        layout->addLayout(grid);
        visitorHint->hide();
        for (QRadioButton* button : kinds->visitorButtons)
            button->hide();
    }
    layout->addStretch(1);
}

void CFilterCriteriaPage::initializePage()
{
    // The kind set from outside is fitted to the group before a button is checked, since Write
    // ignores a kind it has no button for.
    kind = CriteriaStartKind(kind, groupMode);
    kinds->Write(kind);
}

bool CFilterCriteriaPage::validatePage()
{
    kinds->Read(kind);
    // The kind read goes through the same rule as on opening, before the value page asks for it.
    kind = CriteriaStartKind(kind, groupMode);
    return true;
}

// ---- wizards ----

CFilterWizard::CFilterWizard(const QString& title, const COptions* options, FilterWizardRunner runner,
                             QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("filterWizard"));
    setWindowTitle(title);
    // Set outright, as the toolkit's default style differs between platforms and the buttons are
    // arranged for this one.
    setWizardStyle(QWizard::ClassicStyle);
    ConnectWizardHelp(this);
    typePage = new CFilterTypePage(options, std::move(runner), this);
    // The value page keeps a reference to the type page as the source of its kind, so the type
    // page is made first. The wizard owns both.
    valuePage = new CFilterPage(*typePage, options, this);
    addPage(typePage);
    // The id exists only once the page is added; nextId of the type page needs it to lead there.
    typePage->valuePageId = addPage(valuePage);
    // The wizard lays its pages out by their least sizes alone, and sets
    // its own least size only when it turns a page.
    KeepWrappedTextWhole(typePage);
    KeepWrappedTextWhole(valuePage);
    KeepWrappedTextWhole(this);
}

CFilterCriteriaWizard::CFilterCriteriaWizard(const QString& title, int groupMode, const COptions* options,
                                             QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("criteriaWizard"));
    setWindowTitle(title);
    setWizardStyle(QWizard::ClassicStyle);
    ConnectWizardHelp(this);
    criteriaPage = new CFilterCriteriaPage(groupMode, this);
    valuePage = new CFilterPage(*criteriaPage, options, this);
    // Added first, so it gets the lowest id, and that is the page a wizard starts with.
    addPage(criteriaPage);
    addPage(valuePage);
    KeepWrappedTextWhole(criteriaPage);
    KeepWrappedTextWhole(valuePage);
    KeepWrappedTextWhole(this);
}

// ---- filters page ----

CFiltersProfilePage::CFiltersProfilePage(const COptions* options, QWidget* parent)
    : CPropertyPage(parent), m_options(options)
{
    setObjectName(QStringLiteral("filtersPage"));
    list = new CClassicCheckListBox(this);
    list->setObjectName(QStringLiteral("filters"));
    // Underlined letters as the same buttons of the other list pages have.
    add = Button(QStringLiteral("&Add..."), this, "add");
    edit = Button(QStringLiteral("&Edit..."), this, "edit");
    deleteButton = Button(QStringLiteral("&Delete"), this, "delete");
    more = Button(QStringLiteral("&More"), this, "more");
    auto* buttons = new QVBoxLayout();
    for (QPushButton* button : {add, edit, deleteButton, more})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);

    connect(add, &QPushButton::clicked, this, &CFiltersProfilePage::AddFilter);
    connect(edit, &QPushButton::clicked, this, &CFiltersProfilePage::EditFilter);
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { EditFilter(); });
    connect(deleteButton, &QPushButton::clicked, this, &CFiltersProfilePage::DeleteFilter);
    connect(list, &QListWidget::itemSelectionChanged, this, &CFiltersProfilePage::UpdateButtons);
    // Here the commands change only the boxes in the widget; the marks reach m_list when
    // ReadChecks runs.
    AttachCheckMenu(more, this, [this] { CheckAll(); }, [this] { UncheckAll(); }, [this] { InvertAll(); });
    // The list is still empty, so the row buttons start out in the state for no selection.
    UpdateButtons();
}

void CFiltersProfilePage::SetFilters(const std::vector<CFilter>& filters)
{
    m_list.Load(filters);
    LoadControls();
}

void CFiltersProfilePage::LoadControls()
{
    // Load gets a copy, so that it doesn't read from the very list it is filling. The rows then
    // come from m_list, and marks not yet read from the widget are dropped.
    m_list.Load(std::vector<CFilter>(m_list.Filters()));
    Fill(0);
}

bool CFiltersProfilePage::SaveData()
{
    // Added, edited and deleted filters are in m_list at once; the marks are the one thing still
    // held by the widget alone.
    ReadChecks();
    return true;
}

void CFiltersProfilePage::ReadChecks()
{
    ReadCheckList(list, m_list);
}

void CFiltersProfilePage::Fill(int selectRow)
{
    FillCheckList(list, m_list, selectRow);
    UpdateButtons();
}

void CFiltersProfilePage::UpdateButtons()
{
    const bool selected = IsFilterRowCommandEnabled(SelectedRow(list));
    edit->setEnabled(selected);
    deleteButton->setEnabled(selected);
    // More needs a selected row as well, though its commands work on all rows.
    more->setEnabled(selected);
}

void CFiltersProfilePage::AddFilter()
{
    // The runner goes to the wizard too, so that the criteria wizards opened from its type page
    // run the same way as this one.
    CFilterWizard wizard(QStringLiteral("New Filter"), m_options, runWizard, this);
    // There is no filter to load from yet; nullptr says so.
    LoadFilterWizard(nullptr, wizard.typePage->state, wizard.valuePage->state);
    if (!runWizard(wizard))
        return;
    // Done before Insert, as the marks are matched to the filters by row number and the new filter
    // may move the rows.
    ReadChecks();
    const int row = m_list.Insert(BuildFilterFromWizard(wizard.typePage->state, wizard.valuePage->state));
    Fill(row);
    // On the new row, Enter means the dialog's default button, not Add again.
    list->setFocus(Qt::OtherFocusReason);
}

void CFiltersProfilePage::EditFilter()
{
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    // Here the marks are read before the wizard is loaded, so that the filter handed to it is up
    // to date with its box.
    ReadChecks();
    CFilterWizard wizard(QStringLiteral("Edit Filter"), m_options, runWizard, this);
    // The pointer leads into m_list and is used for this call only, before Replace can change the
    // list.
    LoadFilterWizard(&m_list.Filters()[static_cast<std::size_t>(row)], wizard.typePage->state,
                     wizard.valuePage->state);
    if (!runWizard(wizard))
        return;
    const int moved = m_list.Replace(row, BuildFilterFromWizard(wizard.typePage->state, wizard.valuePage->state));
    Fill(moved);
}

void CFiltersProfilePage::DeleteFilter()
{
    const int row = SelectedRow(list);
    if (row < 0)
        return;
    if (GetPromptService().Ask(MakeDeleteFilterPrompt(), this) != PromptAnswer::Yes)
        return;
    // Has to come before Remove. With row 1 of three already removed, the widget's row 1 would
    // still hold the deleted filter's mark, and the filter that moved up would get it.
    ReadChecks();
    m_list.Remove(row);
    Fill(0);
}

// Changes the boxes in place without refilling the list, so the selected row stays selected.
void CFiltersProfilePage::CheckAll()
{
    for (int row = 0; row < list->count(); ++row)
        list->SetCheck(row, 1);
}

void CFiltersProfilePage::UncheckAll()
{
    for (int row = 0; row < list->count(); ++row)
        list->SetCheck(row, 0);
}

void CFiltersProfilePage::InvertAll()
{
    // An indeterminate box counts as checked and becomes unchecked.
    for (int row = 0; row < list->count(); ++row)
        list->SetCheck(row, list->GetCheck(row) != 0 ? 0 : 1);
}
