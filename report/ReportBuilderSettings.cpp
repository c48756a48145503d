// The report builder's view of the settings objects: the effective values of
// a report format under the global options.

#include "report/ReportBuilder.h"

#include "report/SettingsReportEnvironment.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "settings/ProfileRecords.h"

void CReportBuilder::SetOptions(COptions* options)
{
    m_options = options;
    // The environment is built over the options object, so a profile set earlier is applied again.
    // This lets SetOptions and SetProfile be called in either order.
    if (m_profile != nullptr) SetProfile(m_profile);
}

void CReportBuilder::SetProfile(const CProfile* profile)
{
    m_profile = profile;
    // Until options arrive the profile is only remembered, and SetOptions calls back here.
    if (profile == nullptr || m_options == nullptr) return;
    // The assignment destroys the previous owned environment, so m_environment must be pointed at
    // the new one straight after.
    m_ownedEnvironment = std::make_unique<CSettingsReportEnvironment>(*m_options, profile);
    m_environment = m_ownedEnvironment.get();
}

void CReportBuilder::SetReportFormat(const CReportFormat* format)
{
    // Without a format or options, the language and title set so far stay in force.
    if (format == nullptr || m_options == nullptr) return;
    const ReportStyleInfo style = format->GetEffectiveStyle(*m_options);
    ReportFormatValues values;
    values.language = format->GetEffectiveLanguage(*m_options);
    values.title = format->GetEffectiveTitle(*m_options);
    values.style = style.Style;
    values.layout = style.Layout;
    values.categoryLayout = style.CategoryLayout;
    values.clickOverlay = style.VavavEvoduri;
    values.pageExtension = style.PageExtension;
    values.indexPageName = style.IndexPageName;
    ApplyReportFormat(values);
}
