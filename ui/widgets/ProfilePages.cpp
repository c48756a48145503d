/*
 * Builds the pages of the profile dialogs, the sheet that holds them as tabs, and a panel for
 * lists with check boxes. Each page works on its own copy of the data: LoadData fills the controls
 * from that copy, SaveData checks the controls and writes them back, or refuses and leaves the
 * copy as it was. The sheet loads its pages before it opens, saves the page being left on a tab
 * change, and saves them all on OK. A caller moves data between a profile and a page with
 * LoadFromProfile and StoreToProfile, where the page has them.
 */
#include "ui/widgets/ProfilePages.h"

#include "foundation/TextUtils.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order of the items matters: the pages store the row number itself as the setting, so a new
// item in the middle would change what stored values mean.
QComboBox* MakeCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char* item : items)
        combo->addItem(QString::fromUtf8(item));
    return combo;
}

// The object name is more than a label: Refuse looks up the field to focus by this name, so it has
// to match the one a PageError carries.
QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Keeps a stored number usable as a row or button index: with five items, 4 stays 4, while 5 or -1
// becomes 0. Where the first entry is "Default", an unknown value is therefore shown as the
// default.
int ComboIndex(int value, int count)
{
    return (value >= 0 && value < count) ? value : 0;
}

} // namespace

// ---- page base and sheet ----

bool CProfilePage::Refuse(const PageError& error)
{
    // Returns false in every case, so that a SaveData can end with "return Refuse(error)". The
    // order counts: the message comes first, then the page's tab is brought to the front, and only
    // then is the field focused, because a field on a hidden tab page could not take the focus.
    GetPromptService().Ask(error.prompt, this);
    // The tab widget is not the page's direct parent, since Qt puts a stack widget between them,
    // so the search goes up until it meets one. A page shown without tabs finds none and goes
    // straight on to its field.
    for (QWidget* p = parentWidget(); p != nullptr; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            const int index = tabs->indexOf(this);
            if (index >= 0)
                tabs->setCurrentIndex(index);
            break;
        }
    }
    if (QWidget* field = findChild<QWidget*>(ToQt(error.field))) {
        field->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, the next key typed replaces the refused value.
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    }
    return false;
}

