/*
 * Puts the report settings on screen: output format, FTP target, mail texts, dashboard items and
 * the web-server users who may view a profile. The pages hold little logic of their own; they copy
 * plain values into Qt controls, read them back on saving and hand them to form functions or a
 * model that apply the rules. When those report a problem, Refuse shows the prompt, moves the
 * focus to the field at fault, and the save returns false or the dialog stays open. Accepted
 * values stay in members such as format, form, userList and chosenId for the caller to pick up;
 * nothing here writes to a profile. The dashboard page differs in that its list edits reach the
 * model at once, while its tick waits for SaveData.
 */
#include "ui/widgets/ReportSettingsPages.h"

#include "foundation/Help.h"
#include "foundation/TextUtils.h"
#include "settings/CustomReportTable.h"
#include "settings/Options.h"
#include "settings/WebServerSettings.h"
#include "ui/logic/Prompt.h"
#include "ui/widgets/ClassicCheckListBox.h"
#include "ui/widgets/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Fills the list in the order given, and that order matters: callers store the row number, not the
// text. With {"Default", "Letter", "A4"}, choosing A4 gives row 2, so inserting or reordering
// texts changes what a stored row means.
QComboBox* Choices(QWidget* parent, const char* name, std::initializer_list<const char*> texts)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    for (const char* text : texts)
        combo->addItem(QString::fromUtf8(text));
    return combo;
}

