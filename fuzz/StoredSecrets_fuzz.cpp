// libFuzzer target of the stored forms of secrets and server users: the
// first part of the input is a scrambled password (with the second part as
// its key), the third a password key file and the rest a web server
// settings file. A password scrambled with a valid key comes back as it was.

#include "FuzzInput.h"
#include "foundation/Scramble.h"
#include "settings/WebServerSettings.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::Reader in(data, size);
    const std::string_view scrambled = in.Part();
    const std::string_view key = in.Part();
    const std::string_view keyFile = in.Part();
    const std::string_view serverFile = in.Rest();

    (void)UnscramblePassword(scrambled, key);
    (void)Base19ToByte(scrambled);
    if (IsValidPasswordScrambleKey(key)) {
        const std::string password(scrambled);
        if (UnscramblePassword(ScramblePassword(password, key), key) != password)
            __builtin_trap();
    }

    std::string readKey;
    std::string error;
    if (ReadPasswordScrambleKey(fuzzinput::WriteTempFile("PasswordKey.cfg", keyFile), readKey, error) &&
        !IsValidPasswordScrambleKey(readKey))
        __builtin_trap();

    CWebServerSettings settings;
    if (!settings.Load(fuzzinput::WriteTempFile("WebServer.cfg", serverFile)))
        __builtin_trap();
    if (settings.Port < 1 || settings.Port > 65535)
        __builtin_trap();
    for (const CServerUser& user : settings.Users) {
        if (!IsValidServerUserName(user.Name))
            __builtin_trap();
        (void)settings.CountProfileUsers(user.Name + " " + std::string(key));
    }
    (void)settings.CountProfileUsers(std::string(key));
    return 0;
}
