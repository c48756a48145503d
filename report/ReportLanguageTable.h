/*
 * Adapts a LanguageTable to the CReportLanguage interface: loading and lookups go straight to the
 * one table that the object owns, and the object is empty when that table counts no entries.
 */
#pragma once

// A report language read from the data folder's Languages/<name>.lng file:
// the builders' language object in the program.

#include "report/ReportEnvironment.h"
#include "settings/LanguageTable.h"

#include <memory>
#include <string>

class CReportLanguageTable : public CReportLanguage {
public:
    bool LoadFile(const std::string& name) override { return m_table.LoadFile(name); }
    std::string LookupText(const std::string& section, const std::string& text) const override
    {
        return m_table.LookupText(section, text);
    }
    std::string LookupKey(const std::string& section, const std::string& key) const override
    {
        return m_table.LookupKey(section, key);
    }
    bool IsEmpty() const override { return m_table.GetCount() == 0; }
    // Fills the table of a new object through CopyFrom; the caller owns the result.
    std::unique_ptr<CReportLanguage> Clone() const override
    {
        auto copy = std::make_unique<CReportLanguageTable>();
        copy->m_table.CopyFrom(m_table);
        return copy;
    }

    // The reference is valid only as long as this object lives.
    LanguageTable& Table() { return m_table; }

private:
    LanguageTable m_table;
};
