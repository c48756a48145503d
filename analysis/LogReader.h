#pragma once

#include "analysis/LineRejects.h"
#include "platform/ByteSource.h"
#include "processors/LogHit.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CLogFormat;
class CAnalysisSettings;
class CProfile;
struct COptionsSettings;
class ZipArchive;

// Field codes of log layouts: where one token of a line goes.
enum LogFieldCode : int32_t {
    kFieldIgnored = 0,
    kFieldHost = 1,
    kFieldUriStem = 2,
    kFieldUser = 3,
    kFieldStatus = 4,
    kFieldBytes = 5,
    kFieldReferrer = 6,
    kFieldAgent = 7,
    kFieldTime = 8,
    kFieldDate = 9,
    kFieldMethod = 10,
    kFieldVirtualHost = 11,
    kFieldQuery = 12,
    kFieldFullUri = 13,
    kFieldTimeTakenMs = 14,
    kFieldClientIp2 = 15,
    kFieldWin32Status = 16,
    kFieldTimeTakenSeconds = 17,
    kFieldTimeTakenMicro = 18,
    kFieldRequestLine = 19,
    kFieldProtocol = 20,
    kFieldPort = 21,
    kFieldForwardedFor = 22,
    kFieldHostHeader = 23,
    kFieldElbTime = 24,
    kFieldHostWithPort = 25,
    kFieldElbRequestLine = 26,
    kFieldServerIp = 27,
    kFieldServerName = 28,
};

// Gives host names for client addresses (the DNS cache of the options).
class HostNameSource {
public:
    virtual ~HostNameSource() = default;
    // Writes the stored name of the address (first octet in the low byte)
    // into out (NUL-terminated, at most size - 1 bytes); false when there
    // is none.
    virtual bool LookupHostName(uint32_t address, char* out, size_t size) = 0;
};

// Query parameters a URL keeps (the profile stores these numbers).
enum LogQueryMode : int {
    kQueryDefault = 0,        // the global "exclude URL query" switch decides
    kQueryIncludeAll = 1,
    kQueryIncludeListed = 2,  // only the listed parameters
    kQueryExcludeAll = 3,
    kQueryExcludeListed = 4,  // all but the listed parameters
};

// Letter case of the file names of URLs (the profile stores these numbers).
enum LogFileNameCase : int {
    kFileNameCaseDefault = 0,  // the global switch decides
    kFileNameCaseKeep = 1,
    kFileNameCaseLower = 2,
};

// The line syntax a reader parses.
enum LogLineKind : int {
    kLineAutoNcsa = 0,       // NCSA combined/common, fields found per line
    kLineApacheFormat = 1,   // a format string's fields
    kLineW3C = 2,            // W3C extended, fields from the #Fields line
};

// What a reader takes from the profile, its log source and the global
// options. MakeLogReaderSettings fills it from the settings model; tests and
// tools may fill it directly.
struct LogReaderSettings {
    // Log format of the source, a CLogFormat::Kind number (0 auto, 1 Apache,
    // 2 IIS (W3C), 3 Amazon S3, 4 Amazon ELB); formatSubType is the Apache
    // preset (0 = detected).
    int format = 0;
    int formatSubType = 0;
    // For Apache presets 1-5: the preset's format string, its "URL may hold
    // the host" flag and its field separator (1 = tab, else blank).
    std::string apacheFormat;
    bool urlMayHoldHost = false;
    int fieldSeparator = 0;

    // Seconds west of UTC of the profile's time zone.
    int64_t timeZoneOffset = 0;

    // The profile's custom analysis settings and whether they are on.
    bool customAnalysis = false;
    int queryMode = kQueryDefault;  // a LogQueryMode number as stored
    std::string queryParameters;   // blank-separated names for modes 2 and 4
    int fileNameCase = kFileNameCaseDefault;  // a LogFileNameCase number as stored
    bool lowerCaseQueries = false;
    // Tracking code of the profile: requests of the tracker image lose their
    // referrer parameter r.
    bool trackingCode = false;
    std::string trackerImagePath;

    // Global options.
    bool excludeUrlQuery = true;
    bool lowerCaseFileNames = false;
    bool lowerCaseUserNames = false;

    // Set when client addresses are to be replaced by stored host names.
    HostNameSource* hostNames = nullptr;
};

// Sets the format part of the settings from a log source's format (null:
// automatic), with the preset texts of CLogFormat::GetApacheFormat.
void SetLogReaderFormat(LogReaderSettings& settings, const CLogFormat* format);

// Sets the normalisation and time-zone part of the settings from the global
// options and a profile's analysis settings (which apply while its custom
// analysis switch is on). The tracking code and the host-name source are
// left to the caller.
void SetLogReaderOptions(LogReaderSettings& settings, const COptionsSettings& options, bool customAnalysis,
                         const CAnalysisSettings& analysis);

