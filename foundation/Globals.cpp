#include "foundation/Globals.h"

#include "foundation/Scramble.h"


// Defined in the order in which they are built; being constant-initialised,
// both are ready before any dynamic initialisation of the program starts and
// are destroyed after everything that dynamic initialisation built.
constinit std::string g_passwordScrambleKey{kDefaultPasswordScrambleKey};
constinit std::string g_browseInitialFolder;

bool LoadPasswordScrambleKeySetting(const std::string& keyFilePath, std::string& error)
{
    std::string key;
    const bool ok = LoadOrCreatePasswordScrambleKey(keyFilePath, key, error);
    g_passwordScrambleKey = key;
    return ok;
}
