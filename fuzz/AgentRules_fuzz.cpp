// libFuzzer target of the user-agent rule tables: the first part of the
// input is a rule file (read from a file or as a text), every line of the
// second part is looked up. Cached and uncached answers must agree.

#include "FuzzInput.h"
#include "settings/AgentRules.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view rules = in.Part();
    const std::string_view inputs = in.Rest();

    CAgentRuleTable table;
    table.SetCollectAll(mode & 1);
    table.SetKeepInput(mode & 2);
    table.EnableMemo(mode & 4);
    if (mode & 8)
        table.SetSeparator(',');
    if (mode & 16)
        table.LoadFile(fuzzinput::WriteTempFile("rules.cfg", rules));
    else
        table.LoadText(rules);

    fuzzinput::ForEachLine(inputs, [&](std::string_view input) {
        const std::string first = table.Lookup(input);
        const std::string again = table.Lookup(input);
        const std::string uncached = table.LookupUncached(input);
        if (first != again || first != uncached)
            __builtin_trap();
    });
    return 0;
}
