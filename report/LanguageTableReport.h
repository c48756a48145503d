#pragma once
// Report languages read from the .lng files, in the form the report builders
// ask for them.

#include "report/ReportEnvironment.h"
#include "settings/LanguageTable.h"

#include <memory>
#include <string>

class CLanguageTableReportLanguage : public CReportLanguage {
public:
    bool LoadFile(const std::string& name) override { return m_table.LoadFile(name); }
    std::string LookupText(const std::string& section, const std::string& text) const override {
        return m_table.LookupText(section, text);
    }
    std::string LookupKey(const std::string& section, const std::string& key) const override {
        return m_table.LookupKey(section, key);
    }
    bool IsEmpty() const override { return m_table.GetCount() == 0; }
    std::unique_ptr<CReportLanguage> Clone() const override;

    LanguageTable& Table() { return m_table; }
    const LanguageTable& Table() const { return m_table; }

private:
    LanguageTable m_table;
};

// Makes every report builder created from now on read its language from the
// language files of the data folder. The program calls it once at start-up.
void UseLanguageFilesForReports();
