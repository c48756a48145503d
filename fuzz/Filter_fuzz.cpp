// libFuzzer target of stored filters and their masks: the first part of the
// input is the INI text of a filter, which is loaded, saved and loaded again
// (until it comes back equal); the second part is a mask list that every
// line of the third part is matched against.

#include "FuzzInput.h"
#include "foundation/IniFile.h"
#include "settings/Filter.h"
#include "settings/FilterMasks.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view stored = in.Part();
    const std::string_view masks = in.Part();
    const std::string_view texts = in.Rest();

    CIniFile ini;
    ini.ReadText(stored);
    CFilter filter;
    filter.Load(ini, "Filter", "", "", nullptr);
    (void)filter.GetDescription(mode & 1);
    // Loading keeps what a saved filter holds: after one save and load, a
    // further save and load changes nothing (the first may drop what the
    // stored form does not keep, such as the name of a single filter).
    CIniFile saved;
    filter.Save(saved, "Filter", "", "", true);
    CFilter once;
    once.Load(saved, "Filter", "", "", nullptr);
    CIniFile savedAgain;
    once.Save(savedAgain, "Filter", "", "", true);
    CFilter again;
    again.Load(savedAgain, "Filter", "", "", nullptr);
    if (!(again == once))
        __builtin_trap();
    CFilter copy(filter);
    if (!(copy == filter))
        __builtin_trap();

    const bool caseSensitive = mode & 2;
    fuzzinput::ForEachLine(texts, [&](std::string_view text) {
        (void)MatchMaskList(masks, text, caseSensitive);
        (void)MatchFileMasks(text, masks, nullptr, caseSensitive, mode >> 4);
        (void)MatchSearchCriterion(masks, "Google", text);
        (void)MatchQueryParameters(masks, text, caseSensitive);
        (void)MatchEmptyOrMask(text, masks);
        (void)MatchNumberRange(masks, static_cast<int64_t>(text.size()) - 8);
        (void)MatchNumberRange(text, INT64_MIN);
    });
    return 0;
}
