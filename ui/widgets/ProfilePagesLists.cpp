// The profile pages built around lists: log files (with its entries and the
// Apache format), tracking, landing pages and goals.

#include "ui/widgets/ProfilePages.h"

#include "foundation/TextUtils.h"
#include "platform/DocumentOpener.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/SmallDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The object name is more than a label for tests: InitialFocus looks a field up by it with
// findChild, so a name given here has to stay equal to the one that the page logic returns. The
// parent owns the edit, and nobody else deletes it.
QLineEdit* MakeEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The text is read as UTF-8, and an ampersand in it marks the shortcut letter, so a caller has to
// pick a letter that is still free among the controls visible at the same time.
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Being disabled gives the hint its grey look. A hint that a page enables and disables itself, as
// CLandingPagePage::UpdateEnabled does, loses this fixed grey and follows its check box instead.
QLabel* MakeHint(QWidget* parent, const char* text)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setEnabled(false);
    return label;
}

// The address of the page that explains the tracking code.
const char kTrackingCodeUrl[] = "https://www.norvale.example/tracking-code.htm";

} // namespace

// ---- log files ----

CLogFilesProfilePage::CLogFilesProfilePage(QWidget* parent) : CProfilePage(parent)
{
    // All four location groups are built at once and stay alive; Arrange shows the one that fits
    // the location. What was typed in a hidden group is therefore still there when the user
    // switches back, and ReadControls can read each field without asking which group is visible.
    setObjectName(QStringLiteral("logFilesPage"));
    location = new QComboBox(this);
    location->setObjectName(QStringLiteral("location"));

    localGroup = new QWidget(this);
    {
        filePath = MakeEdit(localGroup, "filePath");
        auto* browse = new QPushButton(QStringLiteral("B&rowse..."), localGroup);
        browse->setObjectName(QStringLiteral("browseButton"));
        connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
        auto* grid = new QGridLayout(localGroup);
        grid->setContentsMargins(0, 0, 0, 0);
        // A grid layout does not tie a label to its field as QFormLayout::addRow does with the
        // rows further down, so the buddy is set by hand. Without it the letter in the label would
        // not move the focus to the path.
        auto* pathLabel = new QLabel(QStringLiteral("&Path:"), localGroup);
        pathLabel->setBuddy(filePath);
        grid->addWidget(pathLabel, 0, 0);
        grid->addWidget(filePath, 0, 1);
        grid->addWidget(browse, 0, 2);
        grid->addWidget(MakeHint(localGroup, "Separate several file names or masks with ';'. Wildcards are "
                                             "allowed."), 1, 1, 1, 2);
        grid->addWidget(MakeHint(localGroup, "Example: /var/log/apache2/*.gz; /var/log/apache2/*.zip"), 2, 1, 1, 2);
    }
    ftpGroup = new QWidget(this);
    {
        ftpPath = MakeEdit(ftpGroup, "ftpPath");
        ftpServer = MakeEdit(ftpGroup, "ftpServer");
        ftpUser = MakeEdit(ftpGroup, "ftpUserName");
        ftpPassword = MakeEdit(ftpGroup, "ftpPassword");
        ftpPassword->setEchoMode(QLineEdit::Password);
        ftpPort = MakeEdit(ftpGroup, "ftpPort");
        // The pattern keeps out everything but digits while typing, yet it lets an empty text and
        // a number such as 99999 through. That is why SaveData passes the port on as text to the
        // validation instead of converting it itself.
        ftpPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ftpPort));
        ftpPort->setMaximumWidth(80);
        ftpPassive = MakeCheck(ftpGroup, "ftpPassive", "Passi&ve FTP mode");
        auto* form = new QFormLayout(ftpGroup);
        form->setContentsMargins(0, 0, 0, 0);
        form->addRow(QStringLiteral("F&ile path:"), ftpPath);
        form->addRow(QString(), MakeHint(ftpGroup, "Example: /logs/access*.gz"));
        form->addRow(QStringLiteral("FTP &server:"), ftpServer);
        form->addRow(QStringLiteral("&Username:"), ftpUser);
        form->addRow(QStringLiteral("Pass&word:"), ftpPassword);
        // Not O: a desktop that underlines letters in OK takes that one.
        form->addRow(QStringLiteral("Po&rt:"), ftpPort);
        form->addRow(QString(), ftpPassive);
    }
    // Some letters, such as U for the user name and W for the password, are used in the FTP group
    // as well. They do not clash because Arrange never shows both groups together; a control that
    // is visible with either group needs another letter.
    httpGroup = new QWidget(this);
    {
        httpPath = MakeEdit(httpGroup, "httpPath");
        httpUser = MakeEdit(httpGroup, "httpUserName");
        httpPassword = MakeEdit(httpGroup, "httpPassword");
        httpPassword->setEchoMode(QLineEdit::Password);
        auto* form = new QFormLayout(httpGroup);
        form->setContentsMargins(0, 0, 0, 0);
        form->addRow(QStringLiteral("U&RL:"), httpPath);
        form->addRow(QString(), MakeHint(httpGroup, "Example: http://www.example.com/logs/access.log"));
        // A heading of the two fields below, which have letters of their own.
        auto* authentication = new QLabel(QStringLiteral("Authentication information (if required):"), httpGroup);
        authentication->setWordWrap(true);
        form->addRow(authentication);
        form->addRow(QStringLiteral("&Username:"), httpUser);
        form->addRow(QStringLiteral("Pass&word:"), httpPassword);
    }
    multipleGroup = new QWidget(this);
    {
        // An unsorted panel, since the user decides the order with the move commands. The whole
        // page relies on row i of this list standing for listed[i], so each handler that adds,
        // removes or moves a row has to do the same to listed.
        sources = new CCheckListPanel(false, multipleGroup);
        sources->list->setObjectName(QStringLiteral("sourceList"));
        sources->onAdd = [this] { OnAdd(); };
        sources->onEdit = [this] { OnEdit(); };
        sources->onDelete = [this] { OnDelete(); };
        sources->onMoveUp = [this] { OnMove(-1); };
        sources->onMoveDown = [this] { OnMove(1); };
        loadBalancedBox = MakeCheck(multipleGroup, "loadBalanced", "Analyze log files from load balanced ser&vers");
        auto* box = new QVBoxLayout(multipleGroup);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(sources, 1);
        box->addWidget(loadBalancedBox);
    }

    formatRow = new QWidget(this);
    {
        formatCombo = new QComboBox(formatRow);
        formatCombo->setObjectName(QStringLiteral("logFormat"));
        // The order of these names is part of the data: LoadData uses LogFormat.Format as the row
        // and ReadControls stores the row as the format. A new name belongs where its CLogFormat
        // value says, or saved profiles would show a different format.
        for (const char* item : {"Auto", "Apache", "IIS", "Amazon S3", "Amazon ELB"})
            formatCombo->addItem(QString::fromLatin1(item));
        // Not C, which a desktop that underlines letters gives Cancel.
        customButton = new QPushButton(QStringLiteral("Custo&m..."), formatRow);
        customButton->setObjectName(QStringLiteral("customButton"));
        auto* row = new QHBoxLayout(formatRow);
        row->setContentsMargins(0, 0, 0, 0);
        auto* formatLabel = new QLabel(QStringLiteral("Log forma&t:"), formatRow);
        formatLabel->setBuddy(formatCombo);
        row->addWidget(formatLabel);
        row->addWidget(formatCombo);
        row->addWidget(customButton);
        row->addStretch(1);
        // This signal also comes when LoadData changes the row, but not when the row stays the
        // same. LoadData therefore sets the button once more itself.
        connect(formatCombo, &QComboBox::currentIndexChanged, this,
                [this](int index) { customButton->setEnabled(index == CLogFormat::Apache); });
        connect(customButton, &QPushButton::clicked, this, [this] { OnCustomFormat(); });
    }
    serverRow = new QWidget(this);
    {
        serverBox = MakeCheck(serverRow, "serverNameBox", "Load balanced &server name:");
        serverName = MakeEdit(serverRow, "serverName");
        auto* row = new QHBoxLayout(serverRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(serverBox);
        row->addWidget(serverName, 1);
        // The clicked signal comes from the user and not from setChecked, so LoadData has to set
        // the state of the field on its own. Clearing the box disables the name but keeps its
        // text.
        connect(serverBox, &QCheckBox::clicked, this, [this](bool on) { serverName->setEnabled(on); });
    }
    trackingBox = MakeCheck(this, "trackingCode", "Use trac&king code to add more data to log files");
    getCodeButton = new QPushButton(QStringLiteral("&Get Code"), this);
    getCodeButton->setObjectName(QStringLiteral("getCodeButton"));
    // Like the server name box, this reacts to the user alone; LoadData brings the button in line
    // with the loaded value.
    connect(trackingBox, &QCheckBox::clicked, this, [this](bool on) { getCodeButton->setEnabled(on); });
    connect(getCodeButton, &QPushButton::clicked, this, [] { GetDocumentOpener().Open(kTrackingCodeUrl); });

    downloadNote = new QLabel(QStringLiteral("This version does not download logs from FTP or HTTP locations: "
                                             "the settings are kept, and Analyze reads only local log files."),
                              this);
    downloadNote->setObjectName(QStringLiteral("downloadNote"));
    downloadNote->setTextFormat(Qt::PlainText);
    downloadNote->setWordWrap(true);

    connect(location, &QComboBox::currentIndexChanged, this, [this] { Arrange(); });
    // A tick in the list changes whether the note is needed, because an unticked FTP or HTTP entry
    // does not count. The signal can arrive while a row has been put in and its record has not,
    // which UpdateDownloadNote allows for.
    connect(sources->list, &QListWidget::itemChanged, this, [this] { UpdateDownloadNote(); });

    // The entry dialog reuses this same page class in entry mode. The inner page is created when
    // the dialog is asked for and not while the outer page is built; otherwise each page would
    // build another one without end. The caller's entry changes on OK alone.
    editEntry = [this](CLogSource& entry, bool loadBalancedList) {
        CLogFilesProfilePage page;
        page.entryMode = true;
        page.loadBalancedEntry = loadBalancedList;
        page.source = entry;
        page.LoadData();
        CPageDlg dialog(this);
        dialog.title = QStringLiteral("Log Location");
        dialog.page = &page;
        dialog.pageTakesFocus = true;
        // Prepare and exec are called separately here, so that the focus can be put on the field
        // of the current location in between.
        dialog.Prepare();
        if (QWidget* focus = page.InitialFocus())
            focus->setFocus();
        const bool ok = dialog.exec() == QDialog::Accepted;
        // The page lives on the stack and was declared before the dialog, so the dialog is
        // destroyed first. A page that was still its child would be deleted by it and then
        // destroyed a second time, hence it is detached before the lambda ends.
        page.setParent(nullptr);
        if (ok)
            entry = page.source;
        return ok;
    };
    // Works on a copy inside its own page, so Cancel leaves the format given by the caller as it
    // was. The page is detached from the dialog for the same reason as in editEntry.
    editApacheFormat = [this](CLogFormat& format) {
        CApacheLogFormatPage page;
        page.format = format;
        page.LoadData();
        CPageDlg dialog(this);
        dialog.title = QStringLiteral("Apache Log Format");
        dialog.page = &page;
        dialog.pageTakesFocus = true;
        const bool ok = dialog.RunModal();
        page.setParent(nullptr);
        if (ok)
            format = page.format;
        return ok;
    };

    auto* top = new QHBoxLayout;
    auto* locationLabel = new QLabel(QStringLiteral("&Location:"), this);
    locationLabel->setBuddy(location);
    top->addWidget(locationLabel);
    top->addWidget(location);
    top->addStretch(1);
    auto* tracking = new QHBoxLayout;
    tracking->addWidget(trackingBox);
    tracking->addWidget(getCodeButton);
    tracking->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(downloadNote);
    layout->addWidget(localGroup);
    layout->addWidget(ftpGroup);
    layout->addWidget(httpGroup);
    // The list takes the spare height while it is visible. With the list hidden its stretch does
    // not count, and the empty space at the end of the layout takes the height, which keeps the
    // fields at the top.
    layout->addWidget(multipleGroup, 1);
    layout->addWidget(formatRow);
    layout->addWidget(serverRow);
    layout->addLayout(tracking);
    layout->addStretch(0);
}

