/*
 * Edits where and how a report is delivered, for a whole profile or, when nested, for one entry of
 * its list of destinations. LoadFromProfile copies the settings into working fields and LoadData
 * puts them on the widgets; SaveData reads the widgets back and validates them, and StoreToProfile
 * writes the working fields out, so SaveData has to succeed first. Changing the destination or
 * format runs Arrange, which shows the rows that the choice needs. The working fields take a
 * sub-dialog's result only after OK, and adding or editing a destination opens this same page in
 * nested form.
 */
#include "ui/widgets/ReportProfilePage.h"

#include "analysis/ReportDelivery.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "settings/LanguageTable.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/WebServerSettings.h"
#include "ui/logic/Prompt.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/QtText.h"
#include "ui/widgets/ReportContentsPage.h"
#include "ui/widgets/ReportSettingsPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Makes one row of the page, which Arrange can show or hide as a unit. Pass false for stretch when
// a field or list in the row should take the spare width itself; otherwise the widgets stay at the
// left.
QWidget* Line(QWidget* parent, std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) {
        w->setParent(row);
        layout->addWidget(w);
    }
    if (stretch)
        layout->addStretch(1);
    return row;
}

// The button is made without a parent and gets one when it is put into a row or layout. One that
// is never placed would belong to nobody.
QPushButton* Button(const char* text, const char* name)
{
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

QCheckBox* Box(const char* text, const char* name)
{
    auto* box = new QCheckBox(QString::fromUtf8(text));
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// File extension for formats that are written as a single file. Another format gives an empty
// string; the browse handler deals with HTML, which goes to a folder, before it asks.
std::string ExtensionOf(int format)
{
    return format == CReportFormat::PDF ? "pdf" : format == CReportFormat::CSV ? "csv" : "";
}

} // namespace

CReportProfilePage::CReportProfilePage(COptions& options, bool nested, bool webServerAllowed, QWidget* parent)
    : CPropertyPage(parent), reportItems(&options), m_options(options), m_nested(nested),
      m_webServerAllowed(webServerAllowed)
{
    setObjectName(QStringLiteral("reportProfilePage"));
    destination = new QComboBox;
    destination->setObjectName(QStringLiteral("destination"));
    // The choices are kept because the rows vary with the two flags: CurrentType has to look up
    // the type by row and cannot use the row number itself.
    m_destChoices = ReportDestinationChoices(m_webServerAllowed, m_nested);
    for (const ReportChoice& choice : m_destChoices)
        destination->addItem(ToQt(choice.text));
    format = new QComboBox;
    format->setObjectName(QStringLiteral("format"));
    for (const ReportChoice& choice : ReportFormatChoices())
        format->addItem(ToQt(choice.text));

    // One field serves as folder or file name depending on the format, so both labels have it as
    // buddy and Arrange shows the label that fits.
    m_folderLabel = new QLabel(QStringLiteral("Fo&lder:"));
    m_fileLabel = new QLabel(QStringLiteral("F&ile:"));
    folder = new QLineEdit;
    m_folderLabel->setBuddy(folder);
    m_fileLabel->setBuddy(folder);
    folder->setObjectName(QStringLiteral("folder"));
    folder->setMinimumWidth(300);
    browse = Button("&Browse...", "browseButton");
    ftpText = new QLineEdit;
    ftpText->setObjectName(QStringLiteral("ftpText"));
    ftpText->setReadOnly(true);
    ftpText->setMinimumWidth(300);
    ftpEdit = Button("&Edit...", "ftpEditButton");
    email = new QLineEdit;
    email->setObjectName(QStringLiteral("email"));
    email->setMinimumWidth(300);
    customMail = Box("Custom &mail contents", "customMail");
    customizeMail = Button("Customiz&e...", "customizeMailButton");
    customFormat = Button("C&ustom...", "customFormatButton");
    removeOld = Box("Remove old report files from the s&pecified folder", "removeOld");
    // A second copy of an HTML report, as one file for the report viewer
    // program; the note below says that this version does not write it.
    vavav = Box("Also create a file for the report &viewer program", "vavav");
    deliveryNote = new QLabel;
    deliveryNote->setObjectName(QStringLiteral("deliveryNote"));
    deliveryNote->setTextFormat(Qt::PlainText);
    deliveryNote->setWordWrap(true);
    destList = new CClassicCheckListBox;
    destList->setObjectName(QStringLiteral("destinationList"));
    destList->setMinimumHeight(120);
    // Positions in listButtons are fixed: 0 adds, 1 edits, 2 deletes and 3 opens the menu. The
    // connections below and RefreshButtons go by these numbers.
    static const char* const listTexts[] = {"&Add...", "&Edit...", "&Delete", "&More"};
    static const char* const listNames[] = {"addButton", "editButton", "deleteButton", "moreButton"};
    for (int i = 0; i < 4; ++i)
        listButtons[i] = Button(listTexts[i], listNames[i]);
    usersText = new QLabel;
    usersText->setObjectName(QStringLiteral("usersText"));
    manageUsers = Button("&Manage...", "manageUsersButton");
    customDashboard = Box("Custom &dashboard settings", "customDashboard");
    customizeDashboard = Button("Customiz&e...", "customizeDashboardButton");
    detailedLog = Box("Include detailed log data (not recommended for ver&y large logs)", "detailedLog");
    customContentsBox = Box("Custom report co&ntents", "customContents");
    customizeContents = Button("Customi&ze...", "customizeContentsButton");
    periodChartsBox = Box("C&reate", "periodCharts");
    period = new QComboBox;
    period->setObjectName(QStringLiteral("period"));
    // Row 0 stands for chart period 2, row 1 for 3 and row 2 for 4; LoadData and SaveData convert
    // with an offset of 2.
    for (const char* text : {"weekly", "monthly", "yearly"})
        period->addItem(QString::fromLatin1(text));
    showGeneratedBox = Box("Show &generated report", "showGenerated");

    auto* listColumn = new QWidget;
    auto* listButtonsLayout = new QVBoxLayout(listColumn);
    listButtonsLayout->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : listButtons)
        listButtonsLayout->addWidget(button);
    listButtonsLayout->addStretch(1);

    // T is the e-mail's "To:", which has no other letter but OK's.
    auto* destLabel = new QLabel(QStringLiteral("De&stination:"));
    destLabel->setBuddy(destination);
    auto* formatLabel = new QLabel(QStringLiteral("&Format:"));
    formatLabel->setBuddy(format);

    // Rows in the page's order; each type shows some of them and the rest
    // close up.
    m_rows[0] = Line(this, {m_folderLabel, m_fileLabel, folder, browse}, false);
    auto* ftpFolderLabel = new QLabel(QStringLiteral("Fo&lder:"));
    ftpFolderLabel->setBuddy(ftpText);
    auto* toLabel = new QLabel(QStringLiteral("&To:"));
    toLabel->setBuddy(email);
    m_rows[1] = Line(this, {ftpFolderLabel, ftpText, ftpEdit}, false);
    m_rows[2] = Line(this, {toLabel, email}, false);
    m_rows[3] = Line(this, {formatLabel, format, customFormat});
    m_rows[4] = Line(this, {customMail, customizeMail});
    m_rows[5] = Line(this, {destList, listColumn}, false);
    m_rows[6] = Line(this, {usersText, manageUsers});
    m_rows[7] = Line(this, {customDashboard, customizeDashboard});
    // The FTP row's own label follows the format as the local one does.
    auto* ftpLabel = static_cast<QLabel*>(m_rows[1]->layout()->itemAt(0)->widget());
    // No member keeps this label, so Arrange finds it by this name to switch its text between
    // folder and file.
    ftpLabel->setObjectName(QStringLiteral("ftpLabel"));

    auto* top = new QVBoxLayout(this);
    // On a tab the page keeps the usual margin from the tab's frame; in the
    // Report Destination dialog, the dialog's own margin is enough.
    if (m_nested)
        top->setContentsMargins(0, 0, 0, 0);
    QWidget* destinationRow = Line(this, {destLabel, destination});
    top->addWidget(destinationRow);
    for (int i = 0; i < 5; ++i)
        top->addWidget(m_rows[i]);
    top->addWidget(removeOld);
    top->addWidget(vavav);
    top->addWidget(deliveryNote);
    // The list row gets a stretch factor so that it can grow with the page. Arrange balances it
    // against the empty stretch at the bottom.
    top->addWidget(m_rows[5], 1);
    top->addWidget(m_rows[6]);
    top->addWidget(m_rows[7]);
    top->addWidget(detailedLog);
    QWidget* contentsRow = Line(this, {customContentsBox, customizeContents});
    QWidget* periodRow = Line(this, {periodChartsBox, period, new QLabel(QStringLiteral("charts instead of daily ones"))});
    periodRow->setObjectName(QStringLiteral("periodRow"));
    top->addWidget(contentsRow);
    top->addWidget(periodRow);
    top->addWidget(showGeneratedBox);
    // The page is as tall as the sheet's tallest page: the free height goes
    // below the last row (or to the destination list while it is shown),
    // never between the destination's rows and the report switches.
    top->addStretch(1);
    // These settings belong to the profile as a whole and not to one destination, so the nested
    // page does not offer them.
    if (m_nested) {
        contentsRow->hide();
        periodRow->hide();
        showGeneratedBox->hide();
    }
    // Tab goes down the page as the rows stand, not as they were made.
    ChainTabOrder({destinationRow, m_rows[0], m_rows[1], m_rows[2], m_rows[3], m_rows[4], removeOld, vavav, m_rows[5],
                   m_rows[6], m_rows[7], detailedLog, contentsRow, periodRow, showGeneratedBox});

    auto* more = new QMenu(this);
    // The position of a text is the command number that OnListCommand receives, so the two have to
    // be changed together.
    static const char* const moreTexts[] = {"Move &Up", "Move &Down", "&Check All", "U&ncheck All",
                                            "&Invert All Checks"};
    for (int i = 0; i < 5; ++i)
        more->addAction(QString::fromLatin1(moreTexts[i]), this, [this, i] { OnListCommand(i); });
    listButtons[3]->setMenu(more);

    // The activated signal comes only from a choice by the user. With currentIndexChanged,
    // LoadData's own setCurrentIndex would run these handlers while the other fields still hold
    // old values.
    connect(destination, &QComboBox::activated, this, [this](int) { OnDestinationChange(); });
    connect(format, &QComboBox::activated, this, [this](int) { OnFormatChange(); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const int fmt = CurrentFormat();
        std::string path = FromQt(folder->text());
        if (fmt == CReportFormat::HTML) {
            if (BrowseForFolder("Select report folder", this, path)) {
                // A report folder ends in a slash, so "/srv/out" becomes "/srv/out/". The empty
                // test comes first because back() must not be called on an empty string.
                if (path.empty() || path.back() != '/')
                    path += '/';
                folder->setText(ToQt(path));
            }
            return;
        }
        const std::string extension = ExtensionOf(fmt);
        // The file dialog opens in the folder of the current path if that exists; otherwise the
        // empty string leaves the starting place to Qt.
        const std::string start = ReportFolderPart(path);
        const QString chosen = QFileDialog::getSaveFileName(
            this, QStringLiteral("Report File"), ToQt(FolderExists(start) ? start : std::string()),
            ToQt(ReportFileFilter(extension)));
        if (!chosen.isEmpty())
            folder->setText(ToQt(CompleteReportFileName(FromQt(chosen), extension)));
    });
    connect(ftpEdit, &QPushButton::clicked, this, &CReportProfilePage::OnEditFtp);
    connect(customizeContents, &QPushButton::clicked, this, &CReportProfilePage::OnCustomizeContents);
    connect(customizeMail, &QPushButton::clicked, this, &CReportProfilePage::OnCustomizeMail);
    connect(customizeDashboard, &QPushButton::clicked, this, &CReportProfilePage::OnCustomizeDashboard);
    connect(customFormat, &QPushButton::clicked, this, &CReportProfilePage::OnCustomFormat);
    connect(manageUsers, &QPushButton::clicked, this, &CReportProfilePage::OnManageUsers);
    connect(listButtons[0], &QPushButton::clicked, this, &CReportProfilePage::OnAdd);
    connect(listButtons[1], &QPushButton::clicked, this, &CReportProfilePage::OnEdit);
    connect(listButtons[2], &QPushButton::clicked, this, &CReportProfilePage::OnDelete);
    connect(destList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnEdit(); });
    // Keeps the model's selection equal to the list's current row. The edit, delete and move
    // commands work on list.selected and not on the widget.
    connect(destList, &QListWidget::currentRowChanged, this, [this](int row) {
        list.selected = row;
        RefreshButtons();
    });
    // RefreshButtons enables the control beside each of these boxes, so it has to run again
    // whenever one is ticked or cleared.
    for (QCheckBox* box : {customMail, customDashboard, customContentsBox, periodChartsBox})
        connect(box, &QCheckBox::toggled, this, &CReportProfilePage::RefreshButtons);
    connect(vavav, &QCheckBox::toggled, this, &CReportProfilePage::RefreshDeliveryNote);
}

