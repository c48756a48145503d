#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Reader and writer of the program's INI-style settings texts (Main.cfg,
// WebServer.cfg, profiles, the backup's Info.cfg, settings signatures and the
// built-in report table definitions).
//
// A plain value object: build one for one file, read it, query or change
// values, write it and let it go. Sections and the values inside a section
// keep their order of creation; names are compared exactly (case-sensitive).
//
// Syntax read: "[name]" lines start a section (the name is kept untrimmed);
// other lines holding '=' are values, the name before the first '=' trimmed on
// the right, the value after it trimmed on the left; everything else is
// ignored (no comments, quoting, escapes or continuation lines). Lines before
// the first header belong to the section with the empty name. A repeated
// name overwrites the earlier value; a repeated header continues its section.
class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(std::string path);

    CIniFile(const CIniFile&) = default;
    CIniFile& operator=(const CIniFile&) = default;
    CIniFile(CIniFile&&) noexcept = default;
    CIniFile& operator=(CIniFile&&) noexcept = default;
    ~CIniFile() = default;

    const std::string& GetPath() const { return m_path; }
    void SetPath(std::string path) { m_path = std::move(path); }

    // Adds the content of the file at the path to what the object holds (no
    // clearing first). A leading UTF-8 byte-order mark and the CR of CR LF
    // line ends are dropped. False when the file cannot be read; the object
    // is then unchanged.
    bool ReadFile();
    // The same parsing over a text in memory; lines end at CR, LF or the
    // text's end, and the text ends at its first NUL. A null text gives true
    // and changes nothing.
    bool ReadText(const char* text);
    bool ReadText(std::string_view text);
    // Adds the built-in report table definitions compiled into the program.
    bool ReadBuiltinTables();

    // Replaces the file at the path by the header comments and every section
    // that holds a value, lines ended by CR LF. The text goes to a temporary
    // file in the same folder that is flushed and renamed over the old file,
    // so a failed write leaves the old file as it was and returns false
    // (GetFileError() then tells why).
    bool WriteFile();
    // The same text without the header comments, lines ended by "\n".
    std::string WriteText() const;

    // Files holding secrets (scrambled passwords) are written readable by
    // their owner only (mode 0600). Otherwise a replaced file keeps its mode
    // and a new one gets the default mode of the process.
    void SetOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    bool IsOwnerOnly() const { return m_ownerOnly; }

    // Removes every section with its values; path, error text, header
    // comments and the owner-only setting stay.
    void Clear();

    int GetNumKeys() const { return static_cast<int>(m_sections.size()); }
    // Name of the section at the index; empty when the index is out of range.
    std::string GetKeyName(int keyIndex) const;
    // Index of the section, -1 when absent.
    int FindKey(std::string_view section) const;
    // Index of the value name inside the section, -1 when absent or when the
    // section index is out of range.
    int FindValue(int keyIndex, std::string_view name) const;
    // Number of values of a section (0 for an index out of range) and the
    // name of one of them (empty when out of range), in order of creation.
    int GetNumValues(int keyIndex) const;
    std::string GetValueName(int keyIndex, int valueIndex) const;

    // The stored value, or the default when the section or the name is
    // missing; the error text then says which ("Unable to locate specified
    // key." or "Unable to locate specified value.").
    std::string GetValue(std::string_view section, std::string_view name,
                         std::string_view defaultValue = {}) const;
    // The stored value as a number read like atoi (leading blanks, sign,
    // digits up to the first other character; "12abc" gives 12, "abc" 0);
    // the default when the value is missing or empty. Values out of range
    // give the nearest representable number.
    int GetValueI(std::string_view section, std::string_view name, int defaultValue = 0) const;
    std::int64_t GetValueI64(std::string_view section, std::string_view name,
                             std::int64_t defaultValue = 0) const;

    // Stores the value and returns true. A missing section or name is
    // appended only when create is set; otherwise it returns false and
    // changes nothing. CR and LF in the value become blanks, so a value can
    // never start a line or section of its own in the written file.
    bool SetValue(std::string_view section, std::string_view name, std::string_view value,
                  bool create = true);
    bool SetValueI(std::string_view section, std::string_view name, int value, bool create = true);
    bool SetValueI64(std::string_view section, std::string_view name, std::int64_t value,
                     bool create = true);

    // Last lookup error of GetValue; never cleared by the class.
    const std::string& GetErrorText() const { return m_errorText; }
    // Why the last ReadFile or WriteFile failed (a system error text).
    const std::string& GetFileError() const { return m_fileError; }

    // Comment lines (";" + text) written at the top of the file by WriteFile.
    void AddHeaderComment(std::string_view comment);
    const std::vector<std::string>& GetHeaderComments() const { return m_headerComments; }
    void ClearHeaderComments() { m_headerComments.clear(); }

private:
    struct Entry {
        std::string name;
        std::string value;
    };
    // Names to positions: a file with very many values (a stored count of
    // thousands of filter criteria, say) must not take quadratic time to read
    // or write.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    using NameIndex = std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>>;
    struct Section {
        std::string name;
        std::vector<Entry> entries;
        NameIndex index;
    };

    // Parses the lines of a text; fileRules selects the trimming of files
    // (white space) over that of texts in memory (blanks).
    void ParseText(std::string_view text, bool fileRules);
    std::string BuildText(const char* lineEnd, bool withHeaderComments) const;

    std::string m_path;
    std::vector<Section> m_sections;
    NameIndex m_sectionIndex;
    mutable std::string m_errorText;
    std::string m_fileError;
    std::vector<std::string> m_headerComments;
    bool m_ownerOnly = false;
};