// The object name is set apart from the text so that the control can be found by name. Without a
// text the field starts empty, as on the mail page, where LoadData fills it later.
QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text = std::string())
{
    auto* edit = new QLineEdit(ToQt(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The prompt comes first and the focus moves after it, so that the user returns to the field to be
// corrected. In a line edit the whole text is selected and typing replaces it; other widgets, such
// as the dashboard tree, just take the focus. A null field means the prompt alone.
void Refuse(QWidget* owner, const ReportFormProblem& problem, QWidget* field)
{
    GetPromptService().Ask(problem.prompt, owner);
    if (field != nullptr) {
        field->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
    }
}

// The buddy receives the focus when the letter marked with & is pressed, so the control must exist
// before its label is made.
QLabel* Label(QWidget* parent, const char* text, QWidget* buddy)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// ---------------------------------------------------------------- report format

CReportFormatPage::CReportFormatPage(const CReportFormat& source, const COptions& options,
                                     const std::vector<std::string>& installed, QWidget* parent)
    : CPropertyPage(parent), format(source)
{
    setObjectName(QStringLiteral("reportFormatPage"));
    // The form is a snapshot of the format turned into texts, ticks and list rows. It is kept for
    // the life of the page, because Form() starts from it each time.
    m_loaded = LoadReportFormatForm(format, options, installed);

    auto* general = new QGroupBox(this);
    customGeneral = new QCheckBox(QStringLiteral("Custom &General Format"), general);
    customGeneral->setObjectName(QStringLiteral("customGeneral"));
    language = new QComboBox(general);
    language->setObjectName(QStringLiteral("language"));
    // Languages are added in the form's own order, since languageRow is an index into this same
    // sequence. Sorting the list here would select and save the wrong language.
    for (const std::string& name : m_loaded.languages)
        language->addItem(ToQt(name));
    customTitle = new QCheckBox(QStringLiteral("Custom report &title:"), general);
    customTitle->setObjectName(QStringLiteral("customTitle"));
    title = Edit(general, "title", m_loaded.title);
    auto* languageLabel = new QLabel(QStringLiteral("&Language:"), general);
    languageLabel->setBuddy(language);
    m_generalLabels[0] = languageLabel;
    auto* generalForm = new QFormLayout(general);
    generalForm->addRow(customGeneral);
    generalForm->addRow(languageLabel, language);
    generalForm->addRow(customTitle, title);

    m_htmlGroup = new QGroupBox(this);
    customHtml = new QCheckBox(QStringLiteral("Custom HT&ML Format"), m_htmlGroup);
    customHtml->setObjectName(QStringLiteral("customHtml"));
    style = Choices(m_htmlGroup, "style", {"Default", "Standard", "Wide"});
    layout = Choices(m_htmlGroup, "layout", {"Default", "Multi-page", "Single-page"});
    categoryLayout = Choices(m_htmlGroup, "categoryLayout", {"Default", "Multi-page", "Single-page"});
    customExtension = new QCheckBox(QStringLiteral("Custom page &extension:"), m_htmlGroup);
    customExtension->setObjectName(QStringLiteral("customExtension"));
    extension = Edit(m_htmlGroup, "extension", m_loaded.extension);
    customIndex = new QCheckBox(QStringLiteral("Custom &index page:"), m_htmlGroup);
    customIndex->setObjectName(QStringLiteral("customIndex"));
    indexName = Edit(m_htmlGroup, "indexName", m_loaded.indexName);
    auto* htmlForm = new QFormLayout(m_htmlGroup);
    htmlForm->addRow(customHtml);
    // The labels grey with their lists, as "Language:" does.
    m_htmlLabels[0] = Label(m_htmlGroup, "&Style:", style);
    m_htmlLabels[1] = Label(m_htmlGroup, "La&yout:", layout);
    m_htmlLabels[2] = Label(m_htmlGroup, "Category l&ayout:", categoryLayout);
    // This hint has no buddy, but it shares the array with the labels so that the loop in
    // UpdateEnabling greys it together with the HTML controls.
    m_htmlLabels[3] = new QLabel(QStringLiteral("Enter report index page name without extension."), m_htmlGroup);
    htmlForm->addRow(m_htmlLabels[0], style);
    htmlForm->addRow(m_htmlLabels[1], layout);
    htmlForm->addRow(m_htmlLabels[2], categoryLayout);
    htmlForm->addRow(customExtension, extension);
    htmlForm->addRow(customIndex, indexName);
    htmlForm->addRow(m_htmlLabels[3]);

    m_pdfGroup = new QGroupBox(this);
    customPdf = new QCheckBox(QStringLiteral("Custom &PDF Format"), m_pdfGroup);
    customPdf->setObjectName(QStringLiteral("customPdf"));
    pageSize = Choices(m_pdfGroup, "pageSize", {"Default", "Letter", "A4"});
    showContents = new QCheckBox(QStringLiteral("Show &report contents"), m_pdfGroup);
    showContents->setObjectName(QStringLiteral("showContents"));
    embeddedFonts = new QCheckBox(QStringLiteral("E&mbedded fonts"), m_pdfGroup);
    embeddedFonts->setObjectName(QStringLiteral("embeddedFonts"));
    auto* pdfForm = new QFormLayout(m_pdfGroup);
    pdfForm->addRow(customPdf);
    m_pageSizeLabel = Label(m_pdfGroup, "Page si&ze:", pageSize);
    pdfForm->addRow(m_pageSizeLabel, pageSize);
    pdfForm->addRow(showContents);
    pdfForm->addRow(embeddedFonts);

    // Only the groups of the destination's format are shown; the page ends
    // below the last one.
    m_htmlGroup->setVisible(format.Format == CReportFormat::HTML);
    // At most one of the two groups is visible: HTML shows the first, PDF the second, and a format
    // that is neither shows just the general group. Hidden controls are still filled below and
    // still read by Form(), so their values pass through.
    m_pdfGroup->setVisible(format.Format == CReportFormat::PDF);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(general);
    top->addWidget(m_htmlGroup);
    top->addWidget(m_pdfGroup);
    top->addStretch(1);

    // The state goes in before the toggled signals are connected. Otherwise a tick set early would
    // run UpdateEnabling while later controls still held their initial values.
    customGeneral->setChecked(m_loaded.customGeneral);
    language->setCurrentIndex(m_loaded.languageRow);
    customTitle->setChecked(m_loaded.customTitle);
    customHtml->setChecked(m_loaded.customHtml);
    style->setCurrentIndex(m_loaded.styleRow);
    layout->setCurrentIndex(m_loaded.layoutRow);
    categoryLayout->setCurrentIndex(m_loaded.categoryLayoutRow);
    customExtension->setChecked(m_loaded.customExtension);
    customIndex->setChecked(m_loaded.customIndex);
    customPdf->setChecked(m_loaded.customPdf);
    pageSize->setCurrentIndex(m_loaded.pageSizeRow);
    showContents->setChecked(m_loaded.showContents);
    embeddedFonts->setChecked(m_loaded.embeddedFonts);
    // Just these six boxes are connected because other controls depend on them. The contents and
    // fonts boxes of the PDF group switch nothing else on or off.
    for (QCheckBox* box : {customGeneral, customTitle, customHtml, customExtension, customIndex, customPdf})
        connect(box, &QCheckBox::toggled, this, &CReportFormatPage::UpdateEnabling);
    // No signal has reached the page yet, so the first enabling has to be worked out by hand.
    UpdateEnabling();
}

// Reads the controls into a copy of the loaded form, so that parts with no editable control, such
// as the language list, keep their loaded values. It changes nothing on the page, which lets both
// UpdateEnabling and SaveData use it. A list without a current row gives -1.
ReportFormatForm CReportFormatPage::Form() const
{
    ReportFormatForm form = m_loaded;
    form.customGeneral = customGeneral->isChecked();
    form.languageRow = language->currentIndex();
    form.customTitle = customTitle->isChecked();
    form.title = FromQt(title->text());
    form.customHtml = customHtml->isChecked();
    form.styleRow = style->currentIndex();
    form.layoutRow = layout->currentIndex();
    form.categoryLayoutRow = categoryLayout->currentIndex();
    form.customExtension = customExtension->isChecked();
    form.extension = FromQt(extension->text());
    form.customIndex = customIndex->isChecked();
    form.indexName = FromQt(indexName->text());
    form.customPdf = customPdf->isChecked();
    form.pageSizeRow = pageSize->currentIndex();
    form.showContents = showContents->isChecked();
    form.embeddedFonts = embeddedFonts->isChecked();
    return form;
}

// Works out the enabling from what the controls show now, not from the loaded state. Greyed
// controls keep their contents: a title typed before its box is unticked is still there when the
// box is ticked again.
void CReportFormatPage::UpdateEnabling()
{
    const ReportFormatEnabling on = ComputeReportFormatEnabling(Form());
    m_generalLabels[0]->setEnabled(on.language);
    language->setEnabled(on.language);
    // The title box follows the general tick, together with the language list, while the title
    // field has a flag of its own.
    customTitle->setEnabled(on.language);
    title->setEnabled(on.title);
    // The casts give the braced list a single element type; the loop would not compile with a mix
    // of combo box and check box pointers.
    for (QWidget* w : {static_cast<QWidget*>(style), static_cast<QWidget*>(layout),
                       static_cast<QWidget*>(categoryLayout), static_cast<QWidget*>(customExtension),
                       static_cast<QWidget*>(customIndex)})
        w->setEnabled(on.html);
    for (QLabel* label : m_htmlLabels)
        label->setEnabled(on.html);
    extension->setEnabled(on.extension);
    indexName->setEnabled(on.indexName);
    m_pageSizeLabel->setEnabled(on.pdf);
    for (QWidget* w : {static_cast<QWidget*>(pageSize), static_cast<QWidget*>(showContents),
                       static_cast<QWidget*>(embeddedFonts)})
        w->setEnabled(on.pdf);
}

// The current controls are checked and stored into format in one call. On a problem the user is
// sent to the field it names and the result is false.
bool CReportFormatPage::SaveData()
{
    const ReportFormProblem problem = SaveReportFormatForm(Form(), format);
    if (problem.Ok())
        return true;
    // The index page name is the fallback: a problem that names neither "title" nor "extension"
    // puts the focus there. A new checked field needs its own branch, or the user lands in the
    // wrong place.
    QWidget* field = problem.field == "title" ? static_cast<QWidget*>(title)
                     : problem.field == "extension" ? static_cast<QWidget*>(extension)
                                                    : static_cast<QWidget*>(indexName);
    Refuse(this, problem, field);
    return false;
}

// ---------------------------------------------------------------- FTP

CReportFTPDlg::CReportFTPDlg(const ReportFtpForm& source, QWidget* parent) : QDialog(parent), form(source)
{
    setObjectName(QStringLiteral("reportFtpDialog"));
    setWindowTitle(QStringLiteral("Report FTP Settings"));
    path = Edit(this, "path", form.path);
    path->setMinimumWidth(320);
    server = Edit(this, "server", form.server);
    portEdit = Edit(this, "port", form.portText);
    portEdit->setMaximumWidth(80);
    userName = Edit(this, "userName", form.userName);
    password = Edit(this, "password", form.password);
    // The password is never shown in the clear.
    password->setEchoMode(QLineEdit::Password);
    passive = new QCheckBox(QStringLiteral("Passi&ve FTP mode"), this);
    passive->setObjectName(QStringLiteral("passive"));
    passive->setChecked(form.passive);
    // The hint is chosen once, by whether the output is a folder, so folderOutput must be right in
    // the source form before the dialog is built.
    auto* hint = new QLabel(ToQt(ReportFtpHint(form.folderOutput)), this);
    hint->setObjectName(QStringLiteral("hint"));
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Path:"), path);
    fields->addRow(QString(), hint);
    fields->addRow(QStringLiteral("FTP &server:"), server);
    fields->addRow(QStringLiteral("Po&rt:"), portEdit);   // O is OK's on some desktops
    fields->addRow(QStringLiteral("&Username:"), userName);
    fields->addRow(QStringLiteral("Pass&word:"), password);
    fields->addRow(QString(), passive);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help,
                                         this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    // OK goes through this class's accept, which can refuse, while Cancel goes straight to
    // QDialog. Callers should read form only after an accepted result, because a refused OK has
    // already copied the typed texts into it.
    connect(buttons, &QDialogButtonBox::accepted, this, &CReportFTPDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [] { ShowHelpTopic("ftp_settings.htm"); });
    auto* top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addWidget(buttons);
    // The dialog takes the size its layout asks for and cannot be resized by the user.
    top->setSizeConstraint(QLayout::SetFixedSize);
}

// All fields are copied before the check, so validation sees the dialog as typed. The base accept,
// which closes the dialog, is reached only when there is no problem; a refusal returns early and
// leaves it open.
void CReportFTPDlg::accept()
{
    form.path = FromQt(path->text());
    form.server = FromQt(server->text());
    form.portText = FromQt(portEdit->text());
    form.userName = FromQt(userName->text());
    form.password = FromQt(password->text());
    form.passive = passive->isChecked();
    const ReportFormProblem problem = ValidateReportFtpForm(form, port);
    if (!problem.Ok()) {
        // The server field takes every problem not named "port" or "path".
        Refuse(this, problem, problem.field == "port" ? portEdit : problem.field == "path" ? path : server);
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- mail

CMailContentsPage::CMailContentsPage(QWidget* parent) : CPropertyPage(parent)
{
    // The controls start empty. The owner sets the page's members and then calls LoadData; saving
    // without that step would overwrite the members with blanks.
    setObjectName(QStringLiteral("mailContentsPage"));
    subjectEdit = Edit(this, "subject");
    subjectEdit->setMinimumWidth(360);
    messageEdit = new QPlainTextEdit(this);
    messageEdit->setObjectName(QStringLiteral("message"));
    // Tab goes on to the next field; the message needs no tab characters.
    messageEdit->setTabChangesFocus(true);
    attachmentEdit = Edit(this, "attachment");
    doNotAttachBox =
        new QCheckBox(QStringLiteral("&Do not attach report (send e-mail for notification purposes only)"), this);
    doNotAttachBox->setObjectName(QStringLiteral("doNotAttach"));
    auto* fields = new QFormLayout(this);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->addRow(QStringLiteral("&Subject:"), subjectEdit);
    fields->addRow(QStringLiteral("&Message:"), messageEdit);
    fields->addRow(QStringLiteral("&Attachment:"), attachmentEdit);
    fields->addRow(QString(), new QLabel(QStringLiteral("Enter report attachment name without extension."), this));
    fields->addRow(doNotAttachBox);
}

// Copies the members into the controls, the counterpart of SaveData. The tick is set even when the
// box is not offered, so a hidden box carries its value through and SaveData returns it unchanged.
void CMailContentsPage::LoadData()
{
    subjectEdit->setText(ToQt(subject));
    messageEdit->setPlainText(ToQt(message));
    attachmentEdit->setText(ToQt(attachmentName));
    doNotAttachBox->setChecked(doNotAttach);
    doNotAttachBox->setVisible(offerDoNotAttach);
}

// The members are overwritten before the check, so after a refusal they already hold the new
// texts. Of the four values only the attachment name is validated, hence the fixed focus target.
bool CMailContentsPage::SaveData()
{
    subject = FromQt(subjectEdit->text());
    message = FromQt(messageEdit->toPlainText());
    attachmentName = FromQt(attachmentEdit->text());
    doNotAttach = doNotAttachBox->isChecked();
    const ReportFormProblem problem = ValidateMailContents(attachmentName);
    if (!problem.Ok()) {
        Refuse(this, problem, attachmentEdit);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- dashboard

CDashboardSettingsPage::CDashboardSettingsPage(const std::vector<CCustomReportTable>& tables,
                                               const CDashboardSettings& settings, QWidget* parent)
    : CPropertyPage(parent), model(tables), m_tables(tables)
{
    setObjectName(QStringLiteral("dashboardSettingsPage"));
    showDashboard = new QCheckBox(QStringLiteral("&Show dashboard"), this);
    showDashboard->setObjectName(QStringLiteral("showDashboard"));
    auto* note = new QLabel(QStringLiteral("You can specify report &items to be included in the dashboard. Items are "
                                           "shown if they are also selected in the report contents."),
                            this);
    note->setWordWrap(true);
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("dashboardList"));
    // The sentence above the list names it: its letter takes the focus there.
    note->setBuddy(list);
    list->setMinimumSize(360, 220);
    // Texts and names run in parallel, and the position is also the button's meaning in the code
    // below: 0 adds, 1 deletes, 2 moves up, 3 moves down. The loops that start at 1 skip Add,
    // which needs no selected row.
    static const char* const texts[] = {"&Add...", "&Delete", "Move &Up", "Move Do&wn"};
    static const char* const names[] = {"addButton", "deleteButton", "upButton", "downButton"};
    auto* column = new QVBoxLayout;
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QPushButton(QString::fromLatin1(texts[i]), this);
        buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        column->addWidget(buttons[i]);
    }
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(list, 1);
    row->addLayout(column);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(showDashboard);
    top->addWidget(note);
    top->addLayout(row, 1);

    // The model is loaded and shown before the row signal is connected, so filling the list cannot
    // alter the model's selection.
    model.Load(settings.ShowDashboard, settings.TableIds);
    showDashboard->setChecked(model.showDashboard);
    Refresh();
    // Keeps the model's selection in step with the list as the user moves through it. Qt reports
    // -1 when no row is current, and that is passed on as it is.
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        model.selected = row;
        for (int i = 1; i < 4; ++i)
            buttons[i]->setEnabled(model.CanEditSelection());
    });
    connect(buttons[0], &QPushButton::clicked, this, [this] {
        CDashboardItemPage item(m_tables);
        CPageDlg dialog(this);
        dialog.title = QStringLiteral("Report Item");
        dialog.page = &item;
        const bool ok = dialog.RunModal();
        // The dialog is declared after the page and so is destroyed first. A page still parented
        // inside it would be deleted by Qt there, although it lives on the stack; detaching it
        // leaves its destruction to its own scope.
        item.setParent(nullptr);
        // The list is redrawn only when the dialog was confirmed and the model took the item; if
        // Add returns false, the list stays as it was.
        if (ok && model.Add(item.chosenId))
            Refresh();
    });
    connect(buttons[1], &QPushButton::clicked, this, [this] {
        // The selection is tested first, so the question is not asked when there is nothing to
        // delete.
        if (model.CanEditSelection() && AskYesNo(this, "Dashboard", "Delete the item?", PromptAnswer::No)) {
            model.DeleteSelected();
            Refresh();
        }
    });
    // The move is made in the model alone, and Refresh then redraws the list and highlights
    // whichever row the model has selected afterwards. Moving down works the same way.
    connect(buttons[2], &QPushButton::clicked, this, [this] {
        model.MoveUp();
        Refresh();
    });
    connect(buttons[3], &QPushButton::clicked, this, [this] {
        model.MoveDown();
        Refresh();
    });
}

// Rebuilds the list from the model after each change. Signals are blocked because clearing the
// list would report row -1: with row 1 selected, the handler would write -1 into the model and the
// place would be lost. As the handler does not run, the buttons are updated here as well.
void CDashboardSettingsPage::Refresh()
{
    const int selected = model.selected;
    QSignalBlocker block(list);
    list->clear();
    for (const std::string& title : model.titles)
        list->addItem(ToQt(title));
    model.selected = selected;
    list->setCurrentRow(selected);
    for (int i = 1; i < 4; ++i)
        buttons[i]->setEnabled(model.CanEditSelection());
}

// Only the tick has to be fetched, since additions, deletions and moves are already in the model.
// This save never refuses.
bool CDashboardSettingsPage::SaveData()
{
    model.showDashboard = showDashboard->isChecked();
    return true;
}

// Call it after SaveData: the ids are current at any time, but the tick is the one last saved into
// the model.
CDashboardSettings CDashboardSettingsPage::Result() const
{
    CDashboardSettings settings;
    settings.ShowDashboard = model.showDashboard;
    settings.TableIds = model.ids;
    return settings;
}

CDashboardItemPage::CDashboardItemPage(const std::vector<CCustomReportTable>& tables, QWidget* parent)
    : CPropertyPage(parent), m_tree(BuildDashboardItemTree(tables))
{
    setObjectName(QStringLiteral("dashboardItemPage"));
    auto* note = new QLabel(QStringLiteral("Select a report &item to be added to the dashboard. Note: some items "
                                           "cannot be shown in the dashboard and aren't included in the list below."),
                            this);
    note->setWordWrap(true);
    tree = new QTreeWidget(this);
    tree->setObjectName(QStringLiteral("itemTree"));
    note->setBuddy(tree);
    tree->setHeaderHidden(true);
    tree->setMinimumSize(360, 280);
    for (const DashboardItemCategory& category : m_tree.categories) {
        auto* node = new QTreeWidgetItem(tree);
        node->setText(0, ToQt(category.text));
        // Category nodes carry 0 to tell them from the report items below them, whose data comes
        // from the tree model. The double-click handler and SaveData both read this value.
        node->setData(0, Qt::UserRole, 0);
        for (const auto& [title, data] : category.tables) {
            auto* leaf = new QTreeWidgetItem(node);
            leaf->setText(0, ToQt(title));
            leaf->setData(0, Qt::UserRole, data);
        }
    }
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(note);
    top->addWidget(tree, 1);
    // A double click on an item confirms the dialog around the page, as OK would. Nodes with data
    // of 0 or less are ignored here, so a category can still be opened and closed. The window is
    // looked up at click time because the page is placed in its dialog after construction.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item->data(0, Qt::UserRole).toInt() <= 0)
            return;
        if (auto* host = qobject_cast<QDialog*>(window()))
            host->accept();
    });
}

// Passes on the current node's data, or -1 when no node is current; a category passes 0.
// ChooseDashboardItem judges the value and is given chosenId for the result, so read that only
// after a true return.
bool CDashboardItemPage::SaveData()
{
    const QTreeWidgetItem* item = tree->currentItem();
    const int data = item != nullptr ? item->data(0, Qt::UserRole).toInt() : -1;
    const ReportFormProblem problem = ChooseDashboardItem(m_tree, data, chosenId);
    if (!problem.Ok()) {
        Refuse(this, problem, tree);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- web-server users

CServerProfileUsersPage::CServerProfileUsersPage(const CWebServerSettings& settings, const std::string& list,
                                                 QWidget* parent)
    : CPropertyPage(parent), userList(list), m_settings(settings)
{
    setObjectName(QStringLiteral("serverUsersPage"));
    auto* label = new QLabel(QStringLiteral("&Users that can view the profile:"), this);
    users = new CClassicCheckListBox(this);
    label->setBuddy(users);
    users->setObjectName(QStringLiteral("userList"));
    users->setMinimumSize(320, 220);
    // The counter follows the rows as they are appended, so each user's enabled flag lands on the
    // row just added. It has to start at 0 with an empty list.
    int row = 0;
    for (const ServerUserRow& user : LoadServerUserRows(m_settings, userList)) {
        users->AddRow(user.text, user.ticked ? 1 : 0);
        users->EnableRow(row++, user.enabled);
    }
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(label);
    top->addWidget(users, 1);
}

// Ticks are handed back by position, without names, so the rows must stay in the order in which
// LoadServerUserRows gave them. With three users and the first and last ticked, the vector is
// {true, false, true}. Disabled rows are included too; leaving them out would shift the ticks of
// the users after them.
bool CServerProfileUsersPage::SaveData()
{
    std::vector<bool> ticked;
    for (int i = 0; i < users->count(); ++i)
        ticked.push_back(users->GetCheck(i) != 0);
    userList = SaveServerUserRows(m_settings, ticked);
    return true;
}
