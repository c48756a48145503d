// libFuzzer target of the search engine list and the search phrases taken
// from referrers: the first part of the input is a SearchEngines.cfg, every
// line of the second part a referrer. A phrase is always valid UTF-8 and
// never starts or ends with a blank.

#include "FuzzInput.h"
#include "foundation/TextUtils.h"
#include "settings/Referrer.h"
#include "settings/SearchEngines.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view engines = in.Part();
    const std::string_view referrers = in.Rest();

    SearchEngineList list;
    if (mode & 1)
        list.LoadFile(fuzzinput::WriteTempFile("SearchEngines.cfg", engines));
    else
        list.LoadText(engines);

    fuzzinput::ForEachLine(referrers, [&](std::string_view referrer) {
        // Referrers come from C texts of parsed log lines: no NUL inside.
        referrer = referrer.substr(0, referrer.find('\0'));
        std::string phraseText;
        int32_t position = -1;
        const CSearchEngineNode* engine = list.FindSearchEngine(referrer, phraseText, &position);
        if (position < 0)
            __builtin_trap();
        if (!engine)
            return;
        std::string phrase;
        if (ExtractSearchPhrase(phraseText, *engine, phrase)) {
            if (MakeValidUtf8(phrase) != phrase || phrase.find('\0') != std::string::npos)
                __builtin_trap();
            if (!phrase.empty() && (phrase.front() == ' ' || phrase.back() == ' '))
                __builtin_trap();
        }
        (void)IsSearchEngineOriginReferrer(referrer, engine->hostPattern);
    });
    return 0;
}