// Copies the values into the members and leaves the controls alone; LoadData has to follow before
// the user sees them.
void CLogFilesProfilePage::LoadFromProfile(const CProfile& profile)
{
    source = profile.MainLogSource;
    listed = profile.LogSources;
    loadBalanced = profile.LoadBalancedLogs;
    trackingCode = profile.TrackingCode;
}

// Writes the members and not the controls, so it gives the edited values only after a SaveData
// that returned true.
void CLogFilesProfilePage::StoreToProfile(CProfile& profile) const
{
    profile.MainLogSource = source;
    profile.LogSources = listed;
    profile.LoadBalancedLogs = loadBalanced;
    profile.TrackingCode = trackingCode;
}

void CLogFilesProfilePage::LoadData()
{
    {
        // Clearing and refilling the combo box would send currentIndexChanged several times and
        // run Arrange on controls that are not loaded yet. The signals stay blocked for this
        // block, which is why Arrange is called by hand at the end.
        const QSignalBlocker block(location);
        location->clear();
        for (const std::string& item : LogLocationItems(entryMode))
            location->addItem(ToQt(item));
        // The items offered depend on entryMode, so a stored source may have no row here. It then
        // shows the first one: with three items, a Source of 3 or -1 selects row 0, and the next
        // SaveData stores 0.
        location->setCurrentIndex(source.Source >= 0 && source.Source < location->count() ? source.Source : 0);
    }
    filePath->setText(ToQt(source.FilePath));
    ftpPath->setText(ToQt(source.FTPPath));
    ftpServer->setText(ToQt(source.FTPServer));
    ftpUser->setText(ToQt(source.FTPUserName));
    ftpPassword->setText(ToQt(source.FTPPassword));
    ftpPort->setText(QString::number(source.FTPPort));
    ftpPassive->setChecked(source.FTPPassiveMode);
    httpPath->setText(ToQt(source.HTTPPath));
    httpUser->setText(ToQt(source.HTTPUserName));
    httpPassword->setText(ToQt(source.HTTPPassword));
    // A format outside the list falls back to row 0, "Auto", in the same way as the location does.
    formatCombo->setCurrentIndex(source.LogFormat.Format >= 0 && source.LogFormat.Format < formatCombo->count()
                                     ? source.LogFormat.Format
                                     : 0);
    customButton->setEnabled(formatCombo->currentIndex() == CLogFormat::Apache);
    // Rows go in at the end one after the other, so the row numbers match the positions in listed.
    // Starting from an empty list matters because a sheet loads a page again whenever the user
    // comes back to its tab.
    sources->Clear();
    for (const CLogSource& entry : listed)
        sources->InsertRow(entry.GetDescription(), entry.SourceEnabled ? 1 : 0);
    if (!listed.empty())
        sources->list->setCurrentRow(0);
    UpdateButtons();
    loadBalancedBox->setChecked(loadBalanced);
    // The tick is not stored anywhere; it is derived from the name. A source with an empty
    // ServerName comes up unticked with the field disabled.
    serverBox->setChecked(!source.ServerName.empty());
    serverName->setText(ToQt(source.ServerName));
    serverName->setEnabled(serverBox->isChecked());
    trackingBox->setChecked(trackingCode);
    getCodeButton->setEnabled(trackingCode);
    // Leaving the page without validation is granted for one showing. A reload takes it back, so
    // the next SaveData checks the values again unless goingBack is set anew.
    goingBack = false;
    Arrange();
}

