#pragma once
// Report languages: translations of the English report texts and of named
// keys, read from <data folder>/Languages/<language>.lng and grouped in
// sections.
//
// File syntax, per line after trimming:
//   ; comment
//   [Section]
//   "English text" = "translation"   (quoted entry)
//   Key = translation                (named entry)
// In keys and values \' stands for a double quote and {sp} for &nbsp;.

#include "foundation/HList.h"
#include "settings/AgentRules.h"

#include <string>
#include <string_view>
#include <vector>

class LanguageTable {
public:
    // Kinds of entries.
    static constexpr char kNamedKey = '\x01';
    static constexpr char kQuotedText = '\x02';

    LanguageTable();
    ~LanguageTable();
    LanguageTable(const LanguageTable&) = delete;
    LanguageTable& operator=(const LanguageTable&) = delete;

    // Empties the table and reads the language's file. False when the name is
    // empty, is not a plain file name, or the file cannot be read (the table
    // then stays empty).
    bool LoadFile(const std::string& language);
    // Empties the table and reads the entries of a language file's text.
    void LoadText(std::string_view text);
    // Adds an entry; false, and nothing changes, when its key is present.
    bool AddEntry(char kind, std::string_view section, std::string_view key,
                  std::string_view value);
    // The translation of an entry, "" when there is none.
    std::string Lookup(char kind, std::string_view section, std::string_view key) const;
    std::string LookupKey(std::string_view section, std::string_view key) const;
    std::string LookupText(std::string_view section, std::string_view text) const;
    // Empties the table and copies every entry of the other one.
    void CopyFrom(const LanguageTable& other);
    void RemoveAll();
    std::size_t GetCount() const { return m_count; }

private:
    struct KeyCompare {
        int operator()(const CStrToStrNode& a, const CStrToStrNode& b) const {
            return a.GetKey().compare(b.GetKey());
        }
    };
    static std::string MakeKey(char kind, std::string_view section, std::string_view key);
    void ParseLine(std::string_view line, std::string& section);

    HList<CStrToStrNode, KeyCompare> m_entries;
    std::size_t m_count = 0;
};

// Names of the installed report languages (the .lng files of the data
// folder's Languages folder without their extension), sorted bytewise.
void GetReportLanguages(std::vector<std::string>& languages);
