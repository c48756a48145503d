#include "analysis/LogText.h"

#include "foundation/TextUtils.h"

namespace logtext {

namespace {

// Windows-1252 code points of 0x80-0x9F; the five unassigned bytes map to
// the C1 controls of the same value, as Windows itself does.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

void CopyField(char* field, size_t size, const char* text, size_t length)
{
    // Kept out of line: inlined, the compiler turns the copy into a string
    // instruction that is slow for the short texts of log fields.
    const size_t n = Utf8CutLength(text, length, size - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

bool IsValidUtf8(const unsigned char* p, size_t length)
{
    const unsigned char* end = p + length;
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        size_t need;
        unsigned min2 = 0x80, max2 = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0)
                min2 = 0xA0;
            else if (c == 0xED)
                max2 = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0)
                min2 = 0x90;
            else if (c == 0xF4)
                max2 = 0x8F;
        } else {
            return false;
        }
        if (static_cast<size_t>(end - p) <= need)
            return false;
        if (p[1] < min2 || p[1] > max2)
            return false;
        for (size_t i = 2; i <= need; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += need + 1;
    }
    return true;
}

void EnsureUtf8Field(char* field, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(field);
    size_t length = 0;
    bool ascii = true;
    for (; p[length]; ++length)
        if (p[length] >= 0x80)
            ascii = false;
    if (ascii || IsValidUtf8(p, length))
        return;
    // Convert from the back into a scratch copy of the field's length at most
    // three times as long, then copy back what fits.
    unsigned char out[3 * 2048 + 4];
    size_t o = 0;
    const size_t room = size - 1;
    for (size_t i = 0; i < length; ++i) {
        const unsigned c = p[i];
        unsigned cp = c < 0x80 ? c : (c < 0xA0 ? kCp1252High[c - 0x80] : c);
        size_t n = cp < 0x80 ? 1 : (cp < 0x800 ? 2 : 3);
        if (o + n > room || o + n > sizeof out)
            break;
        if (n == 1) {
            out[o++] = static_cast<unsigned char>(cp);
        } else if (n == 2) {
            out[o++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            out[o++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
    }
    std::memcpy(field, out, o);
    field[o] = 0;
}

char* UrlDecodeInPlace(char* p, char* end)
{
    char* out = p;
    while (p < end) {
        if (*p == '%' && end - p >= 3) {
            const int hi = HexDigitValue(p[1]);
            const int lo = hi >= 0 ? HexDigitValue(p[2]) : -1;
            // Control bytes stay encoded: NUL would end the text, and 0x01
            // to 0x1F include the bytes that mark the parts of item keys
            // (and line breaks), so that decoded they would merge distinct
            // URLs into one row or split one into parts.
            if (lo >= 0 && hi >= 2) {
                *out++ = static_cast<char>(hi * 16 + lo);
                p += 3;
                continue;
            }
        }
        *out++ = *p++;
    }
    return out;
}

ParsedInt ParseDecimal(const char* p, const char* end, uint64_t limit)
{
    ParsedInt r{0, false, false};
    while (p < end && static_cast<signed char>(*p) <= 32)
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // Up to 19 digits cannot wrap 64 bits, so a run that short is summed
    // without a check per digit and compared with the limit once: every
    // prefix of it is smaller than the whole, so the whole passes the limit
    // exactly when some prefix does. Longer runs take the checked loop.
    const char* const digitsStart = p;
    const char* const fastEnd = end - p > 19 ? p + 19 : end;
    uint64_t sum = 0;
    for (; p < fastEnd && *p >= '0' && *p <= '9'; ++p)
        sum = sum * 10 + static_cast<unsigned>(*p - '0');
    if (p == end || *p < '0' || *p > '9') {
        r.digits = p != digitsStart;
        if (sum > limit) {
            r.overflow = true;
            sum = limit;
        }
        r.value = negative ? -static_cast<int64_t>(sum) : static_cast<int64_t>(sum);
        return r;
    }
    p = digitsStart;
    uint64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        r.digits = true;
        const unsigned d = static_cast<unsigned>(*p - '0');
        uint64_t next;
        if (__builtin_mul_overflow(v, uint64_t{10}, &next) || __builtin_add_overflow(next, d, &next) ||
            next > limit) {
            r.overflow = true;
            v = limit;
            continue;
        }
        v = next;
    }
    r.value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    return r;
}

} // namespace logtext
