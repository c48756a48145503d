#include "foundation/Globals.h"

#include "foundation/Scramble.h"


// Defined in the order in which they are built. Their initialisation copies a
// constant and touches no file; nothing reads them before main() starts.
std::string g_passwordScrambleKey{kDefaultPasswordScrambleKey};
std::string g_browseInitialFolder;

bool LoadPasswordScrambleKeySetting(const std::string& keyFilePath, std::string& error)
{
    std::string key;
    const bool ok = LoadOrCreatePasswordScrambleKey(keyFilePath, key, error);
    g_passwordScrambleKey = key;
    return ok;
}
