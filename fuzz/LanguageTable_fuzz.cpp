// libFuzzer target of report language files: the first part of the input is
// a language file's text, every line of the second part is looked up as a
// named key and as an English text of the last section seen.

#include "FuzzInput.h"
#include "settings/LanguageTable.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const std::string_view text = in.Part();
    const std::string_view lookups = in.Rest();

    LanguageTable table;
    table.LoadText(text);
    LanguageTable copy;
    copy.CopyFrom(table);
    if (copy.GetCount() != table.GetCount())
        __builtin_trap();
    std::string section;
    fuzzinput::ForEachLine(lookups, [&](std::string_view line) {
        if (!line.empty() && line.front() == '[') {
            section.assign(line.substr(1, line.find(']') - 1));
            return;
        }
        const std::string key = table.LookupKey(section, line);
        const std::string textValue = table.LookupText(section, line);
        if (copy.LookupKey(section, line) != key || copy.LookupText(section, line) != textValue)
            __builtin_trap();
    });
    return 0;
}