CReportProfilePage::~CReportProfilePage() = default;

void CReportProfilePage::LoadFromProfile(const CProfile& profile)
{
    dest = profile.MainReportDest;
    // Defaults from the global options are filled into the page's copy; the profile is const here
    // and changes only through StoreToProfile.
    ApplyReportDestDefaults(dest, m_options);
    // For a type other than Multiple the list starts empty, even if the profile still stores
    // destinations.
    list.dests = dest.Type == CReportDest::Multiple ? profile.ReportDests : std::vector<CReportDest>();
    customContents = profile.CustomReportContents;
    // Without contents of its own the profile starts from the global report items, so customizing
    // begins with what the user already gets.
    reportItems.CopyFrom(profile.CustomReportContents ? profile.ReportItems : m_options.ReportItems);
    periodCharts = profile.PeriodCharts;
    chartPeriod = profile.ChartPeriod;
    showGenerated = profile.ShowGeneratedReport;
    LoadData();
}

// Writes the working fields and not the widgets, so input that SaveData has not yet taken over
// does not reach the profile.
void CReportProfilePage::StoreToProfile(CProfile& profile) const
{
    profile.MainReportDest = dest;
    // Normalizes the profile's copy only; this method is const and leaves the page's dest as it
    // was.
    profile.MainReportDest.Normalize();
    // The list is only loaded for "Multiple"; a list the page never showed
    // stays as stored.
    if (dest.Type == CReportDest::Multiple)
        profile.ReportDests = list.dests;
    profile.CustomReportContents = customContents;
    profile.ReportItems.CopyFrom(reportItems);
    profile.PeriodCharts = periodCharts;
    profile.ChartPeriod = chartPeriod;
    profile.ShowGeneratedReport = showGenerated;
}