CProfilePageSheet::CProfilePageSheet(const QString& title, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pageSheet"));
    setWindowTitle(title);
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // Every page's caption stands whole, whatever font the desktop gives:
    // the sheet is at least as wide as its row of tabs, rather than
    // scrolling them behind arrows or shortening a caption to a letter.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                         this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("helpButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CProfilePageSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (auto* page = dynamic_cast<CPropertyPage*>(tabs->currentWidget()))
            page->ShowHelp();
    });
    // Connected before a page is added, so OnTabChanged also hears of the first tab becoming
    // current while the sheet is still hidden, and just notes its index.
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    // The page keys work whatever has the focus: as shortcuts of the window
    // they come before a combo box or a list that would take them as its
    // own keys and change its value.
    const std::pair<QKeyCombination, int> pageKeys[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    // Qt commonly reports Shift+Tab as Key_Backtab, which is why the backward step is listed under
    // both keys.
    for (const auto& [keys, step] : pageKeys) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        // The step is copied into the lambda by value, as the table is gone once the constructor
        // ends. The form "step = step" is needed because a structured binding could not be
        // captured by its plain name before C++20.
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { StepPage(step); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    KeepWrappedTextWhole(this);
}

// Goes round at both ends. With three pages, a step of -1 from page 0 gives (0 - 1 + 3) % 3 = 2,
// and a step of 1 from page 2 gives (2 + 1 + 3) % 3 = 0. Adding the count keeps the left side of %
// from being negative, which in C++ would give a negative index.
void CProfilePageSheet::StepPage(int step)
{
    const int count = tabs->count();
    if (count < 2)
        return;
    // Has to be asked before the tab changes: once the old page is hidden, the focus may have
    // moved elsewhere. If the focus was on the tabs or a button, it is left there.
    QWidget* focus = focusWidget();
    const bool inPage = focus != nullptr && tabs->currentWidget() != nullptr &&
                        tabs->currentWidget()->isAncestorOf(focus);
    // The change of tab runs OnTabChanged at once, and that may put the old tab back, so the index
    // is compared again afterwards instead of taking the step as done.
    const int before = tabs->currentIndex();
    tabs->setCurrentIndex((before + step + count) % count);
    // A page that refused to be left keeps the focus on its field; else the
    // focus follows into the new page when it was in the old one.
    if (inPage && tabs->currentIndex() != before)
        FocusFirstField(tabs->currentWidget());
}

// Moving from one tab to another saves the page being left and loads the one that comes up, so a
// page can show what its neighbour has just stored. m_current is the page whose data is being
// edited, and it moves on only when the old page has accepted its data.
void CProfilePageSheet::OnTabChanged(int index)
{
    // Three calls to pass over: one caused by a tab change made in here or in accept, one with -1,
    // which Qt sends when no tab is left, and one for the page that is already current.
    if (m_switching || index < 0 || index == m_current)
        return;
    // A hidden sheet only follows its tabs: its pages may be going away.
    if (!isVisible()) {
        m_current = index;
        return;
    }
    // SaveData may call Refuse, which sets the tab itself, and the line for a refusal sets it
    // again. Without this flag, each of those changes would come back into this method and save
    // and load pages in the middle of the switch.
    m_switching = true;
    const int previous = m_current;
    // The index is checked against m_pages because m_current is -1 as long as there is no current
    // page.
    if (previous >= 0 && static_cast<std::size_t>(previous) < m_pages.size() &&
        !m_pages[static_cast<std::size_t>(previous)]->SaveData()) {
        // The refusing page came back to the front with its field focused.
        tabs->setCurrentIndex(previous);
    } else {
        m_current = index;
        if (static_cast<std::size_t>(index) < m_pages.size())
            m_pages[static_cast<std::size_t>(index)]->LoadData();
    }
    m_switching = false;
}

// Tabs and m_pages grow together, and the sheet uses one index for both. Adding a tab directly, or
// moving one, would make OnTabChanged save and load the wrong page.
void CProfilePageSheet::AddPage(CProfilePage* page, const QString& caption)
{
    m_pages.push_back(page);
    tabs->addTab(page, caption);
}

// Loads every page, not just the first, because accept saves every page, including those the user
// never opened. A page left out here would write its unfilled controls over its data on OK.
void CProfilePageSheet::Prepare()
{
    // The jump to the first tab is not the user leaving a page, so nothing may be saved on account
    // of it.
    m_switching = true;
    for (CProfilePage* page : m_pages)
        page->LoadData();
    tabs->setCurrentIndex(0);
    m_current = m_pages.empty() ? -1 : 0;
    m_switching = false;
    // The pages came in after the buttons.
    PutButtonsLastInTabOrder(this, findChild<QDialogButtonBox*>());
    // The sheet opens ready for typing into the first page's first field,
    // not on the tabs or a button.
    if (!m_pages.empty())
        FocusFirstField(m_pages.front());
}

// After true, the accepted values are in the fields of the pages, and it is up to the caller to
// take them from there.
bool CProfilePageSheet::RunModal()
{
    Prepare();
    return exec() == QDialog::Accepted;
}

// Saves the pages in tab order and stops at the first that refuses, with the sheet still open. The
// pages before it have stored their values by then, but just in their own fields, so a later
// Cancel still leaves the caller free to ignore them.
void CProfilePageSheet::accept()
{
    // A refusing page brings its own tab to the front. With the flag set, OnTabChanged does not
    // take that as the user leaving the current page, which would save it a second time.
    m_switching = true;
    for (CProfilePage* page : m_pages) {
        if (!page->SaveData()) {
            // OnTabChanged was held off while the refusing page came forward, so the current page
            // is noted here. Otherwise the next tab change would save the page that was in front
            // before OK.
            m_current = tabs->indexOf(page);
            m_switching = false;
            return;
        }
    }
    m_switching = false;
    QDialog::accept();
}

// ---- check list panel ----

CCheckListPanel::CCheckListPanel(bool sorted, QWidget* parent) : QWidget(parent), m_sorted(sorted)
{
    list = new CClassicCheckListBox(this);
    list->setObjectName(QStringLiteral("list"));
    addButton = new QPushButton(QStringLiteral("&Add..."), this);
    addButton->setObjectName(QStringLiteral("addButton"));
    editButton = new QPushButton(QStringLiteral("&Edit..."), this);
    editButton->setObjectName(QStringLiteral("editButton"));
    deleteButton = new QPushButton(QStringLiteral("&Delete"), this);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    moreButton = new QPushButton(QStringLiteral("&More"), this);
    moreButton->setObjectName(QStringLiteral("moreButton"));
    auto* menu = new QMenu(moreButton);
    menu->addAction(QStringLiteral("&Check All"), this, [this] { SetAllChecks(1); });
    menu->addAction(QStringLiteral("U&ncheck All"), this, [this] { SetAllChecks(0); });
    menu->addAction(QStringLiteral("&Invert All Checks"), this, [this] { SetAllChecks(2); });
    // In a sorted list the text decides the place of a row, so moving one by hand is offered just
    // for unsorted lists.
    if (!sorted) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Move &Up"), this, [this] {
            if (onMoveUp)
                onMoveUp();
        });
        menu->addAction(QStringLiteral("Move &Down"), this, [this] {
            if (onMoveDown)
                onMoveDown();
        });
    }
    moreButton->setMenu(menu);
    connect(addButton, &QPushButton::clicked, this, [this] {
        if (!onAdd)
            return;
        // Counted before the callback runs, so that an Add that brought no row, such as a
        // cancelled dialog, leaves the focus where it was.
        const int rows = list->count();
        onAdd();
        // The new row is selected: the focus goes to it, so that Enter then
        // means the dialog's default button, not Add once more.
        if (list->count() > rows)
            list->setFocus(Qt::OtherFocusReason);
    });
    connect(editButton, &QPushButton::clicked, this, [this] {
        if (onEdit)
            onEdit();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    // A double click on a row does the same as the Edit button, and passes through the same
    // callback.
    connect(list, &QListWidget::itemDoubleClicked, this, [this] {
        if (onEdit && Selected() >= 0)
            onEdit();
    });
    connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(editButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(moreButton);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    UpdateButtons();
}

// Returns the row the text ended up in, which the caller needs to keep its own data in the same
// order. In an unsorted list that is the end; in a sorted one the place is worked out from the
// texts that were there before the new row came in.
int CCheckListPanel::InsertRow(const std::string& text, int check)
{
    int row = list->count();
    if (m_sorted) {
        std::vector<std::string> rows;
        for (int i = 0; i < list->count(); ++i)
            rows.push_back(list->RowText(i));
        row = SortedInsertRow(rows, text);
    }
    const int added = list->AddRow(text, check);
    // AddRow chooses its own place, so the finished item, with its check, is moved if that is not
    // the wanted row. takeItem hands the item over without deleting it, and insertItem gives it
    // back to the list.
    if (added != row) {
        QListWidgetItem* item = list->takeItem(added);
        list->insertItem(row, item);
    }
    return row;
}

// The rows go without a call to onDelete, so the data behind them has to be cleared by the caller.
void CCheckListPanel::Clear()
{
    list->clear();
    UpdateButtons();
}

// Edit, Delete and More depend on a current row, while Add stays usable in an empty list.
void CCheckListPanel::UpdateButtons()
{
    const bool selected = Selected() >= 0;
    editButton->setEnabled(selected);
    deleteButton->setEnabled(selected);
    moreButton->setEnabled(selected);
}

// The mode is the check value to set, 0 or 1, or 2 to invert. When inverting, a row with check 1
// gets 0 and a row with any other state gets 1.
void CCheckListPanel::SetAllChecks(int mode)
{
    for (int i = 0; i < list->count(); ++i)
        list->SetCheck(i, mode == 2 ? (list->GetCheck(i) == 1 ? 0 : 1) : mode);
}

// The target is the row number the item has after the move, not before it. With A, B, C, D, a move
// from 1 to 3 takes B out, leaving A, C, D, and puts it back at 3: A, C, D, B. A row out of range,
// or a move onto itself, changes nothing.
void CCheckListPanel::MoveRow(int from, int to)
{
    if (from < 0 || to < 0 || from >= list->count() || to >= list->count() || from == to)
        return;
    QListWidgetItem* item = list->takeItem(from);
    list->insertItem(to, item);
    // Taking the item out makes another row current, so the moved one is made current again;
    // repeated moves then carry the same row along.
    list->setCurrentRow(to);
}

// Gives the current row, or -1 when there is none; the buttons and the double click go by this
// value.
int CCheckListPanel::Selected() const
{
    return list->currentRow();
}

// ---- analysis settings ----

CFileProfileAnalysisPage::CFileProfileAnalysisPage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("filesAnalysisPage"));
    queryMode = MakeCombo(this, "queryMode",
                          {"Default", "Include all", "Include specified", "Exclude all", "Exclude specified"});
    parametersLabel = new QLabel(QStringLiteral("Parameters to include:"), this);
    parameters = MakeEdit(this, "queryParameters");
    // The label has no mnemonic yet. UpdateQueryControls puts one in front of its text, and the
    // buddy set here is what makes that key lead to the edit box.
    parametersLabel->setBuddy(parameters);
    parametersHint = new QLabel(QStringLiteral("Separate parameters with spaces."), this);
    fileNameCase = MakeCombo(this, "fileNameCase", {"Default", "Keep unchanged", "Convert to lower case"});
    lowerCaseQueries = MakeCheck(this, "lowerCaseQueries", "Convert queries to &lower case");
    connect(queryMode, &QComboBox::currentIndexChanged, this, [this] { UpdateQueryControls(); });

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("&Query parameters in file names:"), queryMode);
    layout->addRow(parametersLabel, parameters);
    layout->addRow(QString(), parametersHint);
    layout->addRow(QStringLiteral("Case of file &names:"), fileNameCase);
    layout->addRow(lowerCaseQueries);
}

