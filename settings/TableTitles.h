#pragma once
// Report item texts, data-kind and value-column labels, and the interface
// through which table titles are translated.
//
// Titles reach the report builder as report item texts: plain text, text
// marked for translation (the text followed by 0x05, optionally followed by a
// display text), or text marked to be taken literally (0x06 in front).

#include <cstdint>
#include <string>

inline constexpr char kTranslateMark = '\x05';
inline constexpr char kLiteralMark = '\x06';

// name + 0x05
std::string MakeTranslatableText(const std::string& name);
// name + 0x05 + display
std::string MakeTranslatableTextEx(const std::string& name, const std::string& display);
// 0x06 + text
std::string MakeLiteralText(const std::string& text);

// What the table titles need of the report builder: the translation of a
// report text through the report language, and the builder's compact form.
// The report builder implements it, so a builder can be handed to the title
// operations as it is.
class CReportTextSource {
public:
    virtual ~CReportTextSource() = default;
    // The text translated in the report's "Report" section; the text itself
    // when the language has no translation.
    virtual std::string TranslateReportText(const std::string& text) = 0;
    // The builder's compact form (one mode, also known as the full list):
    // titles of "Top"/"Most" tables become their section titles and the parts
    // of a table are reduced. No builder of this program sets it, but it is
    // honoured wherever it is asked.
    virtual bool IsCompactForm() = 0;
};

// Column header of the data kind whose flag equals the value; "" when none.
std::string GetDataKindHeader(int64_t dataKind);

// Label of a value column: "Visits" for Visitors in a User name table,
// otherwise the column header (headerForm) or the long name from the value
// column table; "" for a flag the table does not hold.
std::string GetValueColumnLabel(int64_t column, int64_t mainDataKind, bool headerForm);

// Activity by date, hour of day, day of week, month, week and year.
bool IsTimeDataKind(int64_t dataKind);

// Replaces every occurrence of macro in text by value in one left-to-right
// pass: text that the replacement brings in is never searched again.
std::string ReplaceMacro(const std::string& text, const std::string& macro,
                         const std::string& value);