// Decides from the row of the location what is visible, comparing it directly with the CLogSource
// constants; the items of LogLocationItems therefore have to keep that order. It runs on each
// change of the location and at the end of LoadData.
void CLogFilesProfilePage::Arrange()
{
    const int kind = location->currentIndex();
    localGroup->setVisible(kind == CLogSource::LocalFile);
    ftpGroup->setVisible(kind == CLogSource::FTP);
    httpGroup->setVisible(kind == CLogSource::HTTP);
    multipleGroup->setVisible(kind == CLogSource::Multiple);
    // With several locations each entry carries its own format, chosen in the entry dialog, so one
    // format for the whole page would mean nothing there.
    formatRow->setVisible(kind != CLogSource::Multiple);
    // A server name makes sense for one entry of a load balanced list. The profile's own page,
    // where entryMode is false, does not show the row.
    serverRow->setVisible(entryMode && loadBalancedEntry);
    // The tracking code belongs to the profile, not to one entry of its list.
    trackingBox->setVisible(!entryMode);
    getCodeButton->setVisible(!entryMode);
    UpdateDownloadNote();
}

// Looks at the location on screen and, for a list, at the ticks on screen, because SourceEnabled
// is brought up to date only in SaveData. For example, a local entry and an FTP entry show the
// note while the FTP row is ticked and hide it once that row is cleared.
void CLogFilesProfilePage::UpdateDownloadNote()
{
    const int kind = location->currentIndex();
    bool remote = kind == CLogSource::FTP || kind == CLogSource::HTTP;
    // The loop stops at the shorter of records and rows. The two differ for a moment during
    // LoadData, when listed is complete and the list still fills, and in OnAdd, when the row
    // exists before its record.
    if (kind == CLogSource::Multiple)
        for (std::size_t row = 0; row < listed.size() && static_cast<int>(row) < sources->list->count(); ++row)
            remote = remote || ((listed[row].Source == CLogSource::FTP || listed[row].Source == CLogSource::HTTP) &&
                                sources->list->GetCheck(static_cast<int>(row)) != 0);
    downloadNote->setVisible(remote);
}

// Called after each change of the list, once rows and records agree again, since the note depends
// on both.
void CLogFilesProfilePage::UpdateButtons()
{
    sources->UpdateButtons();
    UpdateDownloadNote();
}

// Takes the text as typed, without trimming or checking, and reads the hidden groups too, so that
// switching the location loses nothing. FTPPort is left out because its text has yet to be
// validated. The details of a custom Apache format are not here either: OnCustomFormat writes them
// straight into source.
void CLogFilesProfilePage::ReadControls()
{
    source.Source = location->currentIndex();
    source.FilePath = FromQt(filePath->text());
    source.FTPPath = FromQt(ftpPath->text());
    source.FTPServer = FromQt(ftpServer->text());
    source.FTPUserName = FromQt(ftpUser->text());
    source.FTPPassword = FromQt(ftpPassword->text());
    source.FTPPassiveMode = ftpPassive->isChecked();
    source.HTTPPath = FromQt(httpPath->text());
    source.HTTPUserName = FromQt(httpUser->text());
    source.HTTPPassword = FromQt(httpPassword->text());
    source.LogFormat.Format = formatCombo->currentIndex();
    source.ServerName = FromQt(serverName->text());
    loadBalanced = loadBalancedBox->isChecked();
    trackingCode = trackingBox->isChecked();
}