// A changed mode already updates the controls through its signal, but a mode equal to the one
// shown sends none, hence the call at the end.
void CFileProfileAnalysisPage::LoadData()
{
    queryMode->setCurrentIndex(ComboIndex(settings.QueryMode, queryMode->count()));
    parameters->setText(ToQt(settings.QueryParameters));
    fileNameCase->setCurrentIndex(ComboIndex(settings.FileNameCase, fileNameCase->count()));
    lowerCaseQueries->setChecked(settings.LowerCaseQueries);
    UpdateQueryControls();
}

void CFileProfileAnalysisPage::UpdateQueryControls()
{
    const int mode = queryMode->currentIndex();
    const bool enabled = QueryParametersEnabled(mode);
    parametersLabel->setEnabled(enabled);
    parameters->setEnabled(enabled);
    parametersHint->setEnabled(enabled);
    // The wording follows the mode, and the '&' in front makes its first letter the shortcut key.
    parametersLabel->setText(QLatin1Char('&') + ToQt(QueryParametersLabel(mode)));
}

bool CFileProfileAnalysisPage::SaveData()
{
    // The check comes before the first assignment, so a refused page leaves its settings untouched
    // as a whole. It sees the text as typed; blanks at the ends are cut off when the text is
    // stored.
    const PageError error = ValidateFilesAnalysisPage(queryMode->currentIndex(), FromQt(parameters->text()));
    if (error.Failed())
        return Refuse(error);
    settings.QueryMode = queryMode->currentIndex();
    settings.QueryParameters = TrimCopy(FromQt(parameters->text()));
    settings.FileNameCase = fileNameCase->currentIndex();
    settings.LowerCaseQueries = lowerCaseQueries->isChecked();
    return true;
}

// The three analysis pages name the same section of the help, so Help opens the same place from
// each tab.
std::string CFileProfileAnalysisPage::HelpTopic() const
{
    return "profileproperties_general.htm#customanalysissettings";
}

CProcessingProfileAnalysisPage::CProcessingProfileAnalysisPage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("processingAnalysisPage"));
    spidersAsVisitors = MakeCombo(this, "spidersAsVisitors", {"Default", "Yes", "No"});
    hostReporting = MakeCombo(this, "hostReporting", {"Default", "Enabled", "Disabled (reduces memory usage)"});
    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Count &spiders as visitors:"), spidersAsVisitors);
    layout->addRow(QStringLiteral("Host &reporting:"), hostReporting);
}

void CProcessingProfileAnalysisPage::LoadData()
{
    spidersAsVisitors->setCurrentIndex(ComboIndex(settings.SpidersAsVisitors, spidersAsVisitors->count()));
    hostReporting->setCurrentIndex(ComboIndex(settings.HostReporting, hostReporting->count()));
}

bool CProcessingProfileAnalysisPage::SaveData()
{
    settings.SpidersAsVisitors = spidersAsVisitors->currentIndex();
    settings.HostReporting = hostReporting->currentIndex();
    return true;
}