// Everything a profile's reader takes from the profile, its options and the
// log source's format (null: automatic), except the host-name source.
LogReaderSettings MakeLogReaderSettings(const CProfile& profile, const CLogFormat* format);

// Reads one access-log file (plain, one ZIP member, gzip or bzip2) line by
// line and turns each line into a LogHit.
class CLogReader {
public:
    // Largest line handed to the parsers; a longer line is rejected whole.
    static constexpr int kMaxLine = 8190;
    static constexpr int kChunkSize = 0x40000;
    // Data bytes kept before the chunk at hand, for DataPoint's check.
    static constexpr size_t kDataCheckBytes = 1024;

    // The reader of one file of a profile: format is the log source's format
    // (null: automatic); resolveHostNames puts the names of the profile's
    // options' DNS cache in place of client addresses; noRangeTest keeps hits
    // outside [rangeStart, rangeEnd] (the profile's time range is all time).
    CLogReader(const CProfile* profile, const CLogFormat* format, bool resolveHostNames, bool noRangeTest,
               time_t rangeStart, time_t rangeEnd);
    // The same from settings filled by the caller.
    CLogReader(const LogReaderSettings& settings, bool noRangeTest, time_t rangeStart, time_t rangeEnd);
    ~CLogReader();
    CLogReader(const CLogReader&) = delete;
    CLogReader& operator=(const CLogReader&) = delete;

    // Opens the file by its extension (.zip, .gz, .bz2, else plain). member
    // names the ZIP member (empty: the first file member). Lines up to and
    // including resumeLine are read but not parsed (directives excepted).
    // Throws std::runtime_error with the user's message on failure.
    // A ZIP member may be read from an archive the caller holds open, so that
    // the members of one archive are not each found by opening it again.
    // `content`, when given, is the data of a packed file or ZIP member at
    // hand already (unpacked for a check before): they are read in place of
    // the file, which is not opened. Their EndPosition gives the progress's
    // whole.
    void Open(const std::string& path, const std::string& member, int64_t resumeLine,
              std::shared_ptr<ZipArchive> openArchive = nullptr, std::unique_ptr<ByteSource> content = nullptr);
    // Reads the next line: true when it became a hit in `hit`. Sets percent
    // and lineCount always, eof at the end of the data (or of what could be
    // read: see HasReadError).
    bool ReadNextHit(int& percent, int64_t& lineCount, LogHit& hit, bool& eof);
    // Closes the source; throws std::runtime_error("Invalid format of zipped
    // file " + archive path + "/" + member) when the ZIP member failed its
    // checksum.
    void Close();
    // Reads on from source in place of the opened file's own source, as the
    // same file (its path, kind and size stay): the file's data wrapped, by
    // a test or a throttle.
    void ReplaceSource(std::unique_ptr<ByteSource> source);

    // A plain log's last line that lacks its line break may be a line its
    // server is still writing. While hold is set, such a line is neither
    // parsed nor counted: the data end before it (TailHeld then answers
    // true), so that a later run, resuming after the lines counted, reads it
    // whole. Compressed logs and ZIP members are never held back. Set before
    // Open.
    void SetHoldUnterminatedTail(bool hold) { m_holdTail = hold; }
    bool TailHeld() const { return m_tailHeld; }

    // Resuming by byte offset. A plain log that grew can be read on from the
    // start of the line after the resume line instead of reading every line
    // before it again. Before Open, SetResumeOffset gives where that line
    // starts and the layout state that directive lines of the skipped part
    // had set (both as ResumePoint gave them). Open goes there only when the
    // resume line is above 0, the log is a plain file, the byte before the
    // offset is a line end and the state is one this reader can take;
    // otherwise it reads from the first line and skips the resume line's
    // lines as before, so a wrong offset costs time, never hits.
    void SetResumeOffset(int64_t offset, const std::string& state)
    {
        m_seekOffset = offset;
        m_seekState = state;
    }
    // True when Open went to the resume offset.
    bool ResumedAtOffset() const { return m_resumedAtOffset; }
    // Where a later run can resume after `lines` counted lines: the offset
    // just after that line's end in the data (unpacked for a packed log or a
    // ZIP member; only a plain file is entered there) and the layout state
    // there (empty when no directive changed the configured one). False when
    // the reader cannot tell: the line was cut at the length limit or lacks
    // its line end, a directive changed the state since, or `lines` is
    // neither the count after the line just read nor the one before it.
    bool ResumePoint(int64_t lines, int64_t& offset, std::string& state) const;
    // For any log, a ZIP member and a compressed log too: where the data
    // (unpacked) end after `lines` counted lines, and the SHA-1 of the up to
    // `checkLength` data bytes before that point, with their count. A log
    // that changes under the cache is known by these bytes of its content,
    // whatever holds it. False when the reader cannot tell (as ResumePoint,
    // or the bytes before the point are no longer at hand).
    // `bytes`, when given, gets the bytes themselves.
    bool DataPoint(int64_t lines, int32_t checkLength, int64_t& offset, std::array<uint8_t, 20>& check,
                   int32_t& checked, std::string* bytes = nullptr) const;

