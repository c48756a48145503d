/*
 * Answers lookups from two maps, one for texts and one for keys, both keyed by the exact pair of
 * section and entry, and creates the language object of a new builder. CreateReportLanguage asks
 * the installed factory, if there is one, and otherwise falls back to CReportLanguageTable.
 */
#include "report/ReportLanguageMap.h"

#include "report/ReportLanguageTable.h"

#include <mutex>

// No file is read: the name is ignored and existing entries are lost, so entries must be set after
// this call.
bool CReportLanguageMap::LoadFile(const std::string&)
{
    m_texts.clear();
    m_keys.clear();
    return false;
}

std::string CReportLanguageMap::LookupText(const std::string& section, const std::string& text) const
{
    const auto it = m_texts.find({section, text});
    return it == m_texts.end() ? std::string() : it->second;
}

std::string CReportLanguageMap::LookupKey(const std::string& section, const std::string& key) const
{
    const auto it = m_keys.find({section, key});
    return it == m_keys.end() ? std::string() : it->second;
}

std::unique_ptr<CReportLanguage> CReportLanguageMap::Clone() const
{
    return std::make_unique<CReportLanguageMap>(*this);
}

void CReportLanguageMap::SetText(const std::string& section, const std::string& text, const std::string& translation)
{
    m_texts[{section, text}] = translation;
}

void CReportLanguageMap::SetKey(const std::string& section, const std::string& key, const std::string& value)
{
    m_keys[{section, key}] = value;
}

namespace {
std::mutex g_factoryLock;
ReportLanguageFactory g_factory;
} // namespace

void SetReportLanguageFactory(ReportLanguageFactory factory)
{
    std::lock_guard lock(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<CReportLanguage> CreateReportLanguage()
{
    ReportLanguageFactory factory;
    {
        // Only the copy is made under the lock; the factory runs outside it and may itself call
        // SetReportLanguageFactory without a deadlock.
        std::lock_guard lock(g_factoryLock);
        factory = g_factory;
    }
    if (factory) {
        // A factory that returns null also leads to the table below.
        if (auto language = factory()) return language;
    }
    return std::make_unique<CReportLanguageTable>();
}
