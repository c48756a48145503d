#pragma once

#include <cstdint>
#include <ctime>

// The largest byte count one hit may carry (1 PiB). A log line that claims
// more is rejected as malformed: no real response is that large, and with
// the bound no sum of a hit's bytes can come near the range of 64 bits
// before many thousands of such hits (sums saturate all the same).
inline constexpr int64_t kMaxHitBytes = int64_t{1} << 50;

// One parsed access-log line. A plain record with fixed-size, NUL-terminated
// UTF-8 text fields; every text is cut at a character boundary to fit.
//
// The reader reuses one record for every line and only resets what a line can
// set (the scalars and the first byte of every text), so a consumer must read
// the texts as C strings, never past their terminating NUL.
struct LogHit {
    // Seconds since 1970 of the wall clock in the profile's time zone,
    // counted as if it were UTC. Always within the signed 32-bit range.
    time_t time;
    char host[256];       // client address as logged, or its host name
    char url[2048];       // normalised request path (and kept query)
    char user[256];       // authenticated user
    char referrer[2048];  // normalised referring URL
    char agent[512];      // user agent
    char method[32];      // request method, upper case
    char vhost[256];      // virtual host
    char query[2048];     // whole query of the request, without '?'
    char server[256];     // server name or address
    int32_t status;       // HTTP status; 0 when unknown
    int32_t hitClass;     // 0 other, 1 page, 2 file, 3 image (set by the analyzer)
    int32_t win32Status;  // Windows status; never negative
    int32_t port;         // server port; 80 when not logged
    uint32_t clientIPv4;  // host as IPv4, first octet in the low byte; 0 for names
    int64_t bytes;        // bytes sent; 0 to kMaxHitBytes
    int64_t timeTakenMs;  // time taken in milliseconds
    uint8_t spider;       // set by the analyzer
    uint8_t trackerSpider;// always 0 here

    // Empties every field cheaply (texts get only their first byte cleared).
    void Reset()
    {
        time = 0;
        host[0] = url[0] = user[0] = referrer[0] = agent[0] = method[0] = 0;
        vhost[0] = query[0] = server[0] = 0;
        status = hitClass = win32Status = port = 0;
        clientIPv4 = 0;
        bytes = timeTakenMs = 0;
        spider = trackerSpider = 0;
    }
};