std::string CProcessingProfileAnalysisPage::HelpTopic() const
{
    return "profileproperties_general.htm#customanalysissettings";
}

namespace {

// A button's position in the result is also its id in the group and the number at the end of its
// object name, such as "timeZoneMode2" for the third. RadioIndex and SetRadio rely on the result
// holding nothing but radio buttons, since they cast without a check.
std::vector<QWidget*> MakeRadioGroup(QWidget* parent, QLayout* layout, const char* namePrefix,
                                     std::initializer_list<const char*> texts)
{
    std::vector<QWidget*> buttons;
    auto* group = new QButtonGroup(parent);
    KeepTabOnCheckedButton(group);
    int index = 0;
    for (const char* text : texts) {
        auto* button = new QRadioButton(QString::fromUtf8(text), parent);
        button->setObjectName(QString::fromLatin1(namePrefix) + QString::number(index));
        group->addButton(button, index++);
        layout->addWidget(button);
        buttons.push_back(button);
    }
    return buttons;
}

// Falls back to 0, the first button, when none is checked.
int RadioIndex(const std::vector<QWidget*>& buttons)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (static_cast<QRadioButton*>(buttons[i])->isChecked())
            return static_cast<int>(i);
    return 0;
}

// Needs at least one button, since a number out of range is turned into 0 and that button is then
// used. Checking one button unchecks the others of its group.
void SetRadio(const std::vector<QWidget*>& buttons, int index)
{
    static_cast<QRadioButton*>(buttons[static_cast<std::size_t>(ComboIndex(index, static_cast<int>(buttons.size())))])
        ->setChecked(true);
}

} // namespace

