#pragma once

// Small text steps of the log parsers. They work on fixed-size buffers in
// place, never allocate, and keep every cut at a UTF-8 character boundary.

#include "foundation/TextUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace logtext {

using ::LowerAscii;
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

inline void LowerAsciiRange(char* p, char* end)
{
    for (; p < end; ++p)
        *p = LowerAscii(*p);
}

// Length of text that fits in max bytes without splitting a UTF-8 sequence:
// continuation bytes (10xxxxxx) are never left without their lead byte.
inline size_t Utf8CutLength(const char* text, size_t length, size_t max)
{
    if (length <= max)
        return length;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    // A run of stray continuation bytes (not UTF-8 at all): cut where asked.
    if (n == 0)
        n = max;
    return n;
}

// Copies text into a field of `size` bytes, NUL-terminated.
void CopyField(char* field, size_t size, const char* text, size_t length);
template <size_t N>
inline void CopyField(char (&field)[N], const char* text, size_t length)
{
    CopyField(field, N, text, length);
}

// Whether a text holds a byte from 0x80 up; reads eight bytes at a time.
inline bool HasHighByte(const char* text, size_t length)
{
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        any |= w;
    }
    for (; i < length; ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ULL) != 0;
}
inline bool HasHighByte(const char* text) { return HasHighByte(text, std::strlen(text)); }

// Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const unsigned char* p, size_t length);

// Makes a NUL-terminated field valid UTF-8: text that is not valid UTF-8 is
// read as Windows-1252 and converted, cut to the field at a character
// boundary. Pure ASCII returns at once.
void EnsureUtf8Field(char* field, size_t size);

// Decodes %XX sequences in place ('+' stays; a '%' without two hex digits
// stays; %00 to %1F stay encoded so that no NUL, line break or other control
// byte enters a text). Works on [p, end) and returns the new end; the caller
// terminates.
char* UrlDecodeInPlace(char* p, char* end);

// Result of a digit run: ok false when there was no digit or the value did
// not fit.
struct ParsedInt {
    int64_t value;
    bool digits;    // at least one digit
    bool overflow;  // the value did not fit its type
};

// Decimal with the leading-byte rule of the log fields: bytes up to blank,
// control characters and bytes from 0x80 are skipped, then an optional sign,
// then digits up to the first non-digit. limit is the largest magnitude
// allowed (INT32_MAX or INT64_MAX); beyond it overflow is set and the value
// saturates.
ParsedInt ParseDecimal(const char* p, const char* end, uint64_t limit);

// The one rule of both log readers for the number in a status field: a code
// from 100 to 599 is kept, any larger number is no known status (0) and the
// line stays a hit. A number from 1 to 99, or below 0, is a status cut short
// (a line read while the server writes it) and makes the line malformed:
// false.
inline bool StatusFromLog(int64_t value, int32_t& status)
{
    if (value < 0 || (value > 0 && value < 100))
        return false;
    status = value <= 599 ? static_cast<int32_t>(value) : 0;
    return true;
}

} // namespace logtext

namespace logtext {

// The latest time a log line may give: 9999-12-31 23:59:59 UTC. Times
// between the 32-bit range of stored hit times and this one are read, so
// that the reader can reject their lines as dated out of range rather than
// as malformed.
inline constexpr int64_t kLatestLogTime = 253402300799;

// Seconds since 1970 of a calendar date and time counted as UTC. Months
// outside 1-12 and days, hours, minutes and seconds outside their ranges
// carry over as the C library's UTC conversion does. The fields must be
// bounded by the caller (at most nine digits each); nothing overflows then.
inline int64_t CivilToUtc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
{
    // Bring the month into 1-12, carrying whole years.
    int64_t m0 = month - 1;
    int64_t carry = m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    year += carry;
    const int64_t m = m0 - carry * 12 + 1;
    const int64_t y = m <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t days = era * 146097 + doe - 719468 + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace logtext