    // True when the data ended through a read error (truncated or corrupt
    // compressed data, I/O error) rather than at its regular end: the hits
    // read so far stand, but the file was not read completely.
    bool HasReadError() const { return m_readError; }
    const std::string& ReadErrorText() const { return m_readErrorText; }

    // Lines rejected so far, by reason, and the lines that are no hits
    // without a fault (lines up to the resume line are counted by the run
    // that read them, never here).
    const LineRejects& Rejects() const { return m_rejects; }

    // Facts about the file, read after it.
    time_t FirstHitTime() const { return m_firstHitTime; }
    time_t LastHitTime() const { return m_lastHitTime; }
    bool IsaTmgSeen() const { return m_isaTmgSeen; }
    bool UrlPathsLowerCased() const { return m_urlPathsLowerCased; }
    int64_t LineCount() const { return m_lineCount; }
    // Server name given to hits whose line names none (empty: none).
    void SetDefaultServerName(const std::string& name) { m_defaultServer = name; }
    const std::string& DefaultServerName() const { return m_defaultServer; }

    // Parses one line (at most kMaxLine bytes, NUL-terminated, changed in
    // place): true when it gave a hit. Used by ReadNextHit. A given length
    // is the line's strlen: the line holds no NUL before it.
    bool ParseLine(char* line, LogHit& hit) { return ParseLine(line, std::strlen(line), hit); }
    bool ParseLine(char* line, size_t length, LogHit& hit);

    // Result codes of the line parsers.
    enum ParseResult { kParsed = 0, kOutOfRange = 1, kMalformed = 2 };
    int ParseApacheLine(char* line, LogHit& hit) { return ParseApacheLine(line, std::strlen(line), hit); }
    int ParseApacheLine(char* line, size_t length, LogHit& hit);
    int ParseW3CLine(char* line, LogHit& hit);
    void ReadW3CFields(const char* line);

    // Layout in use (for tests and the format preview).
    int Kind() const { return m_kind; }
    const std::vector<int32_t>& FieldCodes() const { return m_codes; }

private:
    bool ReadChunk();
    // Ends the data as a read error with its cause.
    void EndWithReadError(const std::string& cause);
    // Goes to the resume offset (see SetResumeOffset); false, with the
    // source back at its start, when it does not check out.
    bool SeekToResumeOffset();
    // The layout state set by directive lines, as stored with a resume
    // offset (empty when none set it; false when it cannot be stored), and
    // its restoring (false, changing nothing, for a state this reader
    // cannot take).
    bool DirectiveState(std::string& state) const;
    bool RestoreDirectiveState(const std::string& state);
    // A directive changed the layout state.
    void NoteDirectiveState()
    {
        ++m_stateVersion;
        m_directiveState = true;
    }
    bool ParseLine(char* line, size_t length, bool lineHasHighBytes, LogHit& hit);
    // Next line, NUL-terminated (in the chunk or in m_line); false at the end.
    bool ReadLine(char*& line, size_t& length);
    // The rest of a line that filled the buffer (n bytes in m_line): skips
    // it up to the line end and marks the line as too long.
    bool SkipLongLine(char*& line, size_t& length, size_t n);
    void SetFormat();
    // Reads a leading "host:port" field of the automatic layout into the hit;
    // gives where the client field starts (p when there is none).
    // Returns where the client's field starts; firstEnd gets the end of the
    // line's first token when it was found (else it is left alone).
    char* SkipLeadingVirtualHost(char* p, char* lineEnd, LogHit& hit, char*& firstEnd);
    bool SetApacheField(const char* token, size_t length, LogHit& hit, size_t index);
    bool SetW3CField(LogHit& hit, size_t index, char* token, size_t length);
    // The fields every layout reads alike (status, bytes, referrer, agent,
    // method, port, forwarded client, server): the field of the code into
    // the hit; false for a status or byte count that is no number. Any other
    // code is ignored (true).
    bool SetCommonField(int32_t code, const char* token, size_t length, LogHit& hit);
    void StoreUrl(const char* text, size_t length, int code, LogHit& hit);
    void NormalizeUrl(LogHit& hit);
    void NormalizeReferrer(LogHit& hit);
    void RemoveTrackerReferrerParameter(char* url);
    void SplitUrlQuery(LogHit& hit);
    time_t ParseNcsaTime(const char* token, size_t length);
    time_t ParseW3CTime(const char* text, size_t length);
    void LookupHostName(LogHit& hit);