CTimeDateProfileAnalysisPage::CTimeDateProfileAnalysisPage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("timeDateAnalysisPage"));
    auto* zoneBox = new QGroupBox(QStringLiteral("Time Zone"), this);
    auto* zoneLayout = new QVBoxLayout(zoneBox);
    timeZoneButtons = MakeRadioGroup(zoneBox, zoneLayout, "timeZoneMode",
                                     {"&Default", "Use s&ystem time zone", "Use c&ustom time offset:"});
    timeOffset = MakeEdit(zoneBox, "timeOffset");
    // Signs, digits and one point: the range is checked when the page is saved.
    timeOffset->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*\\.?[0-9]*")), timeOffset));
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addSpacing(20);
    offsetRow->addWidget(timeOffset);
    offsetRow->addWidget(new QLabel(QStringLiteral("hours"), zoneBox));
    offsetRow->addStretch(1);
    zoneLayout->addLayout(offsetRow);

    auto* formatBox = new QGroupBox(QStringLiteral("Date Format"), this);
    auto* formatLayout = new QVBoxLayout(formatBox);
    dateFormatButtons = MakeRadioGroup(formatBox, formatLayout, "dateFormatMode",
                                       {"D&efault", "Use system date &format", "Use custom date for&mat:"});
    dateFormat = MakeEdit(formatBox, "dateFormat");
    auto* formatRow = new QHBoxLayout;
    formatRow->addSpacing(20);
    formatRow->addWidget(dateFormat);
    formatRow->addStretch(1);
    formatLayout->addLayout(formatRow);

    firstDayOfWeek = MakeCombo(this, "firstDayOfWeek", {"Default", "Sunday", "Monday"});
    auto* dayRow = new QHBoxLayout;
    auto* dayLabel = new QLabel(QStringLiteral("First day of &week:"), this);
    dayLabel->setBuddy(firstDayOfWeek);
    dayRow->addWidget(dayLabel);
    dayRow->addWidget(firstDayOfWeek);
    dayRow->addStretch(1);

    // The clicked signal comes from the user and not from setChecked, so LoadData has to call
    // UpdateEnabled itself.
    for (QWidget* button : timeZoneButtons)
        connect(static_cast<QRadioButton*>(button), &QRadioButton::clicked, this, [this] { UpdateEnabled(); });
    for (QWidget* button : dateFormatButtons)
        connect(static_cast<QRadioButton*>(button), &QRadioButton::clicked, this, [this] { UpdateEnabled(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(zoneBox);
    layout->addWidget(formatBox);
    layout->addLayout(dayRow);
    layout->addStretch(1);
}

void CTimeDateProfileAnalysisPage::LoadData()
{
    SetRadio(timeZoneButtons, settings.TimeZoneMode);
    // Up to ten significant digits without trailing zeros: 5.5 is shown as "5.5" and -3.0 as "-3".
    timeOffset->setText(QString::number(settings.CustomTimeOffset, 'g', 10));
    SetRadio(dateFormatButtons, settings.DateFormatMode);
    dateFormat->setText(ToQt(settings.CustomDateFormat));
    firstDayOfWeek->setCurrentIndex(ComboIndex(settings.FirstDayOfWeek, firstDayOfWeek->count()));
    UpdateEnabled();
}

// Button 2 is the third of each group, the custom choice; a button added before it would shift
// this number and the stored modes alike.
void CTimeDateProfileAnalysisPage::UpdateEnabled()
{
    timeOffset->setEnabled(RadioIndex(timeZoneButtons) == 2);
    dateFormat->setEnabled(RadioIndex(dateFormatButtons) == 2);
}

bool CTimeDateProfileAnalysisPage::SaveData()
{
    // Filled by the validation from the text, and stored only when the page passes.
    double offset = 0;
    // The modes are not passed on, so both texts are checked whichever button is chosen. That is
    // how an error can concern a box that is disabled at the moment.
    const PageError error =
        ValidateTimeDateAnalysisPage(FromQt(timeOffset->text()), FromQt(dateFormat->text()), offset);
    if (error.Failed()) {
        // A disabled box cannot take the focus: the message names it, so it opens.
        if (QWidget* field = findChild<QWidget*>(ToQt(error.field)))
            field->setEnabled(true);
        return Refuse(error);
    }
    // Text in a box whose button is not chosen is stored as well, so it is there again when the
    // user goes back to the custom choice.
    settings.TimeZoneMode = RadioIndex(timeZoneButtons);
    settings.CustomTimeOffset = offset;
    settings.DateFormatMode = RadioIndex(dateFormatButtons);
    settings.CustomDateFormat = FromQt(dateFormat->text());
    settings.FirstDayOfWeek = firstDayOfWeek->currentIndex();
    return true;
}

std::string CTimeDateProfileAnalysisPage::HelpTopic() const
{
    return "profileproperties_general.htm#customanalysissettings";
}

// Changes the settings only when the user leaves with OK; after Cancel they are as they were, and
// the result is false.
bool EditAnalysisSettings(CAnalysisSettings& settings, QWidget* parent)
{
    CProfilePageSheet sheet(QStringLiteral("Analysis Settings"), parent);
    CFileProfileAnalysisPage files;
    CProcessingProfileAnalysisPage processing;
    CTimeDateProfileAnalysisPage timeDate;
    // Each page gets a full copy but edits just its own part of it.
    files.settings = processing.settings = timeDate.settings = settings;
    sheet.AddPage(&files, QStringLiteral("Files"));
    sheet.AddPage(&processing, QStringLiteral("Processing"));
    sheet.AddPage(&timeDate, QStringLiteral("Date && Time"));
    // The pages are destroyed before the sheet that holds them.
    const bool ok = sheet.RunModal();
    if (!ok)
        return false;
    // Put together field by field, because each page's copy still has the old values for the
    // fields of the other two. Taking one copy whole would undo what was changed on the other
    // tabs. A new setting therefore needs a line here as well as in its page.
    CAnalysisSettings result = settings;
    result.QueryMode = files.settings.QueryMode;
    result.QueryParameters = TrimCopy(files.settings.QueryParameters);
    result.FileNameCase = files.settings.FileNameCase;
    result.LowerCaseQueries = files.settings.LowerCaseQueries;
    result.SpidersAsVisitors = processing.settings.SpidersAsVisitors;
    result.HostReporting = processing.settings.HostReporting;
    result.TimeZoneMode = timeDate.settings.TimeZoneMode;
    result.CustomTimeOffset = timeDate.settings.CustomTimeOffset;
    result.DateFormatMode = timeDate.settings.DateFormatMode;
    result.CustomDateFormat = timeDate.settings.CustomDateFormat;
    result.FirstDayOfWeek = timeDate.settings.FirstDayOfWeek;
    settings = result;
    return true;
}

// ---- general ----

CGeneralProfilePage::CGeneralProfilePage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("generalPage"));
    nameEdit = MakeEdit(this, "name");
    domainEdit = MakeEdit(this, "domain");
    indexEdit = MakeEdit(this, "indexPage");
    // The grey examples below the fields are no defaults: an empty field
    // says that it must be filled in.
    domainEdit->setPlaceholderText(QStringLiteral("Required"));
    indexEdit->setPlaceholderText(QStringLiteral("Required"));
    dnsBox = MakeCheck(this, "dnsLookup", "Lookup DNS na&mes");
    titlesBox = MakeCheck(this, "retrievePageTitles", "&Retrieve page titles");
    cacheBox = MakeCheck(this, "cacheResults", "Cache analysis r&esults");
    customBox = MakeCheck(this, "customAnalysis", "Custom analysis &settings");
    customizeButton = new QPushButton(QStringLiteral("Customi&ze..."), this);
    customizeButton->setObjectName(QStringLiteral("customizeButton"));
    clearCacheButton = new QPushButton(QStringLiteral("C&lear Cache"), this);
    clearCacheButton->setObjectName(QStringLiteral("clearCacheButton"));
    // The editor is held as a function, so something other than the dialog can be put in its
    // place; OnCustomize does nothing if it is empty.
    customize = [this](CAnalysisSettings& settings) { return EditAnalysisSettings(settings, this); };

    connect(customBox, &QCheckBox::clicked, this, [this] { UpdateButtons(); });
    connect(cacheBox, &QCheckBox::clicked, this, [this] { UpdateButtons(); });
    connect(customizeButton, &QPushButton::clicked, this, [this] { OnCustomize(); });
    connect(clearCacheButton, &QPushButton::clicked, this, [this] { OnClearCache(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Profile n&ame:"), nameEdit);
    form->addRow(QStringLiteral("&Domain:"), domainEdit);
    auto* domainHint = new QLabel(QStringLiteral("Example: www.example.com"), this);
    // Disabled only to show the example in grey.
    domainHint->setEnabled(false);
    form->addRow(QString(), domainHint);
    form->addRow(QStringLiteral("&Index page:"), indexEdit);
    auto* indexHint = new QLabel(QStringLiteral("Example: index.htm"), this);
    indexHint->setEnabled(false);
    form->addRow(QString(), indexHint);

    auto* grid = new QGridLayout;
    grid->addWidget(dnsBox, 0, 0);
    grid->addWidget(titlesBox, 1, 0);
    grid->addWidget(cacheBox, 2, 0);
    grid->addWidget(clearCacheButton, 2, 1);
    grid->addWidget(customBox, 3, 0);
    grid->addWidget(customizeButton, 3, 1);
    grid->setColumnStretch(2, 1);
    // Row by row, as they stand.
    QWidget::setTabOrder(cacheBox, clearCacheButton);
    QWidget::setTabOrder(clearCacheButton, customBox);
    QWidget::setTabOrder(customBox, customizeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addStretch(1);
}

// Copies into the page's fields and does not touch the controls; LoadData has to follow for the
// values to be seen. The cache path is taken along for the Clear Cache button and is not written
// back by StoreToProfile.
void CGeneralProfilePage::LoadFromProfile(const CProfile& profile)
{
    cachePath = profile.GetDefaultAnalysisCachePath();
    name = profile.Name;
    indexPage = profile.IndexFile;
    domain = profile.Domain;
    dnsLookup = profile.DNSLookup;
    retrievePageTitles = profile.RetrievePageTitles;
    cacheResults = profile.CacheAnalysisResults;
    customAnalysis = profile.CustomAnalysisSettings;
    analysisSettings = profile.AnalysisSettings;
}

// Writes what SaveData last accepted, not what the controls show. The custom settings are stored
// even when their box is off, so they are kept for when it is turned on again.
void CGeneralProfilePage::StoreToProfile(CProfile& profile) const
{
    profile.Name = name;
    profile.IndexFile = indexPage;
    profile.Domain = domain;
    profile.DNSLookup = dnsLookup;
    profile.RetrievePageTitles = retrievePageTitles;
    profile.CacheAnalysisResults = cacheResults;
    profile.CustomAnalysisSettings = customAnalysis;
    profile.AnalysisSettings = analysisSettings;
}

void CGeneralProfilePage::LoadData()
{
    nameEdit->setText(ToQt(name));
    indexEdit->setText(ToQt(indexPage));
    domainEdit->setText(ToQt(domain));
    dnsBox->setChecked(dnsLookup);
    titlesBox->setChecked(retrievePageTitles);
    cacheBox->setChecked(cacheResults);
    customBox->setChecked(customAnalysis);
    UpdateButtons();
}

// The three texts are checked together before a field is changed. The check boxes need no check
// and are taken over only once the texts have passed.
bool CGeneralProfilePage::SaveData()
{
    const std::string newName = FromQt(nameEdit->text());
    const std::string newDomain = FromQt(domainEdit->text());
    const std::string newIndex = FromQt(indexEdit->text());
    const PageError error = ValidateGeneralPage(newName, newDomain, newIndex);
    UpdateButtons();
    if (error.Failed())
        return Refuse(error);
    name = newName;
    domain = newDomain;
    indexPage = newIndex;
    dnsLookup = dnsBox->isChecked();
    retrievePageTitles = titlesBox->isChecked();
    cacheResults = cacheBox->isChecked();
    customAnalysis = customBox->isChecked();
    return true;
}

// The cache button goes by the box as it stands now, saved or not, together with the path that
// came from the profile.
void CGeneralProfilePage::UpdateButtons()
{
    customizeButton->setEnabled(customBox->isChecked());
    clearCacheButton->setEnabled(ClearCacheEnabled(cacheBox->isChecked(), cachePath));
}

// The editor works on a copy, so a cancelled dialog leaves nothing half changed. Accepted settings
// go into the page's field at once, without waiting for SaveData, but reach a profile only through
// StoreToProfile.
void CGeneralProfilePage::OnCustomize()
{
    CAnalysisSettings copy = analysisSettings;
    if (customize && customize(copy)) {
        copy.QueryParameters = TrimCopy(copy.QueryParameters);
        analysisSettings = copy;
    }
}

void CGeneralProfilePage::OnClearCache()
{
    ClearAnalysisCache(cachePath, this);
}

std::string CGeneralProfilePage::HelpTopic() const
{
    return "profileproperties_general.htm";
}

// ---- Apache log format ----

CApacheLogFormatPage::CApacheLogFormatPage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("apacheFormatPage"));
    preset = new QComboBox(this);
    preset->setObjectName(QStringLiteral("preset"));
    // The row number is used as the format's subtype, so these items have to come in the order of
    // the subtypes.
    for (const std::string& item : ApacheFormatItems())
        preset->addItem(ToQt(item));
    formatString = MakeEdit(this, "formatString");
    formatString->setMinimumWidth(420);
    domainBox = MakeCheck(this, "fileNameIncludesDomain", "File name may include &domain");
    hint = new QLabel(QStringLiteral("Quote characters around fields need not be written in the format string."),
                      this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    separatorLabel = new QLabel(QStringLiteral("Field se&parator:"), this);
    separator = MakeCombo(this, "fieldSeparator", {"Space", "Tab"});
    separatorLabel->setBuddy(separator);
    sample = new CSampleLineBox(this);
    sample->setObjectName(QStringLiteral("sampleLine"));
    sampleLabel = new QLabel(QStringLiteral("Sample &log line:"), this);
    sampleLabel->setBuddy(sample);

    // Connected once the list is filled and the sample box exists, as Update uses them both. The
    // signals for the text and the domain box come from the user alone, so Update can set those
    // controls without calling itself again.
    connect(preset, &QComboBox::currentIndexChanged, this, [this] { Update(); });
    connect(formatString, &QLineEdit::textEdited, this, [this] { Update(); });
    connect(domainBox, &QCheckBox::clicked, this, [this] { Update(); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Apache log format:"), preset);
    form->addRow(QStringLiteral("Format &string:"), formatString);
    form->addRow(QString(), hint);
    form->addRow(QString(), domainBox);
    form->addRow(separatorLabel, separator);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(sampleLabel);
    layout->addWidget(sample);
    // Room the page has beyond what it needs goes below the sample, not
    // between it and its label.
    layout->addStretch(1);
}

void CApacheLogFormatPage::LoadData()
{
    format.Format = CLogFormat::Apache;
    // Without the block, choosing the custom row would run Update before the boxes below are
    // filled, and it would copy their old contents over the format that is being loaded.
    const QSignalBlocker block(preset);
    preset->setCurrentIndex(ComboIndex(format.FormatSubType, preset->count()));
    formatString->setText(ToQt(format.CustomFormat));
    domainBox->setChecked(format.FileNameIncludesDomain);
    separator->setCurrentIndex(ComboIndex(format.FieldSeparator, separator->count()));
    Update();
}

// Data flows in one of two directions. For the custom format the boxes are the source and are read
// into the format; for a preset the format is the source and the boxes show what it stands for.
// Since the boxes then hold the preset's text, a user who switches to custom starts from that
// text.
void CApacheLogFormatPage::Update()
{
    format.FormatSubType = preset->currentIndex();
    const bool custom = format.Format == CLogFormat::Apache && format.FormatSubType == CLogFormat::CustomSubType;
    // Read-only instead of disabled, so that a preset's text can still be selected and copied.
    formatString->setReadOnly(!custom);
    domainBox->setEnabled(custom);
    hint->setEnabled(custom);
    separatorLabel->setEnabled(custom);
    separator->setEnabled(custom);
    if (custom) {
        format.CustomFormat = FromQt(formatString->text());
        format.FileNameIncludesDomain = domainBox->isChecked();
        format.FieldSeparator = separator->currentIndex();
    } else {
        bool flag = false;
        std::string text;
        int32_t sep = 0;
        format.GetApacheFormat(flag, text, sep);
        // Setting the text moves the cursor and clears the undo history, so it is left alone when
        // it is already right.
        if (FromQt(formatString->text()) != text)
            formatString->setText(ToQt(text));
        domainBox->setChecked(flag);
        separator->setCurrentIndex(ComboIndex(sep, separator->count()));
    }
    // Comes last, so that the sample is made from the format as both branches above have left it.
    sample->SetLine(ToQt(GetSampleLine(format)));
}

bool CApacheLogFormatPage::SaveData()
{
    // The controls are gathered in a copy and the copy is checked, so a refused page leaves the
    // format as it was.
    CLogFormat taken = format;
    taken.Format = CLogFormat::Apache;
    taken.FormatSubType = preset->currentIndex();
    taken.CustomFormat = FromQt(formatString->text());
    taken.FileNameIncludesDomain = domainBox->isChecked();
    taken.FieldSeparator = separator->currentIndex();
    const PageError error = ValidateApacheFormatPage(taken);
    if (error.Failed())
        return Refuse(error);
    format = taken;
    return true;
}

std::string CApacheLogFormatPage::HelpTopic() const
{
    return "log_formats.htm";
}

// ---- time range ----

namespace {

// Fields that form no real date, such as 30 February, give an invalid QDate rather than one moved
// to the next month.
QDate ToQDate(const CivilDateTime& value)
{
    return QDate(value.year, value.month, value.day);
}

QTime ToQTime(const CivilDateTime& value)
{
    return QTime(value.hour, value.minute, value.second);
}

// Fills the date part alone; the time stays as CivilDateTime sets it up. SaveData passes date and
// time on as separate values, so neither half needs the other.
CivilDateTime FromQDate(const QDate& date)
{
    CivilDateTime value;
    value.year = date.year();
    value.month = date.month();
    value.day = date.day();
    return value;
}

CivilDateTime FromQTime(const QTime& time)
{
    CivilDateTime value;
    value.hour = time.hour();
    value.minute = time.minute();
    value.second = time.second();
    return value;
}

} // namespace

CTimeRangeProfilePage::CTimeRangeProfilePage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("timeRangePage"));
    kindCombo = new QComboBox(this);
    kindCombo->setObjectName(QStringLiteral("kind"));
    // The combo box has one row for each entry in the same order, so a row number can be used
    // directly as an index into the table.
    for (const TimeRangeEntry& entry : TimeRangeEntries())
        kindCombo->addItem(QString::fromUtf8(entry.text));
    fromLabel = new QLabel(QStringLiteral("&From"), this);
    toLabel = new QLabel(QStringLiteral("&to"), this);
    auto makeDate = [this](const char* name) {
        auto* edit = new QDateEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setCalendarPopup(true);
        // Wider than the valid span, so that a date outside it is refused
        // with a message instead of being clamped silently.
        edit->setDateRange(QDate(1900, 1, 1), QDate(2100, 12, 31));
        edit->setDate(QDate(2000, 1, 1));
        return edit;
    };
    auto makeTime = [this](const char* name) {
        auto* edit = new QTimeEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        // Seconds are shown because a range may end at 23:59:59.
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return edit;
    };
    fromDate = makeDate("fromDate");
    fromTime = makeTime("fromTime");
    toDate = makeDate("toDate");
    toTime = makeTime("toTime");
    lastLabel = new QLabel(QStringLiteral("Analyze information for the &last"), this);
    countEdit = MakeEdit(this, "count");
    lastLabel->setBuddy(countEdit);
    fromLabel->setBuddy(fromDate);
    toLabel->setBuddy(toDate);
    // Lets in digits only, but also an empty box and a number of any length. SaveData therefore
    // passes the text on as it is and leaves the number to the validation.
    countEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), countEdit));
    countEdit->setMaximumWidth(80);
    unitLabel = new QLabel(this);
    unitLabel->setObjectName(QStringLiteral("unit"));
    additionalBox = MakeCheck(this, "additionalTimeRanges", "Create HTML reports for a&dditional time ranges");
    // Connected after the list is filled, when the widgets Arrange shows and hides all exist.
    connect(kindCombo, &QComboBox::currentIndexChanged, this, [this] { Arrange(); });

    // With the system format chosen, the pickers keep the format of the locale they start with.
    if (g_options.UseSystemDateFormat == false)
        SetDatePicture(ConvertDateFormatToPicture(g_options.CustomDateFormat));

    auto* grid = new QGridLayout;
    grid->addWidget(fromLabel, 0, 0);
    grid->addWidget(fromDate, 0, 1);
    grid->addWidget(fromTime, 0, 2);
    grid->addWidget(toLabel, 1, 0);
    grid->addWidget(toDate, 1, 1);
    grid->addWidget(toTime, 1, 2);
    grid->setColumnStretch(3, 1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(lastLabel);
    countRow->addWidget(countEdit);
    countRow->addWidget(unitLabel);
    countRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    auto* kindLabel = new QLabel(QStringLiteral("Time &range:"), this);
    kindLabel->setBuddy(kindCombo);
    layout->addWidget(kindLabel);
    layout->addWidget(kindCombo);
    layout->addLayout(grid);
    layout->addLayout(countRow);
    layout->addWidget(additionalBox);
    layout->addStretch(1);
}

void CTimeRangeProfilePage::SetDatePicture(const std::string& picture)
{
    // The picture quotes its separators as the pickers' notation does, and
    // wraps the whole in a pair of quote pairs that the pickers here would
    // show as quote characters.
    std::string text = picture;
    // For example, ''dd'.'MM'.'yyyy'' has 18 characters; the 14 from position 2 on are
    // dd'.'MM'.'yyyy. The least length of 4 makes sure that the two pairs are different
    // characters: a text of just two quotes would match at both ends, and size - 4 would wrap
    // round to a huge number.
    if (text.size() >= 4 && text.compare(0, 2, "''") == 0 && text.compare(text.size() - 2, 2, "''") == 0)
        text = text.substr(2, text.size() - 4);
    // An empty picture, or one that held only the two pairs, leaves the pickers with the format
    // they have.
    if (text.empty())
        return;
    fromDate->setDisplayFormat(ToQt(text));
    toDate->setDisplayFormat(ToQt(text));
}

void CTimeRangeProfilePage::LoadFromProfile(const CProfile& profile)
{
    kind = profile.TimeRange;
    start = profile.CustomStart;
    end = profile.CustomEnd;
    count = profile.PeriodCount;
    additional = profile.AdditionalTimeRanges;
}

void CTimeRangeProfilePage::StoreToProfile(CProfile& profile) const
{
    profile.TimeRange = kind;
    profile.CustomStart = start;
    profile.CustomEnd = end;
    profile.PeriodCount = count;
    profile.AdditionalTimeRanges = additional;
}

void CTimeRangeProfilePage::LoadData()
{
    {
        // The signal is held back because Arrange is called right after this block in any case,
        // which also covers a row that was already the current one and would send no signal.
        const QSignalBlocker block(kindCombo);
        kindCombo->setCurrentIndex(TimeRangeRowOfKind(kind));
    }
    Arrange();
    if (kind == TimeRangeCustom) {
        const CivilDateTime from = TimeToCivil(start);
        const CivilDateTime to = TimeToCivil(end);
        fromDate->setDate(ToQDate(from));
        fromTime->setTime(ToQTime(from));
        toDate->setDate(ToQDate(to));
        toTime->setTime(ToQTime(to));
    } else {
        // Without a custom range there are no stored times to show, so the pickers offer whole
        // days, from the first second to the last. The dates stay as they are, which in a new page
        // is 1 January 2000.
        fromTime->setTime(QTime(0, 0, 0));
        toTime->setTime(QTime(23, 59, 59));
    }
    // A kind without a count gets "2" as a starting value, which the user sees on changing to a
    // kind that has one.
    countEdit->setText(TimeRangeMaxCount(kind) > 0 ? QString::number(count) : QStringLiteral("2"));
    additionalBox->setChecked(additional);
}

// Decides between two rows of controls by the largest count of the chosen kind. Above 0, the count
// with its unit is shown; at 0, the dates and times are shown instead, and they can be edited only
// for the custom range. Only the layout changes here, so values typed earlier survive a look at
// other kinds.
void CTimeRangeProfilePage::Arrange()
{
    const int row = kindCombo->currentIndex();
    // With no row chosen, the stored kind decides, as -1 must not be used as an index into the
    // table.
    const int32_t selected = row >= 0 ? TimeRangeEntries()[static_cast<std::size_t>(row)].kind : kind;
    const bool custom = selected == TimeRangeCustom;
    const int32_t maxCount = TimeRangeMaxCount(selected);
    for (QWidget* widget : std::initializer_list<QWidget*>{fromLabel, toLabel, fromDate, fromTime, toDate, toTime}) {
        widget->setEnabled(custom);
        widget->setVisible(maxCount == 0);
    }
    lastLabel->setVisible(maxCount > 0);
    countEdit->setVisible(maxCount > 0);
    unitLabel->setVisible(maxCount > 0);
    if (row >= 0)
        unitLabel->setText(QString::fromUtf8(TimeRangeEntries()[static_cast<std::size_t>(row)].unit));
}

// Hands over everything the controls hold, the hidden ones included, and leaves it to the
// validation to use what the chosen row needs.
bool CTimeRangeProfilePage::SaveData()
{
    TimeRangeInput input;
    input.row = kindCombo->currentIndex();
    input.fromDate = FromQDate(fromDate->date());
    input.fromTime = FromQTime(fromTime->time());
    input.toDate = FromQDate(toDate->date());
    input.toTime = FromQTime(toTime->time());
    input.countText = FromQt(countEdit->text());
    // Starts from the present values, so whatever the validation does not set for this kind stays
    // as it was. The fields take them over only after the check has passed.
    TimeRangePageValues values{kind, start, end, count};
    const PageError error = ValidateTimeRangePage(input, values);
    if (error.Failed())
        return Refuse(error);
    kind = values.kind;
    start = values.start;
    end = values.end;
    count = values.count;
    additional = additionalBox->isChecked();
    return true;
}

std::string CTimeRangeProfilePage::HelpTopic() const
{
    return "profileproperties_timerange.htm";
}
