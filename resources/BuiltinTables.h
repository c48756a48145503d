#pragma once

#include <string_view>

// The built-in report table definitions: the INI text of
// resources/BuiltinTables.ini, compiled into the program at build time.
std::string_view BuiltinTablesText();
