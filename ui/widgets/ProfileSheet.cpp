#include "ui/widgets/ProfileSheet.h"

#include "settings/Options.h"
#include "settings/Profile.h"
#include "ui/logic/ProfileCommands.h"
#include "ui/widgets/DialogHelpers.h"
#include "ui/widgets/FilterPages.h"
#include "ui/widgets/ReportProfilePage.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// Puts a page that is not a profile page (filters, report) into the sheet:
// the sheet reloads it through `load` and saves it as it is; a refusal
// brings it to the front with the field it chose focused.
class CHostedProfilePage : public CProfilePage {
public:
    CHostedProfilePage(CPropertyPage* inner, std::function<void()> load)
        : m_inner(inner), m_load(std::move(load))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(inner);
    }
    void LoadData() override { m_load(); }
    bool SaveData() override
    {
        if (m_inner->SaveData())
            return true;
        // The page focused its field while perhaps hidden behind another tab.
        QWidget* field = m_inner->focusWidget();
        for (QWidget* p = parentWidget(); p != nullptr; p = p->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                if (const int index = tabs->indexOf(this); index >= 0)
                    tabs->setCurrentIndex(index);
                break;
            }
        }
        if (field != nullptr)
            field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    std::string HelpTopic() const override { return m_inner->HelpTopic(); }

private:
    CPropertyPage* m_inner;
    std::function<void()> m_load;
};

} // namespace

CProfilePropertiesSheet::CProfilePropertiesSheet(COptions& options, bool newProfile, QWidget* parent)
    : CProfilePageSheet(QStringLiteral("Profile Properties"), parent), m_wizard(newProfile)
{
    setObjectName(QStringLiteral("profileSheet"));
    general = new CGeneralProfilePage;
    logFiles = new CLogFilesProfilePage;
    AddPage(general, QStringLiteral("General"));
    AddPage(logFiles, QStringLiteral("Log Files"));
    if (!m_wizard) {
        timeRange = new CTimeRangeProfilePage;
        tracking = new CTrackingProfilePage;
        filters = new CFiltersProfilePage(&options);
        report = new CReportProfilePage(options);
        AddPage(timeRange, QStringLiteral("Time Range"));
        AddPage(tracking, QStringLiteral("Tracking"));
        AddPage(new CHostedProfilePage(filters, [this] { filters->LoadControls(); }), QStringLiteral("Filters"));
        AddPage(new CHostedProfilePage(report, [this] { report->LoadData(); }), QStringLiteral("Report"));
        return;
    }

    // The wizard: one page at a time, Next from General, Back and Finish
    // from Log Files, in the usual "< Back, Next >/Finish" order before
    // Cancel and Help; a page shows only the buttons it offers.
    tabs->tabBar()->hide();
    // Nor can Tab stop on it: the tab widget hands the focus to its bar,
    // and a hidden bar would hold it where nobody sees it.
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    tabs->setFocusPolicy(Qt::NoFocus);
    auto* box = findChild<QDialogButtonBox*>();
    backButton = new QPushButton(QStringLiteral("< &Back"), this);
    backButton->setObjectName(QStringLiteral("backButton"));
    nextButton = new QPushButton(QStringLiteral("&Next >"), this);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    finishButton = findChild<QPushButton*>(QStringLiteral("okButton"));
    finishButton->setText(QStringLiteral("&Finish"));
    // One role for the three keeps them in this order on every desktop.
    box->removeButton(finishButton);
    for (QPushButton* button : {backButton, nextButton, finishButton})
        box->addButton(button, QDialogButtonBox::ActionRole);
    MatchStepButtonIcons(box, backButton, nextButton);
    connect(backButton, &QPushButton::clicked, this, [this] { OnBack(); });
    connect(nextButton, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(finishButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(tabs, &QTabWidget::currentChanged, this, [this] { UpdateWizardButtons(); });
    UpdateWizardButtons();
}

CProfilePropertiesSheet::~CProfilePropertiesSheet() = default;

void CProfilePropertiesSheet::UpdateWizardButtons()
{
    if (!m_wizard)
        return;
    const bool last = tabs->currentWidget() == logFiles;
    backButton->setVisible(last);
    nextButton->setVisible(!last);
    finishButton->setVisible(last);
    nextButton->setDefault(!last);
    finishButton->setDefault(last);
}

void CProfilePropertiesSheet::StepPage(int step)
{
    // The wizard's pages turn by Next and Back only; the page keys do
    // nothing there (and never reach a field).
    if (!m_wizard)
        CProfilePageSheet::StepPage(step);
}

void CProfilePropertiesSheet::OnNext()
{
    if (tabs->currentWidget() != general || !general->SaveData())
        return;
    tabs->setCurrentWidget(logFiles);
    logFiles->LoadData();
    if (QWidget* field = logFiles->InitialFocus())
        field->setFocus(Qt::OtherFocusReason);
}

void CProfilePropertiesSheet::OnBack()
{
    if (tabs->currentWidget() != logFiles)
        return;
    // Going back keeps what was typed without judging it yet.
    logFiles->goingBack = true;
    logFiles->SaveData();
    tabs->setCurrentWidget(general);
    general->LoadData();
    general->nameEdit->setFocus(Qt::OtherFocusReason);
}

void CProfilePropertiesSheet::LoadFromProfile(const CProfile& profile)
{
    general->LoadFromProfile(profile);
    logFiles->LoadFromProfile(profile);
    // The list of sources belongs to the "Multiple" location only.
    if (profile.MainLogSource.Source != CLogSource::Multiple) {
        logFiles->listed.clear();
        logFiles->loadBalanced = false;
    }
    if (timeRange != nullptr)
        timeRange->LoadFromProfile(profile);
    if (tracking != nullptr)
        tracking->LoadFromProfile(profile);
    if (filters != nullptr)
        filters->SetFilters(profile.Filters);
    if (report != nullptr)
        report->LoadFromProfile(profile);
}

void CProfilePropertiesSheet::StoreToProfile(CProfile& profile) const
{
    general->StoreToProfile(profile);
    const std::vector<CLogSource> keptSources = profile.LogSources;
    const bool keptLoadBalanced = profile.LoadBalancedLogs;
    logFiles->StoreToProfile(profile);
    if (profile.MainLogSource.Source != CLogSource::Multiple) {
        profile.LogSources = keptSources;
        profile.LoadBalancedLogs = keptLoadBalanced;
    }
    if (timeRange != nullptr)
        timeRange->StoreToProfile(profile);
    if (tracking != nullptr)
        tracking->StoreToProfile(profile);
    if (filters != nullptr)
        profile.Filters = filters->Filters();
    if (report != nullptr)
        report->StoreToProfile(profile);
    TidyEditedProfile(profile);
}

bool ShowProfileSheet(CProfile& profile, bool newProfile, COptions& options, QWidget* parent)
{
    CProfilePropertiesSheet sheet(options, newProfile, parent);
    sheet.LoadFromProfile(profile);
    if (!sheet.RunModal())
        return false;
    sheet.StoreToProfile(profile);
    return true;
}