bool CLogFilesProfilePage::SaveData()
{
    ReadControls();
    // Going back must work from a half-filled page, so the validation is skipped. The values have
    // already been read at this point and are kept for when the page is shown again.
    if (goingBack)
        return true;
    LogFilesInput input;
    input.source = source;
    input.portText = FromQt(ftpPort->text());
    input.loadBalanced = loadBalanced;
    input.entryMode = entryMode;
    input.loadBalancedEntry = loadBalancedEntry;
    input.serverNameTicked = serverBox->isChecked();
    // The ticks travel in row order, so listChecks[i] speaks for listed[i]. They are written to
    // the records even if the validation then refuses; this does no harm, as the page stays open
    // and the profile gets the members through StoreToProfile alone.
    for (int row = 0; row < sources->list->count(); ++row) {
        const bool checked = sources->list->GetCheck(row) == 1;
        input.listChecks.push_back(checked);
        if (static_cast<std::size_t>(row) < listed.size())
            listed[static_cast<std::size_t>(row)].SourceEnabled = checked;
    }
    const PageError error = ValidateLogFilesPage(input);
    if (error.Failed())
        return Refuse(error);
    // The source is taken back from the input, so whatever the validation settled in its copy
    // reaches the member. After a refusal the member keeps the raw values of ReadControls.
    source = input.source;
    return true;
}

// The page logic names the field for the current location and findChild turns the name into a
// widget. The result is null if no child has that name, which the caller has to check. It reads
// the combo box, so LoadData must have run before. The text is selected so that typing replaces
// it.
QWidget* CLogFilesProfilePage::InitialFocus() const
{
    QWidget* field = findChild<QWidget*>(ToQt(LogFilesInitialFocus(location->currentIndex())));
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->selectAll();
    return field;
}

// Starts from an empty source and adds nothing if the dialog is cancelled. The current state of
// the load balanced box is passed on, not the member, because the user may have changed it since
// the page was loaded.
void CLogFilesProfilePage::OnAdd()
{
    CLogSource entry;
    if (!editEntry || !editEntry(entry, loadBalancedBox->isChecked()))
        return;
    // Normalizing comes before the description is made, so that the row shows the entry in the
    // form in which it is kept.
    entry.Normalize();
    // The row returned is also the position in listed. With two entries in place the new row is 2,
    // and the record goes in at the end; using the returned number keeps both in step without
    // assuming that.
    const int row = sources->InsertRow(entry.GetDescription(), 1);
    listed.insert(listed.begin() + row, entry);
    listed[static_cast<std::size_t>(row)].SourceEnabled = true;
    sources->list->setCurrentRow(row);
    UpdateButtons();
}

// Edits a copy, so a cancelled dialog leaves row and record as they were. The tick of the row wins
// over the SourceEnabled that comes back from the dialog, because the user sets it in the list.
void CLogFilesProfilePage::OnEdit()
{
    const int row = sources->Selected();
    if (row < 0 || static_cast<std::size_t>(row) >= listed.size())
        return;
    CLogSource entry = listed[static_cast<std::size_t>(row)];
    if (!editEntry || !editEntry(entry, loadBalancedBox->isChecked()))
        return;
    entry.Normalize();
    const int check = sources->list->GetCheck(row);
    entry.SourceEnabled = check == 1;
    listed[static_cast<std::size_t>(row)] = entry;
    // Rewritten in place: the row keeps its place and its check.
    delete sources->list->takeItem(row);
    // The new row is first added at the end and then moved to the old place. With three rows and
    // row 1 edited, two rows are left after the removal, AddRow returns 2, and that item is taken
    // out and put in at 1. An item taken out belongs to the caller until insertItem hands it back
    // to the list.
    const int added = sources->list->AddRow(entry.GetDescription(), check);
    sources->list->insertItem(row, sources->list->takeItem(added));
    sources->list->setCurrentRow(row);
    UpdateButtons();
}

void CLogFilesProfilePage::OnDelete()
{
    const int row = sources->Selected();
    if (row < 0)
        return;
    PromptRequest ask;
    ask.title = "Log Files";
    ask.text = "Delete the log location?";
    ask.icon = PromptIcon::Question;
    ask.buttons = PromptButtons::YesNo;
    // No is the default, so pressing Enter by habit keeps the location.
    ask.defaultButton = PromptAnswer::No;
    if (GetPromptService().Ask(ask, this) != PromptAnswer::Yes)
        return;
    // takeItem gives up the ownership of the item, so it has to be deleted here. The record at the
    // same position goes with it, or the following rows would stand for the wrong records.
    delete sources->list->takeItem(row);
    if (static_cast<std::size_t>(row) < listed.size())
        listed.erase(listed.begin() + row);
    // The first row becomes the current one; -1 clears the selection once the list is empty.
    sources->list->setCurrentRow(sources->list->count() > 0 ? 0 : -1);
    UpdateButtons();
}

// Swapping two records equals moving one only between neighbours, so step has to be -1 or 1.
void CLogFilesProfilePage::OnMove(int step)
{
    const int row = sources->Selected();
    const int target = row + step;
    // Row 0 with step -1 gives target -1 and is refused. The row needs its own test: with nothing
    // selected, row is -1 and step 1 would give the valid-looking target 0.
    if (row < 0 || target < 0 || target >= sources->list->count() ||
        static_cast<std::size_t>(target) >= listed.size())
        return;
    std::swap(listed[static_cast<std::size_t>(row)], listed[static_cast<std::size_t>(target)]);
    sources->MoveRow(row, target);
    UpdateButtons();
}