// Translates the selected row to a CReportDest type through the choices that filled the box. With
// no valid row the result is 0.
int CReportProfilePage::CurrentType() const
{
    const int row = destination->currentIndex();
    return row >= 0 && row < static_cast<int>(m_destChoices.size()) ? m_destChoices[row].value : 0;
}

int CReportProfilePage::CurrentFormat() const
{
    // The row number itself is used as the format value, so ReportFormatChoices has to list the
    // formats in the order of their values. No selection is -1 and becomes 0.
    return std::max(0, format->currentIndex());
}

// Loads the web server settings the first time they are needed and returns the same object
// afterwards. A page that never shows a web server destination does not load them.
CWebServerSettings& CReportProfilePage::WebServer()
{
    if (!m_webServer) {
        m_webServer = std::make_unique<CWebServerSettings>();
        m_webServer->LoadDefault();
    }
    return *m_webServer;
}

// Puts the working fields on the widgets. The two combo boxes come first, because Arrange and the
// note read the type and format from them and not from dest.
void CReportProfilePage::LoadData()
{
    destination->setCurrentIndex(ReportChoiceRow(m_destChoices, dest.Type));
    format->setCurrentIndex(ReportChoiceRow(ReportFormatChoices(), dest.Format.Format));
    folder->setText(ToQt(dest.OutputFolder));
    email->setText(ToQt(dest.EmailAddress));
    customMail->setChecked(dest.CustomMailContents);
    removeOld->setChecked(dest.RemoveOldFiles);
    vavav->setChecked(dest.Format.VavavEvoduri);
    customDashboard->setChecked(dest.CustomDashboard);
    detailedLog->setChecked(dest.IncludeDetailedLogData);
    customContentsBox->setChecked(customContents);
    periodChartsBox->setChecked(periodCharts);
    // Period 2 selects row 0 and period 4 row 2. The clamp brings other values to the nearest row:
    // 1 gives -1 and becomes 0, while 7 gives 5 and becomes 2.
    period->setCurrentIndex(std::clamp(chartPeriod - 2, 0, 2));
    showGeneratedBox->setChecked(showGenerated);
    // Selects the first destination when there is one and none is chosen yet. This precedes
    // RefreshList, which makes list.selected the current row.
    if (list.selected < 0 && !list.dests.empty())
        list.selected = 0;
    RefreshList();
    Arrange();
    RefreshFtpText();
    RefreshButtons();
    // Going back is a one-time request, so loading clears it and the next save is validated again.
    leavingByBack = false;
}

