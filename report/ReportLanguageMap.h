#pragma once

// An in-memory report language: entries set by hand (tests and tools).

#include "report/ReportEnvironment.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class CReportLanguageMap : public CReportLanguage {
public:
    bool LoadFile(const std::string& name) override;
    std::string LookupText(const std::string& section, const std::string& text) const override;
    std::string LookupKey(const std::string& section, const std::string& key) const override;
    bool IsEmpty() const override { return m_texts.empty() && m_keys.empty(); }
    std::unique_ptr<CReportLanguage> Clone() const override;

    void SetText(const std::string& section, const std::string& text, const std::string& translation);
    void SetKey(const std::string& section, const std::string& key, const std::string& value);

private:
    std::map<std::pair<std::string, std::string>, std::string> m_texts;
    std::map<std::pair<std::string, std::string>, std::string> m_keys;
};

// Makes the empty language object of a new builder. Without a factory the
// builders use CReportLanguageTable, which reads the data folder's language
// files.
using ReportLanguageFactory = std::function<std::unique_ptr<CReportLanguage>()>;
void SetReportLanguageFactory(ReportLanguageFactory factory);
std::unique_ptr<CReportLanguage> CreateReportLanguage();
