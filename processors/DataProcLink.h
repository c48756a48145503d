#pragma once

// Named values exchanged between processors of one analysis: a processor
// publishes a name, another reads its value when the report is written.

#include <cstdint>
#include <map>
#include <string>

class CDataProcessor;

class CDataProcLink {
public:
    CDataProcLink() = default;
    ~CDataProcLink() = default;
    CDataProcLink(const CDataProcLink&) = delete;
    CDataProcLink& operator=(const CDataProcLink&) = delete;

    // The name now maps to the processor (a later call replaces it).
    void SetLink(const std::string& name, CDataProcessor* processor);
    // Removes every name of the processor; true when one was removed.
    bool RemoveProcessor(const CDataProcessor* processor);
    // The provider's value as a signed decimal number; false (value unchanged)
    // when no processor provides the name.
    bool GetValue(const std::string& name, int64_t& value) const;

private:
    std::map<std::string, CDataProcessor*> m_links;
};