// Focuses the main field of the selected destination type and returns it, or returns null and
// leaves the focus alone for a type without one. Editable text is selected whole, so typing
// replaces it.
QWidget* CReportProfilePage::FocusTypeField()
{
    QWidget* field = nullptr;
    switch (CurrentType()) {
    case CReportDest::Folder:
        folder->selectAll();
        field = folder;
        break;
    case CReportDest::FTP:
        ftpText->setCursorPosition(0);
        field = ftpText;
        break;
    case CReportDest::Email:
        email->selectAll();
        field = email;
        break;
    case CReportDest::Multiple:
        field = destList;
        break;
    default:
        return nullptr;
    }
    field->setFocus();
    return field;
}

// Shows the rows for the selected type and format and hides the rest. It changes no settings, so
// it can be called as often as needed after either combo box has changed.
void CReportProfilePage::Arrange()
{
    const int type = CurrentType();
    const int fmt = CurrentFormat();
    const ReportDestVisibility v = ComputeReportDestVisibility(type, fmt, m_nested);
    m_rows[0]->setVisible(v.localPath);
    m_rows[1]->setVisible(v.ftp);
    m_rows[2]->setVisible(v.email);
    m_rows[3]->setVisible(v.format);
    m_rows[4]->setVisible(v.email);
    m_rows[5]->setVisible(v.list);
    m_rows[6]->setVisible(v.webServer);
    m_rows[7]->setVisible(v.webServer);
    detailedLog->setVisible(v.webServer);
    m_folderLabel->setVisible(v.folderLabel);
    m_fileLabel->setVisible(v.fileLabel);
    if (auto* ftpLabel = findChild<QLabel*>(QStringLiteral("ftpLabel")))
        ftpLabel->setText(v.folderLabel ? QStringLiteral("Fo&lder:") : QStringLiteral("F&ile:"));
    removeOld->setVisible(v.removeOld);
    vavav->setVisible(v.vavav);
    // The last layout item is the empty stretch. While the list is shown its factor is 0, so the
    // list row takes the free height; otherwise it is 1 and the height goes below the last row. A
    // widget added after the stretch would break this.
    if (auto* top = qobject_cast<QVBoxLayout*>(layout()))
        top->setStretch(top->count() - 1, v.list ? 0 : 1);
    if (QWidget* periodRow = findChild<QWidget*>(QStringLiteral("periodRow")))
        periodRow->setVisible(v.chartPeriod);
    // Counting users loads the web server settings, so it is done only when the rows that show the
    // count are visible.
    if (v.webServer)
        RefreshUsers();
    RefreshDeliveryNote();
}