void CLogFilesProfilePage::OnBrowse()
{
    QFileDialog dialog(this);
    dialog.setNameFilters({QStringLiteral("Log Files (*.log)"), QStringLiteral("Zip Files (*.zip)"),
                           QStringLiteral("GZip Files (*.gz)"), QStringLiteral("BZip2 Files (*.bz2)"),
                           QStringLiteral("All Files (*)")});
    // The filter is found by its text, so this string has to match its entry in the list above
    // letter for letter.
    dialog.selectNameFilter(QStringLiteral("All Files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // It opens where the logs already named are.
    if (const std::string folder = LogBrowseFolder(FromQt(filePath->text())); !folder.empty())
        dialog.setDirectory(ToQt(folder));
    // The file chosen replaces the whole text, including several masks separated by ';'. Cancel
    // leaves the text alone.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        filePath->setText(dialog.selectedFiles().first());
}

// The button is disabled for other formats, and the test here covers a direct call as well.
void CLogFilesProfilePage::OnCustomFormat()
{
    if (formatCombo->currentIndex() != CLogFormat::Apache)
        return;
    CLogFormat format = source.LogFormat;
    // The source still holds the format of the last load or save, while the user may have picked
    // Apache in the combo box since then. The copy is set to match the screen before the dialog
    // gets it.
    format.Format = CLogFormat::Apache;
    if (editApacheFormat && editApacheFormat(format)) {
        // The chosen details go into the member at once, as no control on this page shows them;
        // SaveData passes them on with the rest of source.
        source.LogFormat.FormatSubType = format.FormatSubType;
        source.LogFormat.CustomFormat = format.CustomFormat;
        source.LogFormat.FileNameIncludesDomain = format.FileNameIncludesDomain;
        source.LogFormat.FieldSeparator = format.FieldSeparator;
        source.LogFormat.Format = format.Format;
    }
}

std::string CLogFilesProfilePage::HelpTopic() const
{
    return "profileproperties_logfiles.htm";
}

// ---- landing page and goal entries ----

CLandingPagePage::CLandingPagePage(const std::vector<std::string>& engines, QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("landingPagePage"));
    fileBox = MakeCheck(this, "fileBox", "&File name:");
    fileMask = MakeEdit(this, "fileMask");
    fileHint = MakeHint(this, "You can use wildcards and specify multiple file names separated with spaces.\n"
                              "Example: /landing/*.htm");
    fileCase = MakeCheck(this, "fileCase", "Case sensiti&ve file name");
    queryBox = MakeCheck(this, "queryBox", "&Query parameter:");
    nameLabel = new QLabel(QStringLiteral("&Name:"), this);
    parameterName = MakeEdit(this, "parameterName");
    nameLabel->setBuddy(parameterName);
    valueLabel = new QLabel(QStringLiteral("Va&lue:"), this);
    parameterValue = MakeEdit(this, "parameterValue");
    valueLabel->setBuddy(parameterValue);
    queryHint = MakeHint(this, "You can use wildcards in parameter name and value.");
    queryCase = MakeCheck(this, "queryCase", "Case sensitive query &parameter");
    engine = new QComboBox(this);
    engine->setObjectName(QStringLiteral("engine"));
    // Names that occur more than once are offered once. What is stored in the landing page is the
    // text of the row and not its number, so the order of the engines may change without harm.
    for (const std::string& name : UniqueEngineNames(engines))
        engine->addItem(ToQt(name));
    // These signals come from clicks alone; LoadData calls UpdateEnabled itself after ticking the
    // boxes.
    connect(fileBox, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });
    connect(queryBox, &QCheckBox::clicked, this, [this] { UpdateEnabled(); });

    auto* grid = new QGridLayout;
    grid->addWidget(fileBox, 0, 0);
    grid->addWidget(fileMask, 0, 1, 1, 3);
    grid->addWidget(fileHint, 1, 1, 1, 3);
    grid->addWidget(fileCase, 2, 1, 1, 3);
    grid->addWidget(queryBox, 3, 0);
    grid->addWidget(nameLabel, 3, 1);
    grid->addWidget(parameterName, 3, 2);
    grid->addWidget(valueLabel, 4, 1);
    grid->addWidget(parameterValue, 4, 2);
    grid->addWidget(queryHint, 5, 1, 1, 3);
    grid->addWidget(queryCase, 6, 1, 1, 3);
    auto* engineLabel = new QLabel(QStringLiteral("&Search engine:"), this);
    engineLabel->setBuddy(engine);
    grid->addWidget(engineLabel, 7, 0);
    grid->addWidget(engine, 7, 1, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Landing page can be recognized by file name and/or query parameter."),
                                 this));
    layout->addLayout(grid);
    layout->addStretch(1);
}

void CLandingPagePage::LoadData()
{
    bool fileTicked = false;
    bool queryTicked = false;
    // Both ticks are worked out from the contents of the record by the page logic and then control
    // which fields can be edited.
    LandingPageChecks(page, fileTicked, queryTicked);
    fileBox->setChecked(fileTicked);
    queryBox->setChecked(queryTicked);
    fileMask->setText(ToQt(page.FileMask));
    fileCase->setChecked(page.FileMaskCaseSensitive);
    parameterName->setText(ToQt(page.ParameterName));
    parameterValue->setText(ToQt(page.ParameterValue));
    queryCase->setChecked(page.QueryCaseSensitive);
    // The search runs over the rows as shown and not over the names given to the constructor.
    // Those may contain duplicates, and a position among them would then point to the wrong row.
    std::vector<std::string> rows;
    for (int i = 0; i < engine->count(); ++i)
        rows.push_back(FromQt(engine->itemText(i)));
    engine->setCurrentIndex(EngineRow(rows, page.SearchEngine));
    UpdateEnabled();
    // For a new entry, or one with nothing but blanks in both fields, typing starts at the
    // parameter name. This has to come after UpdateEnabled, because a disabled field does not take
    // the focus.
    if (TrimCopy(page.FileMask).empty() && TrimCopy(page.ParameterName).empty())
        parameterName->setFocus();
}

// The two parts are independent, so either, both or neither can be enabled. Disabling leaves the
// text in place, and ticking the box again brings it back into use.
void CLandingPagePage::UpdateEnabled()
{
    const bool file = fileBox->isChecked();
    fileMask->setEnabled(file);
    fileHint->setEnabled(file);
    fileCase->setEnabled(file);
    const bool query = queryBox->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{nameLabel, parameterName, valueLabel, parameterValue,
                                                           queryHint, queryCase})
        widget->setEnabled(query);
}

