#pragma once

// Where a profile's logs lie and in which format they are written.
// Plain values: copied field by field, no locks, no virtual operations.

#include <cstdint>
#include <string>

// Log format choice of one source. Field names are the .pfl key names
// without the prefix "LogFormat-".
class CLogFormat {
public:
    // Values of Format, in the order of the format list of the log-files page.
    enum Kind : int32_t { Auto = 0, Apache = 1, IIS = 2, AmazonS3 = 3, AmazonELB = 4 };
    // Values of FieldSeparator.
    enum Separator : int32_t { SeparatorSpace = 0, SeparatorTab = 1 };
    // The Apache preset whose format string is CustomFormat.
    static constexpr int32_t CustomSubType = 5;

    int32_t Format = Auto;
    // Apache preset 0-5 (a file without a value reads it as 1).
    int32_t FormatSubType = 0;
    // The Apache format string of sub-type 5.
    std::string CustomFormat;
    // The URL field of the log may carry the host.
    bool FileNameIncludesDomain = false;
    // Separator of a custom format; readers treat every value but 1 as a blank.
    int32_t FieldSeparator = SeparatorSpace;

    // The Apache format string of the chosen preset with its domain flag and
    // separator. Formats other than Apache give an empty string, the flag off
    // and separator 0.
    void GetApacheFormat(bool& domainFlag, std::string& format, int32_t& separator) const;

    // Text that identifies the format inside the keys of the time-range cache.
    std::string GetKeyText() const;

    bool operator==(const CLogFormat&) const = default;
};

// One log location.
class CLogSource {
public:
    // Values of Source.
    enum Kind : int32_t { LocalFile = 0, FTP = 1, HTTP = 2, Multiple = 3 };

    int32_t Source = LocalFile;
    int32_t FTPPort = 21;
    // A listed source takes part in the analysis.
    bool SourceEnabled = true;
    bool FTPPassiveMode = false;
    // Local log file names or masks separated by ';' (wildcards and macros allowed).
    std::string FilePath;
    // ';'-separated paths on the FTP server.
    std::string FTPPath;
    std::string FTPServer;
    std::string FTPUserName;
    // Plain in memory, scrambled in the profile file.
    std::string FTPPassword;
    // ';'-separated HTTP locations.
    std::string HTTPPath;
    std::string HTTPUserName;
    // Plain in memory, scrambled in the profile file.
    std::string HTTPPassword;
    // Name of the web server that wrote this source's logs (load-balanced logs).
    std::string ServerName;
    CLogFormat LogFormat;

    void CopyFrom(const CLogSource& other) { *this = other; }

    // Keeps only what the source type uses (texts trimmed, passwords as typed)
    // and resets everything else to its default.
    void Normalize();

    // One remote path as a URL; the host part is lower-cased when asked.
    std::string FormatPath(const std::string& path, bool lowerCase) const;

    // Text shown in the profile list. User names and passwords inside HTTP
    // addresses are never shown.
    std::string GetDescription() const;

    bool operator==(const CLogSource&) const = default;
};
