#pragma once

#include <cstdint>
#include <string>

// What became of the lines of a log that were read but did not become hits.
// Every counted line is a hit or one of these. The faulty ones (rejected) are
// counted by reason; beside them, and not in Total, the lines that are no
// fault of the log: directive and comment lines, lines dated outside the
// profile's time range, hits the profile's filters leave out, and hits an
// earlier run counted already.
struct LineRejects {
    int64_t tooLong = 0;         // longer than the reader's line limit
    int64_t invalidField = 0;    // a field that does not parse or is out of bounds
    int64_t timeOutOfRange = 0;  // a time the stored 32-bit times cannot hold
    int64_t noTime = 0;          // no date and time (also: no layout to read it by)
    int64_t noClient = 0;        // no client address or name
    int64_t noStatus = 0;        // an NCSA line read by detection with "-" or 0 as its status
    int64_t nulByte = 0;         // a NUL byte inside the line

    // Not faulty.
    int64_t directives = 0;    // directive and comment lines ("#...")
    int64_t outsideRange = 0;  // outside the profile's time range
    int64_t filtered = 0;      // hits left out by the profile's filters (counted by the analyzer)
    // Hits of a log read whole to tell its new lines from those counted by
    // an earlier run (a log edited, cut or put back): those counted already.
    int64_t countedBefore = 0;

    int64_t Total() const
    {
        return tooLong + invalidField + timeOutOfRange + noTime + noClient + noStatus + nulByte;
    }
    LineRejects& operator+=(const LineRejects& other)
    {
        tooLong += other.tooLong;
        invalidField += other.invalidField;
        timeOutOfRange += other.timeOutOfRange;
        noTime += other.noTime;
        noClient += other.noClient;
        noStatus += other.noStatus;
        nulByte += other.nulByte;
        directives += other.directives;
        outsideRange += other.outsideRange;
        filtered += other.filtered;
        countedBefore += other.countedBefore;
        return *this;
    }
    bool operator==(const LineRejects&) const = default;
};

// "2 lines too long, 1 line with an invalid field, 1 line dated outside
// 1970 to 2038-01-19"; empty when nothing was rejected.
std::string DescribeLineRejects(const LineRejects& rejects);
