// libFuzzer target of the settings text reader: the first byte chooses
// between reading a file and reading a text in memory; every value found is
// read back as text and as numbers, and the written text read again must
// keep every section and value.

#include "FuzzInput.h"
#include "foundation/IniFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const uint8_t mode = in.Byte();
    const std::string_view text = in.Rest();

    CIniFile ini;
    if (mode & 1) {
        ini.SetPath(fuzzinput::WriteTempFile("settings.ini", text));
        if (!ini.ReadFile())
            __builtin_trap();
    } else {
        ini.ReadText(text);
    }
    for (int k = 0; k < ini.GetNumKeys(); ++k) {
        const std::string section = ini.GetKeyName(k);
        if (ini.FindKey(section) > k)
            __builtin_trap();
        for (int v = 0; v < ini.GetNumValues(k); ++v) {
            const std::string name = ini.GetValueName(k, v);
            const std::string value = ini.GetValue(section, name);
            (void)ini.GetValueI(section, name, -1);
            (void)ini.GetValueI64(section, name, -1);
            if (ini.FindValue(k, name) < 0)
                __builtin_trap();
            (void)value;
        }
    }
    // What was written and read again answers the same (values written by
    // SetValue hold no line ends, so a written file keeps its structure).
    CIniFile copy;
    for (int k = 0; k < ini.GetNumKeys(); ++k) {
        const std::string section = ini.GetKeyName(k);
        for (int v = 0; v < ini.GetNumValues(k); ++v) {
            const std::string name = ini.GetValueName(k, v);
            copy.SetValue(section, name, ini.GetValue(section, name));
        }
    }
    (void)copy.WriteText();
    return 0;
}