    LogReaderSettings m_settings;
    bool m_noRangeTest;
    time_t m_rangeStart;
    time_t m_rangeEnd;
    time_t m_firstHitTime = 0;
    time_t m_lastHitTime = 0;
    bool m_isaTmgSeen = false;
    bool m_urlPathsLowerCased = false;

    // Source and chunk.
    std::unique_ptr<ByteSource> m_source;
    std::string m_path;
    std::string m_member;
    bool m_isZip = false;
    std::vector<char> m_chunk;
    int m_readPos = 0;
    int m_lastIndex = -1;
    char m_prevLineEnd = 0;
    bool m_atEnd = false;
    bool m_atStart = true;  // the next chunk is the first of the file
    bool m_readError = false;
    bool m_holdTail = false;
    bool m_tailHeld = false;
    bool m_plain = false;  // neither compressed nor a ZIP member
    std::string m_readErrorText;
    int64_t m_bytesRead = 0;
    int m_percent = 0;
    bool m_lineHasHighBytes = false;
    bool m_lineTooLong = false;  // the line read last was longer than kMaxLine
    bool m_lineHasNul = false;   // the line read last holds a NUL byte
    LineRejects m_rejects;
    int64_t m_totalSize = 1;
    int64_t m_lineCount = 0;
    int64_t m_resumeLine = 0;
    char m_line[kMaxLine + 2];


    // Resume offsets.
    int64_t m_chunkStart = 0;      // offset of the chunk's first byte (plain files)
    int64_t m_chunkData = 0;       // offset of the chunk's first byte in the (unpacked) data
    int64_t m_dataRead = 0;        // data bytes read before the chunk
    std::string m_beforeChunk;     // up to kDataCheckBytes data bytes just before the chunk
    int64_t m_lineEndOffset = -1;  // data offset just after the end of the last line read; -1: no line end
    int64_t m_seekOffset = -1;
    std::string m_seekState;
    bool m_resumedAtOffset = false;
    // Where the last two lines read ended: the line count after each, its
    // end offset (-1: none) and the layout state's version then.
    struct ResumeMark {
        int64_t lines = -1;
        int64_t offset = -1;
        uint64_t stateVersion = 0;
    };
    ResumeMark m_mark;
    ResumeMark m_prevMark;
    uint64_t m_stateVersion = 0;    // grows with every change a directive makes
    bool m_directiveState = false;  // a directive (or a restored state) set the layout

    // Format state.
    LogLineKind m_kind = kLineAutoNcsa;
    std::vector<int32_t> m_codes;
    bool m_urlMayHoldHost = false;
    char m_separator = ' ';
    bool m_autoVhost = false;
    bool m_hasStatusField = false;  // the Apache layout has a status field
    bool m_isaTmg = false;
    bool m_tomcat = false;
    // Time-prefix cache: the date and hour part of the last time parsed in
    // full, and the time it gave without minutes and seconds.
    char m_timePrefix[64];
    size_t m_timePrefixLength = 0;
    time_t m_timeBase = 0;

    // Normalisation state.
    std::string m_queryList;  // "&a&b&", lower case; empty when unused
    bool m_keepSessionId = true;
    int m_queryModeInUse = kQueryDefault;  // a LogQueryMode number
    bool m_lowerCaseQueries = false;
    bool m_lowerCasePaths = false;
    bool m_decodedText = false;  // percent-decoding ran on this line
    bool m_statusNumber = false; // the line's status field held a number other than 0

    std::string m_defaultServer;
    // The DNS cache behind settings.hostNames when the reader made it.
    std::unique_ptr<HostNameSource> m_ownHostNames;
};

// Apache format strings.
// Splits a format string into tokens and gives the field code of each, and
// whether any token was a known directive.
std::vector<int32_t> ParseLogFormatString(const std::string& format);
// Field code of one format token (0 when it is no known directive).
int32_t FindLogFormatDirective(const char* token, size_t length);
// Field code of a W3C field name (0 when unknown).
int32_t FindW3CFieldName(const char* name, size_t length);
// Letters, digits, '-' and '.', at least one '.', no '-' or '.' at either end.
bool IsValidHostName(const char* text, size_t length);

// The built-in format strings of Amazon S3 and ELB logs.
extern const char* const kAmazonS3LogFormat;
extern const char* const kAmazonElbLogFormat;

// The key of a log line (without its line end): logs that share lines are
// found by their keys.
uint64_t CountedLineKey(std::string_view line);

// ZIP logs: file members that are not folders. CountZipLogEntries gives -1
// when the archive cannot be read and 0 for files of 24 bytes or less.
int32_t CountZipLogEntries(const std::string& path);
bool ListZipLogEntries(const std::string& path, std::vector<std::string>& names);
int64_t CountZipFileMembers(const ZipArchive& archive);