void CReportProfilePage::RefreshDeliveryNote()
{
    const int type = CurrentType();
    const int fmt = CurrentFormat();
    // The box keeps its tick while hidden, so the tick counts only where the box is offered. The
    // computed visibility is used because isVisible() would be false until the page itself is on
    // screen.
    const bool viewer = ComputeReportDestVisibility(type, fmt, m_nested).vavav && vavav->isChecked();
    const std::string note = ReportDestinationNote(type, fmt, viewer, m_nested);
    // Over the destination list the note is the sentence that names the
    // list: its first letter takes the focus there.
    const bool namesList = type == CReportDest::Multiple && !note.empty();
    // Buddy and ampersand go together: a QLabel without a buddy shows the ampersand as text
    // instead of taking it as a shortcut.
    deliveryNote->setBuddy(namesList ? destList : nullptr);
    deliveryNote->setText(namesList ? QLatin1Char('&') + ToQt(note) : ToQt(note));
    deliveryNote->setVisible(!note.empty());
}

void CReportProfilePage::RefreshFtpText()
{
    // The field is read-only and only displays server and path, so it must be refreshed after each
    // change to them. SaveData validates this displayed text.
    ftpText->setText(ToQt(ReportFtpText(dest.FTPServer, dest.FTPPath)));
}

