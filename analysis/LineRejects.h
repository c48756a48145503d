#pragma once

#include <cstdint>
#include <string>

// Lines of a log that were read but could not become hits because they are
// faulty, counted by reason. Lines that are simply no hits (directives,
// lines outside the time range, lines without a client) are not counted.
struct LineRejects {
    int64_t tooLong = 0;         // longer than the reader's line limit
    int64_t invalidField = 0;    // a field that does not parse or is out of bounds
    int64_t timeOutOfRange = 0;  // a time the stored 32-bit times cannot hold

    int64_t Total() const { return tooLong + invalidField + timeOutOfRange; }
    LineRejects& operator+=(const LineRejects& other)
    {
        tooLong += other.tooLong;
        invalidField += other.invalidField;
        timeOutOfRange += other.timeOutOfRange;
        return *this;
    }
    bool operator==(const LineRejects&) const = default;
};

// "2 lines too long, 1 line with an invalid field, 1 line dated outside
// 1970 to 2038-01-19"; empty when nothing was rejected.
std::string DescribeLineRejects(const LineRejects& rejects);
