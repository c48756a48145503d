// libFuzzer target of custom report table definitions: the input is an INI
// text of table sections, read as a definitions file is. Every valid table
// is written and read again until it comes back equal; titles are built.

#include "foundation/IniFile.h"
#include "settings/BuiltinTables.h"
#include "settings/CustomReportTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CIniFile ini;
    ini.ReadText(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<CCustomReportTable> tables;
    LoadReportTableDefinitions(ini, tables, nullptr, true, true, false);

    for (int s = 0; s < ini.GetNumKeys(); ++s) {
        CCustomReportTable table;
        table.id = ini.GetKeyName(s);
        table.ReadIni(ini, ini.GetKeyName(s), nullptr);
        (void)table.IsValid();
    }
    for (const CCustomReportTable& table : tables) {
        if (!table.IsValid())
            __builtin_trap();
        // After one write and read, a further write and read changes nothing.
        CIniFile written;
        table.WriteIni(written, "T");
        CCustomReportTable once;
        once.id = table.id;
        once.ReadIni(written, "T", nullptr);
        CIniFile writtenAgain;
        once.WriteIni(writtenAgain, "T");
        CCustomReportTable again;
        again.id = table.id;
        again.ReadIni(writtenAgain, "T", nullptr);
        if (!(again == once))
            __builtin_trap();
        (void)table.GetTableTitle(nullptr, "item", false);
        (void)table.GetChartTitle(nullptr, "item", false);
        for (int period = 0; period < 5; ++period)
            (void)table.GetPeriodChartTitle(period, "item", nullptr, false);
        (void)table.GetCategory();
        (void)table.GetSectionTitle(nullptr, "item", false, false, true);
    }
    return 0;
}
