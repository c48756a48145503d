// libFuzzer target of the domain and country list: the first part of the
// input is a Domains.cfg, every line of the second part a code to look up.

#include "FuzzInput.h"
#include "settings/Domains.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view text = in.Part();
    const std::string_view codes = in.Rest();

    DomainTable table;
    if (mode & 1)
        table.LoadFile(fuzzinput::WriteTempFile("Domains.cfg", text));
    else
        table.LoadText(text);

    fuzzinput::ForEachLine(codes, [&](std::string_view code) {
        (void)table.GetDomainName(code);
        (void)table.IsCountryCode(code);
        (void)table.GetRegionName(code);
        std::string resolved(code);
        table.ResolveCountryAlias(resolved);
        // An alias leads to a code that is no alias itself.
        std::string twice = resolved;
        table.ResolveCountryAlias(twice);
        if (twice != resolved)
            __builtin_trap();
    });
    return 0;
}
