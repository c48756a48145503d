/*
 * Backs report languages with a LanguageTable: a clone fills its own table through CopyFrom, and
 * the registered factory returns a new object per call.
 */
#include "report/LanguageTableReport.h"

#include "report/ReportLanguageMap.h"

std::unique_ptr<CReportLanguage> CLanguageTableReportLanguage::Clone() const {
    auto copy = std::make_unique<CLanguageTableReportLanguage>();
    copy->m_table.CopyFrom(m_table);
    return copy;
}

void UseLanguageFilesForReports() {
    SetReportLanguageFactory([] { return std::make_unique<CLanguageTableReportLanguage>(); });
}
