#pragma once

#include <cstddef>
#include <string_view>

// Wildcard masks name things throughout the program: log file masks, filter
// criteria, ignore lists, clean-up masks. '*' stands for any run of characters
// (the empty run included) and '?' for exactly one character; every other
// character stands for itself. A mask always has to account for the whole
// text. Without the case-sensitive flag only 'A'-'Z' are folded to 'a'-'z';
// no other byte is folded, whatever the locale.
//
// The functions keep no state and allocate nothing. A null C text counts as
// the empty text.

// True when the whole text matches the mask.
bool WildcardMatch(const char* mask, const char* text, bool caseSensitive);

// The same for a mask that is not NUL-terminated: it ends after maskLength
// characters (one mask inside a longer text). A NUL inside that length is an
// ordinary character.
bool WildcardMatchN(const char* mask, const char* text, std::size_t maskLength, bool caseSensitive);

// True when the text matches at least one mask of a list in which masks are
// separated by one or more blanks; false for a list without masks.
bool WildcardMatchAny(const char* maskList, const char* text, bool caseSensitive);

// Forms for texts held as strings: the whole view is the text, a NUL inside
// it is an ordinary character.
bool WildcardMatch(std::string_view mask, std::string_view text, bool caseSensitive);
bool WildcardMatchAny(std::string_view maskList, std::string_view text, bool caseSensitive);