void CReportProfilePage::RefreshUsers()
{
    // The count comes from matching the destination's users with the web server settings, so it is
    // taken anew after the users have been edited.
    usersText->setText(ToQt(ReportUsersText(WebServer().CountProfileUsers(dest.WebServerUsers))));
}

void CReportProfilePage::RefreshList()
{
    // Clearing the list would report row -1, and the connected handler would store it in
    // list.selected before the last line here restores the selection. As the handler stays silent,
    // callers run RefreshButtons themselves.
    QSignalBlocker block(destList);
    destList->clear();
    for (const CReportDest& d : list.dests)
        destList->AddRow(d.GetDescription(), d.Enabled ? 1 : 0);
    destList->setCurrentRow(list.selected);
}

// Turns each dependent control on or off with its check box. Edit, Delete and More need a selected
// destination, while Add is left enabled even for an empty list.
void CReportProfilePage::RefreshButtons()
{
    customizeMail->setEnabled(customMail->isChecked());
    customizeDashboard->setEnabled(customDashboard->isChecked());
    customizeContents->setEnabled(customContentsBox->isChecked());
    period->setEnabled(periodChartsBox->isChecked());
    const bool selected = list.HasSelection();
    for (int i = 1; i < 4; ++i)
        listButtons[i]->setEnabled(selected);
}

// Copies the ticks from the widget into the destinations. This has to happen before the list is
// reordered or changed, since rows and destinations match by index only until then, and
// RefreshList draws the ticks from Enabled.
void CReportProfilePage::TakeListChecks()
{
    for (int i = 0; i < destList->count() && i < static_cast<int>(list.dests.size()); ++i)
        list.dests[i].Enabled = destList->GetCheck(i) != 0;
}

void CReportProfilePage::OnDestinationChange()
{
    // Offers a default path only when the field is empty or holds nothing but blanks; a path that
    // the user typed stays.
    if (CurrentType() == CReportDest::Folder && TrimCopy(FromQt(folder->text())).empty())
        folder->setText(ToQt(DefaultReportPath(CurrentFormat())));
    dest.Type = CurrentType();
    Arrange();
}

void CReportProfilePage::OnFormatChange()
{
    std::string local = FromQt(folder->text());
    // Needs the old format, still in dest, as well as the new one from the combo box, so
    // dest.Format.Format may be updated only afterwards. Both the local path and the FTP path are
    // adapted to the new format.
    ApplyReportFormatChange(dest.Format.Format, CurrentFormat(), local, dest.FTPPath);
    folder->setText(ToQt(local));
    dest.Format.Format = CurrentFormat();
    RefreshFtpText();
    Arrange();
}