// Starts from a copy of the record, so members without a control here, such as Enabled, come
// through unchanged. The fields of an unticked part are read as well, and the two ticks tell the
// validation which part counts. The page's own record changes only after the validation has
// passed.
bool CLandingPagePage::SaveData()
{
    LandingPageInput input;
    input.page = page;
    input.page.FileMask = FromQt(fileMask->text());
    input.page.ParameterName = FromQt(parameterName->text());
    input.page.ParameterValue = FromQt(parameterValue->text());
    input.page.FileMaskCaseSensitive = fileCase->isChecked();
    input.page.QueryCaseSensitive = queryCase->isChecked();
    input.page.SearchEngine = FromQt(engine->currentText());
    input.fileTicked = fileBox->isChecked();
    input.queryTicked = queryBox->isChecked();
    const PageError error = ValidateLandingPage(input);
    if (error.Failed())
        return Refuse(error);
    page = input.page;
    return true;
}

std::string CLandingPagePage::HelpTopic() const
{
    return "organic_and_paid_search_results.htm";
}

CGoalPage::CGoalPage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("goalPage"));
    goalName = MakeEdit(this, "goalName");
    fileMask = MakeEdit(this, "fileMask");
    caseSensitive = MakeCheck(this, "caseSensitive", "Case &sensitive");
    includeQuery = MakeCheck(this, "includeQuery", "Match file names including &queries");
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Goal &name:"), goalName);
    form->addRow(QStringLiteral("&File name:"), fileMask);
    form->addRow(QString(), MakeHint(this, "You can use wildcards and specify multiple file names separated with "
                                           "spaces.\nExample: /signup/success.htm"));
    form->addRow(QString(), caseSensitive);
    form->addRow(QString(), includeQuery);
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("You can track goal conversions that occur when a file (e.g. a sign-up "
                                            "confirmation page) is requested."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addStretch(1);
}

void CGoalPage::LoadData()
{
    goalName->setText(ToQt(goal.Name));
    fileMask->setText(ToQt(goal.FileMask));
    caseSensitive->setChecked(goal.CaseSensitive);
    includeQuery->setChecked(goal.IncludeQuery);
}

// The record is put together in a copy and replaces goal at the very end, so a refused page still
// holds its old goal. Members that have no control here are carried over by the copy.
bool CGoalPage::SaveData()
{
    CConversionGoal taken = goal;
    taken.Name = FromQt(goalName->text());
    taken.FileMask = FromQt(fileMask->text());
    taken.CaseSensitive = caseSensitive->isChecked();
    taken.IncludeQuery = includeQuery->isChecked();
    const PageError error = ValidateGoal(taken);
    if (error.Failed())
        return Refuse(error);
    // Blanks around the values are dropped after the check, so " Signup " is stored as "Signup".
    // The controls keep what was typed until the next LoadData.
    taken.Name = TrimCopy(taken.Name);
    taken.FileMask = TrimCopy(taken.FileMask);
    goal = taken;
    return true;
}

std::string CGoalPage::HelpTopic() const
{
    return "goal_conversion_tracking.htm";
}

// ---- landing pages and goals lists ----

namespace {

// Shared by the pages with sorted lists. Anything but Yes counts as a refusal, and No is the
// default button.
bool AskDelete(QWidget* owner, const char* title, const char* text)
{
    PromptRequest ask;
    ask.title = title;
    ask.text = text;
    ask.icon = PromptIcon::Question;
    ask.buttons = PromptButtons::YesNo;
    ask.defaultButton = PromptAnswer::No;
    return GetPromptService().Ask(ask, owner) == PromptAnswer::Yes;
}

// Refills a sorted list from the records and puts them in list order.
template <typename Record, typename TextOf>
void LoadSortedRecords(CCheckListPanel* panel, std::vector<Record>& records, TextOf textOf)
{
    // The row that the sorted list picks for a text is used as the position in ordered, so both
    // grow in step. Loading B and then A puts B at 0, then A at 0, which gives A, B in both. Equal
    // texts are no problem, since records are matched by position and not by text.
    panel->Clear();
    std::vector<Record> ordered;
    for (const Record& record : records) {
        const int row = panel->InsertRow(textOf(record), record.Enabled ? 1 : 0);
        ordered.insert(ordered.begin() + row, record);
    }
    // From here on row i stands for records[i], which SaveChecks and the edit and delete handlers
    // depend on. The records stay in this order when they are handed back.
    records = std::move(ordered);
    if (!records.empty())
        panel->list->setCurrentRow(0);
    panel->UpdateButtons();
}

// Adding, editing and deleting change the records at once, so the ticks are the one thing that
// exists in the list alone. They have to be saved before a page is loaded again, as
// LoadSortedRecords sets the ticks from Enabled.
template <typename Record>
void SaveChecks(CCheckListPanel* panel, std::vector<Record>& records)
{
    for (int row = 0; row < panel->list->count() && static_cast<std::size_t>(row) < records.size(); ++row)
        records[static_cast<std::size_t>(row)].Enabled = panel->list->GetCheck(row) == 1;
}

// Puts an edited or new record in at its sorted row, checked as given.
template <typename Record>
void PlaceRecord(CCheckListPanel* panel, std::vector<Record>& records, Record record, const std::string& text,
                 int check)
{
    // The list has to come first because it alone knows the sorted place. The tick given by the
    // caller overrides the Enabled inside the record, so both show the same state.
    const int row = panel->InsertRow(text, check);
    record.Enabled = check == 1;
    records.insert(records.begin() + row, std::move(record));
    panel->list->setCurrentRow(row);
    panel->UpdateButtons();
}

// Takes out the row and its record together but leaves the selection and the buttons alone; the
// caller sets them, either through PlaceRecord or by itself.
template <typename Record>
void RemoveRecord(CCheckListPanel* panel, std::vector<Record>& records, int row)
{
    delete panel->list->takeItem(row);
    if (static_cast<std::size_t>(row) < records.size())
        records.erase(records.begin() + row);
}

} // namespace

