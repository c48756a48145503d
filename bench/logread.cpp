// Reads access logs with the analysis's log reader and prints what it found
// and how fast: one line per file of tab-separated name=value fields.
//
//   logread [--format FORMAT] FILE...
//   FORMAT: auto, combined, common, vcombined, w3c, s3, elb, apache:<LogFormat>

#include "analysis/LogReader.h"
#include "settings/LogSource.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Translates a format name into a CLogFormat and applies it to the settings. An unknown name
// returns false before the settings are touched.
bool SetFormat(const std::string& name, LogReaderSettings& s)
{
    CLogFormat format;
    if (name == "auto") {
        format.Format = CLogFormat::Auto;
    } else if (name == "combined" || name == "common" || name == "vcombined") {
        format.Format = CLogFormat::Apache;
        // The three Apache names differ only in the subtype: combined is 1, common is 2 and
        // vcombined is 3.
        format.FormatSubType = name == "combined" ? 1 : name == "common" ? 2 : 3;
    } else if (name == "w3c") {
        format.Format = CLogFormat::IIS;
    } else if (name == "s3") {
        format.Format = CLogFormat::AmazonS3;
    } else if (name == "elb") {
        // The test below matches only at position 0, and 7 is the length of "apache:", so
        // "apache:%h %t" yields the custom format "%h %t".
        format.Format = CLogFormat::AmazonELB;
    } else if (name.rfind("apache:", 0) == 0) {
        format.Format = CLogFormat::Apache;
        format.FormatSubType = CLogFormat::CustomSubType;
        format.CustomFormat = name.substr(7);
    } else {
        return false;
    }
    SetLogReaderFormat(s, &format);
    return true;
}

// Returns the exit code 2, which main passes on for bad arguments, for a missing file list and for
// the help options alike.
int Usage()
{
    std::fprintf(stderr,
                 "usage: logread [--format FORMAT] FILE...\n"
                 "  FORMAT: auto, combined, common, vcombined, w3c, s3, elb, apache:<LogFormat string>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    LogReaderSettings settings;
    std::vector<std::string> files;
    // All arguments are handled before any file is opened, so a format option applies to files
    // named before it as well. If several are given, each is applied to the same settings in turn.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The check on i + 1 keeps the read of the option's value inside argv.
        if (arg == "--format" && i + 1 < argc) {
            if (!SetFormat(argv[++i], settings))
                return Usage();
        } else if (arg.rfind("--format=", 0) == 0) {
            if (!SetFormat(arg.substr(9), settings))
                return Usage();
        } else if (arg == "-h" || arg == "--help") {
            return Usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return Usage();

    int rc = 0;
    static LogHit hit;  // one record per call site, as the analysis keeps it
    for (const std::string& file : files) {
        // A new reader for each file keeps hit times and read errors from carrying over to the
        // next.
        CLogReader reader(settings, true, 0, 0);
        int64_t lines = 0, hits = 0, bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        try {
            reader.Open(file, std::string(), 0);
            int percent = 0;
            bool eof = false;
            for (;;) {
                const bool isHit = reader.ReadNextHit(percent, lines, hit, eof);
                // End of input is tested first, so whatever came back with that last call is not
                // counted as a hit. Lines that yield no hit just continue the loop.
                if (eof)
                    break;
                if (isHit) {
                    ++hits;
                    bytes += hit.bytes;
                }
            }
            reader.Close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
            rc = 1;
            continue;
        }
        // The time includes opening and closing the file, not just reading it.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Unlike an exception, a read error still lets the figures gathered so far be printed, but
        // the exit code becomes 1.
        if (reader.HasReadError()) {
            std::fprintf(stderr, "%s: read error: %s\n", file.c_str(), reader.ReadErrorText().c_str());
            rc = 1;
        }
        // The rate is lines divided by seconds, so 500000 lines in 0.25 s print as 2000000. A
        // measured time of zero prints 0 instead of dividing.
        std::printf("file=%s\tlines=%lld\thits=%lld\tbytes=%lld\tfirst=%lld\tlast=%lld\tseconds=%.3f\tlines_per_s=%.0f\n",
                    file.c_str(), static_cast<long long>(lines), static_cast<long long>(hits),
                    static_cast<long long>(bytes), static_cast<long long>(reader.FirstHitTime()),
                    static_cast<long long>(reader.LastHitTime()), seconds,
                    seconds > 0 ? static_cast<double>(lines) / seconds : 0.0);
    }
    // Stays 1 once any file has failed, even if later files were read without errors.
    return rc;
}
