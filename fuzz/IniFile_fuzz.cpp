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
    // A file written and read again holds every section that has a value,
    // with the same values. (Texts in memory trim only blanks, files all
    // white space, so this holds for what was read from a file.)
    if (!(mode & 1))
        return 0;
    const std::string written = fuzzinput::TempFolder() + "written.ini";
    ini.SetPath(written);
    if (!ini.WriteFile())
        __builtin_trap();
    CIniFile copy(written);
    if (!copy.ReadFile())
        __builtin_trap();
    for (int k = 0; k < ini.GetNumKeys(); ++k) {
        const std::string section = ini.GetKeyName(k);
        for (int v = 0; v < ini.GetNumValues(k); ++v) {
            const std::string name = ini.GetValueName(k, v);
            if (copy.GetValue(section, name, "\x01missing") != ini.GetValue(section, name))
                __builtin_trap();
        }
    }
    return 0;
}