CLandingPagesProfilePage::CLandingPagesProfilePage(const std::vector<std::string>& engineNames, QWidget* parent)
    : CProfilePage(parent), engines(engineNames)
{
    setObjectName(QStringLiteral("landingPagesPage"));
    // A sorted panel without move commands: a row's place follows from its text, so onMoveUp and
    // onMoveDown are not set.
    panel = new CCheckListPanel(true, this);
    panel->list->setObjectName(QStringLiteral("landingPageList"));
    panel->onAdd = [this] { OnAdd(); };
    panel->onEdit = [this] { OnEdit(); };
    panel->onDelete = [this] { OnDelete(); };
    // Validation of an entry happens in its own dialog, on a copy. The engine names are read from
    // the member when the dialog opens, so names assigned after construction are used too.
    editItem = [this](CLandingPage& record) {
        CLandingPagePage page(engines);
        page.page = record;
        page.LoadData();
        CPageDlg dialog(this);
        dialog.title = QStringLiteral("Landing Page");
        dialog.page = &page;
        dialog.pageTakesFocus = true;
        const bool ok = dialog.RunModal();
        // The dialog is destroyed before the page, so the page has to leave it first, or a stack
        // object would be deleted as its child.
        page.setParent(nullptr);
        if (ok)
            record = page.page;
        return ok;
    };
    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(QStringLiteral("&Landing pages of paid search results:"), this);
    listLabel->setBuddy(panel->list);
    layout->addWidget(listLabel);
    layout->addWidget(panel, 1);
}

// Sorted and shown by description, so a change to GetDescription also changes the order of the
// rows.
void CLandingPagesProfilePage::LoadData()
{
    LoadSortedRecords(panel, pages, [](const CLandingPage& page) { return page.GetDescription(); });
}

// Cannot refuse: each entry was accepted by its dialog before it got into the list.
bool CLandingPagesProfilePage::SaveData()
{
    SaveChecks(panel, pages);
    return true;
}

// A new landing page starts ticked, whatever Enabled the dialog returned.
void CLandingPagesProfilePage::OnAdd()
{
    CLandingPage record;
    if (!editItem || !editItem(record))
        return;
    PlaceRecord(panel, pages, record, record.GetDescription(), 1);
}

// The edited entry is taken out and placed again instead of being rewritten, because its new
// description may belong to another row.
void CLandingPagesProfilePage::OnEdit()
{
    const int row = panel->Selected();
    if (row < 0 || static_cast<std::size_t>(row) >= pages.size())
        return;
    CLandingPage record = pages[static_cast<std::size_t>(row)];
    if (!editItem || !editItem(record))
        return;
    // The tick has to be read before the row is removed, and the list has the current one; the
    // record's Enabled may be out of date until SaveChecks.
    const int check = panel->list->GetCheck(row);
    RemoveRecord(panel, pages, row);
    PlaceRecord(panel, pages, record, record.GetDescription(), check);
}

void CLandingPagesProfilePage::OnDelete()
{
    const int row = panel->Selected();
    // The order of the tests matters: with no row selected the question is not asked at all.
    if (row < 0 || !AskDelete(this, "Landing Page", "Delete the landing page?"))
        return;
    RemoveRecord(panel, pages, row);
    panel->list->setCurrentRow(panel->list->count() > 0 ? 0 : -1);
    panel->UpdateButtons();
}

std::string CLandingPagesProfilePage::HelpTopic() const
{
    return "organic_and_paid_search_results.htm";
}

// Works like the landing pages list, with the same template helpers; the text of a row is the
// goal's name.
CGoalsProfilePage::CGoalsProfilePage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("goalsPage"));
    panel = new CCheckListPanel(true, this);
    panel->list->setObjectName(QStringLiteral("goalList"));
    panel->onAdd = [this] { OnAdd(); };
    panel->onEdit = [this] { OnEdit(); };
    panel->onDelete = [this] { OnDelete(); };
    editItem = [this](CConversionGoal& record) {
        CGoalPage page;
        page.goal = record;
        page.LoadData();
        CPageDlg dialog(this);
        dialog.title = QStringLiteral("Goal");
        dialog.page = &page;
        const bool ok = dialog.RunModal();
        page.setParent(nullptr);
        if (ok)
            record = page.goal;
        return ok;
    };
    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(QStringLiteral("Conversion &goals:"), this);
    listLabel->setBuddy(panel->list);
    layout->addWidget(listLabel);
    layout->addWidget(panel, 1);
}

// Goals are sorted by name. Two goals with the same name get a row each and stay apart by their
// positions.
void CGoalsProfilePage::LoadData()
{
    LoadSortedRecords(panel, goals, [](const CConversionGoal& goal) { return goal.Name; });
}

// Only the ticks are left to take over, and nothing here can be refused.
bool CGoalsProfilePage::SaveData()
{
    SaveChecks(panel, goals);
    return true;
}

void CGoalsProfilePage::OnAdd()
{
    CConversionGoal record;
    if (!editItem || !editItem(record))
        return;
    PlaceRecord(panel, goals, record, record.Name, 1);
}

// Renaming can move the row: with goals "Alpha" and "Beta", changing "Alpha" to "Zeta" takes it
// from row 0 to row 1, and the selection follows it there.
void CGoalsProfilePage::OnEdit()
{
    const int row = panel->Selected();
    if (row < 0 || static_cast<std::size_t>(row) >= goals.size())
        return;
    CConversionGoal record = goals[static_cast<std::size_t>(row)];
    if (!editItem || !editItem(record))
        return;
    const int check = panel->list->GetCheck(row);
    RemoveRecord(panel, goals, row);
    PlaceRecord(panel, goals, record, record.Name, check);
}

// After a deletion the first row is selected, or none if the list has become empty; the buttons
// are updated last because they depend on the selection.
void CGoalsProfilePage::OnDelete()
{
    const int row = panel->Selected();
    if (row < 0 || !AskDelete(this, "Goal", "Delete the goal?"))
        return;
    RemoveRecord(panel, goals, row);
    panel->list->setCurrentRow(panel->list->count() > 0 ? 0 : -1);
    panel->UpdateButtons();
}

std::string CGoalsProfilePage::HelpTopic() const
{
    return "goal_conversion_tracking.htm";
}

// ---- tracking ----

