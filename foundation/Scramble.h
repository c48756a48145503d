#pragma once

// Reversible scrambling of the passwords that profiles keep for their log
// sources and report destinations, so that a profile file does not show them
// in the clear. This is not encryption: anyone with the key reads them back.
// The key is a setting of its own (a file in the data folder's Config folder,
// readable only by its owner); profiles must be read with the key they were
// written with. Nothing here logs or shows a password or the key.

#include <cstdint>
#include <string>
#include <string_view>

// The key a fresh installation starts with; the key file takes it as its
// default so that profiles written by earlier installations stay readable.
constexpr char kDefaultPasswordScrambleKey[] = "q7mv2xk9rd";
// Name of the key file inside the data folder's Config folder.
constexpr char kPasswordScrambleKeyFileName[] = "PasswordKey.cfg";

// Two base-19 digits of the byte (digits 0-9 and A-I), high digit first.
std::string ByteToBase19(std::uint8_t value);
// The first two characters read as base-19 digits ('0'-'9', 'A'-'I'); any
// other character is skipped without changing the value. The result is
// reduced to 8 bits. A text shorter than two characters reads only what it has.
std::uint8_t Base19ToByte(std::string_view text);

// Scrambled form: a check sum of two digits followed by two digits per byte
// of the password (2 + 2 x length characters); empty for an empty password.
std::string ScramblePassword(std::string_view password, std::string_view key);
// The password back from its scrambled form (blanks around it are ignored);
// empty when the text is empty or its check sum does not match.
std::string UnscramblePassword(std::string_view scrambled, std::string_view key);

// A key is 1 to 256 printable ASCII characters without blanks.
bool IsValidPasswordScrambleKey(std::string_view key);

// Reads the key kept in the file. False with an error text when the file is
// missing, cannot be read or does not hold a valid key.
bool ReadPasswordScrambleKey(const std::string& path, std::string& key, std::string& error);

// Writes the key to the file, readable and writable by its owner only
// (mode 0600): a temporary file in the same folder is written, flushed and
// renamed over the old one, so on failure the old file stays. False with an
// error text on failure or when the key is not valid.
bool WritePasswordScrambleKey(const std::string& path, std::string_view key, std::string& error);

// The key to use for profiles, read at start-up. When the file exists and
// holds a valid key, that key; when the file is missing, it is created with
// the default key, which is then the result. Otherwise (an unreadable or
// invalid file, or a file that cannot be created) the result is false with an
// error text and key is the default; an existing file is never overwritten.
bool LoadOrCreatePasswordScrambleKey(const std::string& path, std::string& key, std::string& error);
