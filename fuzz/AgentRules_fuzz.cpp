// libFuzzer target of the user-agent rule tables: the first part of the
// input is a rule file (read from a file or as a text), every line of the
// second part is looked up. Cached and uncached answers must agree, and
// agree with trying every rule in turn; answers found through one pass over
// all rules must be those of the walk over them.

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
    CAgentRuleTable walk;
    for (CAgentRuleTable* t : {&table, &walk}) {
        t->SetCollectAll(mode & 1);
        t->SetKeepInput(mode & 2);
        t->EnableMemo(mode & 4);
        if (mode & 8)
            t->SetSeparator(',');
    }
    // The pass from the first look-up on; the other table always walks.
    table.EnableRegexPrefilter(true);
    walk.EnableRegexPrefilter(false);
    if (mode & 16) {
        const std::string path = fuzzinput::WriteTempFile("rules.cfg", rules);
        table.LoadFile(path);
        walk.LoadFile(path);
    } else {
        table.LoadText(rules);
        walk.LoadText(rules);
    }

    fuzzinput::ForEachLine(inputs, [&](std::string_view input) {
        const std::string first = table.Lookup(input);
        const std::string again = table.Lookup(input);
        const std::string uncached = table.LookupUncached(input);
        if (first != again || first != uncached || first != walk.LookupUncached(input))
            __builtin_trap();
        // Rules skipped by their bytes or required text must be rules that
        // do not apply: the first-match answer is that of every rule tried.
        if (!(mode & 1) && !(mode & 2)) {
            std::string lower(input);
            for (char& c : lower)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            std::string expected, result;
            for (std::size_t r = 0; r < table.GetRuleCount(); ++r) {
                if (table.GetRule(r)->Match(input, lower, result)) {
                    expected = result;
                    break;
                }
            }
            if (expected != uncached)
                __builtin_trap();
        }
    });
    return 0;
}