CTrackingProfilePage::CTrackingProfilePage(QWidget* parent) : CProfilePage(parent)
{
    setObjectName(QStringLiteral("trackingPage"));
    // Unlike the other two sorted lists, this one holds the data itself while the page is shown.
    // The handlers change rows only, and SaveData builds trackedFiles from them.
    panel = new CCheckListPanel(true, this);
    panel->list->setObjectName(QStringLiteral("trackedFileList"));
    panel->onAdd = [this] { OnAdd(); };
    panel->onEdit = [this] { OnEdit(); };
    panel->onDelete = [this] { OnDelete(); };
    paidBox = MakeCheck(this, "trackPaidSearch", "&Track paid search and goals");
    customizeButton = new QPushButton(QStringLiteral("Customi&ze..."), this);
    customizeButton->setObjectName(QStringLiteral("customizeButton"));
    // Ticking the box enables the button right away, before the member changes; LoadData sets the
    // button for the loaded value, as setChecked does not send clicked.
    connect(paidBox, &QCheckBox::clicked, this, [this](bool on) { customizeButton->setEnabled(on); });
    connect(customizeButton, &QPushButton::clicked, this, [this] { OnCustomize(); });

    // The mask goes in and comes out through the same string, which stays unchanged on Cancel.
    editTrackedFile = [this](std::string& mask) {
        CEditTrackingDlg dialog(this);
        dialog.SetMask(mask);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        mask = dialog.Mask();
        return true;
    };
    customize = [this](std::vector<CLandingPage>& pages, std::vector<CConversionGoal>& goalList) {
        // The sheet is declared before its pages, so the pages are destroyed first and leave the
        // sheet by themselves. That is why no setParent(nullptr) is needed here; moving the sheet
        // below the pages would make it delete stack objects.
        CProfilePageSheet sheet(QStringLiteral("Paid Search And Goals"), this);
        CLandingPagesProfilePage landing(engines);
        CGoalsProfilePage goalsPage;
        landing.pages = pages;
        goalsPage.goals = goalList;
        sheet.AddPage(&landing, QStringLiteral("Landing Pages"));
        sheet.AddPage(&goalsPage, QStringLiteral("Goals"));
        // Both lists are handed back together or not at all, so a cancelled sheet cannot leave
        // landing pages changed and goals not.
        if (!sheet.RunModal())
            return false;
        pages = landing.pages;
        goalList = goalsPage.goals;
        return true;
    };

    auto* paidRow = new QHBoxLayout;
    paidRow->addWidget(paidBox);
    paidRow->addWidget(customizeButton);
    paidRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(QStringLiteral("Tracked &files:"), this);
    listLabel->setBuddy(panel->list);
    layout->addWidget(listLabel);
    layout->addWidget(panel, 1);
    layout->addLayout(paidRow);
}

// The engine names come from the options and serve just to fill the choice in the landing page
// dialog, so StoreToProfile does not write them back. They are cleared first, or a second load
// would add them twice; a profile without options leaves the list empty.
void CTrackingProfilePage::LoadFromProfile(const CProfile& profile)
{
    trackedFiles = profile.TrackedFiles;
    trackPaidSearch = profile.TrackPaidSearchAndGoals;
    landingPages = profile.LandingPages;
    goals = profile.Goals;
    engines.clear();
    if (profile.Options != nullptr)
        for (std::size_t i = 0; i < profile.Options->SearchEngines.GetCount(); ++i)
            engines.push_back(profile.Options->SearchEngines.GetEngine(i)->name);
}

// Needs a SaveData before it, since the tracked files are still rows of the list until then.
void CTrackingProfilePage::StoreToProfile(CProfile& profile) const
{
    profile.TrackedFiles = trackedFiles;
    profile.TrackPaidSearchAndGoals = trackPaidSearch;
    profile.LandingPages = landingPages;
    profile.Goals = goals;
}

// The rows are sorted while trackedFiles keeps its old order, so a row number must not be used as
// a position in trackedFiles before SaveData has run.
void CTrackingProfilePage::LoadData()
{
    panel->Clear();
    for (const CTrackedFile& file : trackedFiles)
        panel->InsertRow(file.FileMask, file.Enabled ? 1 : 0);
    if (panel->list->count() > 0)
        panel->list->setCurrentRow(0);
    panel->UpdateButtons();
    paidBox->setChecked(trackPaidSearch);
    customizeButton->setEnabled(trackPaidSearch);
}

// Rebuilds the records from the rows, which leaves them in sorted order. A row carries a mask and
// a tick and nothing more, so a further member of CTrackedFile would have to be carried through
// here as well.
bool CTrackingProfilePage::SaveData()
{
    trackedFiles.clear();
    for (int row = 0; row < panel->list->count(); ++row) {
        CTrackedFile file;
        file.FileMask = panel->list->RowText(row);
        file.Enabled = panel->list->GetCheck(row) == 1;
        trackedFiles.push_back(file);
    }
    trackPaidSearch = paidBox->isChecked();
    return true;
}

void CTrackingProfilePage::OnAdd()
{
    std::string mask;
    if (!editTrackedFile || !editTrackedFile(mask))
        return;
    // The mask is trimmed before it goes in, because the text of the row is what gets sorted and
    // later saved.
    const int row = panel->InsertRow(TrimCopy(mask), 1);
    panel->list->setCurrentRow(row);
    panel->UpdateButtons();
}

// The row is removed and put in again so that the changed mask lands at its sorted place. The tick
// is read before the removal and given to the new row, which is then selected wherever it ended
// up.
void CTrackingProfilePage::OnEdit()
{
    const int row = panel->Selected();
    if (row < 0)
        return;
    std::string mask = panel->list->RowText(row);
    if (!editTrackedFile || !editTrackedFile(mask))
        return;
    const int check = panel->list->GetCheck(row);
    delete panel->list->takeItem(row);
    const int placed = panel->InsertRow(TrimCopy(mask), check);
    panel->list->setCurrentRow(placed);
    panel->UpdateButtons();
}

void CTrackingProfilePage::OnDelete()
{
    const int row = panel->Selected();
    // Nothing is asked without a selected row. There is no record to erase along with the row, as
    // trackedFiles is rebuilt on save.
    if (row < 0 || !AskDelete(this, "Tracking", "Delete the tracked file?"))
        return;
    delete panel->list->takeItem(row);
    panel->list->setCurrentRow(panel->list->count() > 0 ? 0 : -1);
    panel->UpdateButtons();
}

// The sheet works on copies, and the members change after OK alone. They reach the profile later
// through StoreToProfile, so cancelling the profile afterwards still drops them. The lists are
// kept even if the paid search box is cleared later.
void CTrackingProfilePage::OnCustomize()
{
    std::vector<CLandingPage> pages = landingPages;
    std::vector<CConversionGoal> goalList = goals;
    if (customize && customize(pages, goalList)) {
        landingPages = std::move(pages);
        goals = std::move(goalList);
    }
}

std::string CTrackingProfilePage::HelpTopic() const
{
    return "profileproperties_tracking.htm";
}