void CReportProfilePage::OnEditFtp()
{
    // The dialog works on a form filled from dest, and nothing is copied back unless it is
    // accepted.
    ReportFtpForm form;
    form.path = dest.FTPPath;
    form.server = dest.FTPServer;
    form.portText = std::to_string(dest.FTPPort);
    form.userName = dest.FTPUserName;
    form.password = dest.FTPPassword;
    form.passive = dest.FTPPassiveMode;
    form.folderOutput = CurrentFormat() == CReportFormat::HTML;
    CReportFTPDlg dialog(form, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dest.FTPPath = TrimCopy(dialog.form.path);
    dest.FTPServer = TrimCopy(dialog.form.server);
    dest.FTPUserName = TrimCopy(dialog.form.userName);
    // The password is taken exactly as typed, while path, server and user name lose surrounding
    // blanks. The port comes from the dialog as a number and not from the form's text.
    dest.FTPPassword = dialog.form.password;
    dest.FTPPort = dialog.port;
    dest.FTPPassiveMode = dialog.form.passive;
    RefreshFtpText();
}

void CReportProfilePage::OnCustomizeContents()
{
    CReportContentsPage page(m_options.ReportTables, &m_options);
    // The page edits a copy of the report items, so Cancel needs no undo. The copy must be in
    // place before LoadData, which builds the check states from it.
    page.Items().CopyFrom(reportItems);
    page.LoadData();
    CPageDlg dialog(this);
    dialog.title = QStringLiteral("Report Contents");
    dialog.page = &page;
    const bool ok = dialog.RunModal();
    // The dialog is declared after the page and so is destroyed first, and a Qt parent deletes its
    // children. The page lives on the stack, so it must be taken out of the dialog before that
    // happens.
    page.setParent(nullptr);
    if (ok)
        reportItems.CopyFrom(page.Items());
}

void CReportProfilePage::OnCustomizeMail()
{
    CMailContentsPage page;
    page.subject = dest.MailSubject;
    page.message = dest.MailMessage;
    page.attachmentName = dest.AttachmentName;
    page.doNotAttach = dest.DoNotAttach;
    page.offerDoNotAttach = true;
    // The page's fields are set directly, and LoadData then brings them to its widgets, so it has
    // to follow the assignments.
    page.LoadData();
    CPageDlg dialog(this);
    dialog.title = QStringLiteral("Mail Contents");
    dialog.page = &page;
    const bool ok = dialog.RunModal();
    page.setParent(nullptr);
    if (!ok)
        return;
    // Subject and attachment name are trimmed; the message keeps its blanks and line breaks as
    // typed.
    dest.MailSubject = TrimCopy(page.subject);
    dest.AttachmentName = TrimCopy(page.attachmentName);
    dest.MailMessage = page.message;
    dest.DoNotAttach = page.doNotAttach;
}

void CReportProfilePage::OnCustomizeDashboard()
{
    CDashboardSettingsPage page(m_options.ReportTables, dest.Dashboard);
    CPageDlg dialog(this);
    dialog.title = QStringLiteral("Dashboard Settings");
    dialog.page = &page;
    const bool ok = dialog.RunModal();
    page.setParent(nullptr);
    // The page is given the current dashboard settings at the start, and its result is fetched
    // only after OK.
    if (ok)
        dest.Dashboard = page.Result();
}

void CReportProfilePage::OnCustomFormat()
{
    std::vector<std::string> installed;
    GetReportLanguages(installed);
    // Brings dest up to the format now chosen in the combo box, so the dialog opens for what the
    // user sees on the page.
    dest.Format.Format = CurrentFormat();
    CReportFormatPage page(dest.Format, m_options, installed);
    CPageDlg dialog(this);
    dialog.title = QStringLiteral("Report Format");
    dialog.page = &page;
    dialog.showSeparator = false;
    const bool ok = dialog.RunModal();
    page.setParent(nullptr);
    if (ok) {
        dest.Format = page.format;
        dest.Format.Normalize();
    }
}

void CReportProfilePage::OnManageUsers()
{
    CServerProfileUsersPage page(WebServer(), dest.WebServerUsers);
    CPageDlg dialog(this);
    dialog.title = QStringLiteral("Profile Access Rights");
    dialog.page = &page;
    const bool ok = dialog.RunModal();
    page.setParent(nullptr);
    if (ok) {
        dest.WebServerUsers = page.userList;
        // The number of users shown on the page depends on the list that has just been replaced.
        RefreshUsers();
    }
}

// Shows a destination page, already filled, in the "Report Destination"
// dialog; the page stays the caller's after the dialog is gone.
static bool RunDestinationDialog(CReportProfilePage& page, QWidget* parent)
{
    // Loading comes first because FocusTypeField goes by the type selected in the combo box, which
    // LoadData sets from page.dest.
    page.LoadData();
    page.FocusTypeField();
    CPageDlg dialog(parent);
    dialog.title = QStringLiteral("Report Destination");
    dialog.page = &page;
    dialog.pageTakesFocus = true;
    const bool ok = dialog.RunModal();
    page.setParent(nullptr);
    return ok;
}

void CReportProfilePage::OnAdd()
{
    // RefreshList will redraw the ticks from the destinations, so ticks set since the last save
    // have to be stored first or they would be lost.
    TakeListChecks();
    // The first flag makes the page nested, and the second offers the web server only if the list
    // allows one more such destination.
    CReportProfilePage page(m_options, true, list.OfferWebServerForAdd());
    page.dest = MakeNewReportDest(m_options);
    if (!RunDestinationDialog(page, this))
        return;
    // The new entry is normalized as a copy before it joins the list, in the same way as
    // StoreToProfile treats the main destination.
    CReportDest added = page.dest;
    added.Normalize();
    list.Add(added);
    RefreshList();
    RefreshButtons();
}

void CReportProfilePage::OnEdit()
{
    // A double-click on the list leads here too, without passing the button's enabled state, and
    // the index below is valid only with a selection.
    if (!list.HasSelection())
        return;
    TakeListChecks();
    CReportProfilePage page(m_options, true, true);
    page.dest = list.dests[list.selected];
    // Fills the defaults into the nested page's copy; the entry in the list stays as it is unless
    // the dialog is confirmed.
    ApplyReportDestDefaults(page.dest, m_options);
    if (!RunDestinationDialog(page, this))
        return;
    CReportDest edited = page.dest;
    edited.Normalize();
    list.Replace(edited);
    RefreshList();
    RefreshButtons();
}

void CReportProfilePage::OnDelete()
{
    if (!list.HasSelection())
        return;
    PromptRequest question;
    question.title = "Report";
    question.text = "Delete the report destination?";
    question.icon = PromptIcon::Question;
    question.buttons = PromptButtons::YesNo;
    // No is the default button, so a hasty Enter keeps the destination.
    question.defaultButton = PromptAnswer::No;
    if (GetPromptService().Ask(question, this) != PromptAnswer::Yes)
        return;
    TakeListChecks();
    list.DeleteSelected();
    RefreshList();
    RefreshButtons();
}

// Carries out a command of the More menu, numbered from 0 in menu order; the last one, inverting
// the checks, is the default case. Ticks are taken over first, so that they move with their
// destinations and inverting starts from what is on screen.
void CReportProfilePage::OnListCommand(int command)
{
    TakeListChecks();
    switch (command) {
    case 0:
        list.MoveUp();
        break;
    case 1:
        list.MoveDown();
        break;
    case 2:
        list.CheckAll(true);
        break;
    case 3:
        list.CheckAll(false);
        break;
    default:
        list.InvertAll();
        break;
    }
    RefreshList();
    RefreshButtons();
}

// Takes the widgets into the working fields and validates the destination. The fields are already
// updated when a problem is found, so the owner has to go by the return value before it calls
// StoreToProfile.
bool CReportProfilePage::SaveData()
{
    dest.CustomMailContents = customMail->isChecked();
    dest.RemoveOldFiles = removeOld->isChecked();
    dest.Format.VavavEvoduri = vavav->isChecked();
    dest.CustomDashboard = customDashboard->isChecked();
    dest.IncludeDetailedLogData = detailedLog->isChecked();
    customContents = customContentsBox->isChecked();
    periodCharts = periodChartsBox->isChecked();
    showGenerated = showGeneratedBox->isChecked();
    dest.OutputFolder = FromQt(folder->text());
    dest.EmailAddress = FromQt(email->text());
    // Leaving by Back must succeed even with unfinished input, so this returns before the
    // validation.
    if (leavingByBack) {
        LoadData();
        return true;
    }
    dest.Type = CurrentType();
    dest.Format.Format = CurrentFormat();
    TakeListChecks();
    // Collects what the check needs in a plain form, including one tick for each listed
    // destination, so ValidateReportDestForm can do without widgets.
    ReportDestForm form;
    form.type = dest.Type;
    form.format = dest.Format.Format;
    form.localPath = dest.OutputFolder;
    form.ftpText = FromQt(ftpText->text());
    form.email = dest.EmailAddress;
    for (const CReportDest& d : list.dests)
        form.listChecks.push_back(d.Enabled);
    const ReportFormProblem problem = ValidateReportDestForm(form);
    if (!problem.Ok()) {
        GetPromptService().Ask(problem.prompt, this);
        // Leads the user to the field at fault; a field name other than path, ftp or email stands
        // for the destination list.
        QWidget* field = problem.field == "path"    ? static_cast<QWidget*>(folder)
                         : problem.field == "ftp"   ? static_cast<QWidget*>(ftpText)
                         : problem.field == "email" ? static_cast<QWidget*>(email)
                                                    : static_cast<QWidget*>(destList);
        field->setFocus();
        return false;
    }
    // The reverse of the offset in LoadData: row 0, weekly, is stored as 2 and row 2, yearly, as
    // 4.
    chartPeriod = period->currentIndex() + 2;
    return true;
}
