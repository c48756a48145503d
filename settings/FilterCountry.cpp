// Country filters keep their masks as canonical country codes.
#include "settings/Filter.h"

#include "foundation/TextUtils.h"
#include "settings/Options.h"

void CFilter::NormalizeCountryMask(const COptions* options) {
    if (options == nullptr || IsGroup() || Filter != FilterKindCountry) return;
    if (CompareNoCaseAscii(Mask.c_str(), "%Empty%") == 0) return;
    const std::string words = LowerAsciiCopy(TrimCopy(Mask));
    std::string result;
    std::size_t pos = 0;
    while (pos < words.size()) {
        std::size_t end = words.find(' ', pos);
        if (end == std::string::npos) end = words.size();
        std::string code = words.substr(pos, end - pos);
        pos = end + 1;
        if (code.size() != 2 || !options->IsCountryCode(code)) continue;
        options->ResolveCountryAlias(code);
        // Codes are two characters, so a search with a blank on each side of
        // the padded result finds whole codes only.
        if ((" " + result + " ").find(" " + code + " ") != std::string::npos) continue;
        if (!result.empty()) result += ' ';
        result += code;
    }
    MakeUpperAscii(result);
    Mask = result;
}
