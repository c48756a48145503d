#pragma once

// The "Profile Properties" sheet of the profile commands: the General, Log
// Files, Time Range, Tracking, Filters and Report pages over one profile.
// The pages work on copies of the profile's settings (the global report,
// mail and dashboard defaults filled in where the profile has none of its
// own); the profile itself changes only when the user confirms. A new
// profile gets a short wizard instead: General, then Log Files, and Finish.

#include "ui/widgets/ProfilePages.h"

class CFiltersProfilePage;
class COptions;
class CProfile;
class CReportProfilePage;
class QPushButton;

class CProfilePropertiesSheet : public CProfilePageSheet {
public:
    CProfilePropertiesSheet(COptions& options, bool newProfile, QWidget* parent = nullptr);
    ~CProfilePropertiesSheet() override;

    // Profile -> pages (no page is shown yet).
    void LoadFromProfile(const CProfile& profile);
    // Pages -> profile, the values tidied as the profile keeps them.
    void StoreToProfile(CProfile& profile) const;

    bool IsWizard() const { return m_wizard; }
    // Wizard steps (public for tests).
    void OnNext();
    void OnBack();

    CGeneralProfilePage* general = nullptr;
    CLogFilesProfilePage* logFiles = nullptr;
    CTimeRangeProfilePage* timeRange = nullptr;
    CTrackingProfilePage* tracking = nullptr;
    CFiltersProfilePage* filters = nullptr;
    CReportProfilePage* report = nullptr;
    QPushButton* backButton = nullptr;
    QPushButton* nextButton = nullptr;
    QPushButton* finishButton = nullptr;

protected:
    void StepPage(int step) override;

private:
    void UpdateWizardButtons();
    bool m_wizard;
    // The listed log sources and their switch, kept as stored unless the
    // main source is "Multiple".
    bool m_listedShown = false;
};

// Runs the sheet over the profile: true when the user confirmed and the
// profile was changed in place; false on Cancel with the profile untouched.
bool ShowProfileSheet(CProfile& profile, bool newProfile, COptions& options, QWidget* parent);
