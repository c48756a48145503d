#include "analysis/LogReader.h"

#include "analysis/LogText.h"
#include "foundation/HtmlUtils.h"
#include "foundation/Sha1.h"
#include "platform/ByteSource.h"
#include "platform/ZipArchive.h"
#include "settings/LogSource.h"
#include "settings/Options.h"
#include "settings/ProfileRecords.h"
#include "foundation/TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace {

int64_t FileSize(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

// "Cannot open file " + path, and the cause in a paragraph of its own.
std::string CannotOpen(const std::string& path, const std::string& cause)
{
    std::string text = "Cannot open file " + path;
    if (!cause.empty())
        text += "\n\n" + cause;
    return text;
}

std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = logtext::LowerAscii(c);
    return ext;
}

// First CR or LF in [p, end), or end. Looks at eight bytes at a time
// for any byte below 0x0E before checking the bytes one by one. The bytes
// before the result are ORed into seen (their high bits tell whether the
// line holds bytes from 0x80 up); nul is set when one of them is a NUL, in
// the same pass.
const char* FindLineEnd(const char* p, const char* end, uint64_t& seen, bool& nul)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
#if defined(__SSE2__)
    // Sixteen bytes at a time where the processor allows.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (mask) {
            const unsigned before = (1u << __builtin_ctz(mask)) - 1;
            if (static_cast<unsigned>(_mm_movemask_epi8(v)) & before)
                seen |= kHigh;
            if (zeros & before)
                nul = true;
            return p + __builtin_ctz(mask);
        }
        if (_mm_movemask_epi8(v))
            seen |= kHigh;
        if (zeros)
            nul = true;
        p += 16;
    }
#endif
    for (;;) {
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w - kOnes * 0x0E) & ~w & kHigh)
                break;
            seen |= w;
            p += 8;
        }
        const char* stop = end - p >= 8 ? p + 8 : end;
        for (; p < stop; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c <= '\r') {
                if (c == '\n' || c == '\r')
                    return p;
                if (c == 0)
                    nul = true;
            }
            seen |= c;
        }
        if (p == end)
            return end;
    }
}

} // namespace

CLogReader::CLogReader(const LogReaderSettings& settings, bool noRangeTest, time_t rangeStart, time_t rangeEnd)
    : m_settings(settings),
      m_noRangeTest(noRangeTest),
      m_rangeStart(rangeStart + settings.timeZoneOffset),
      m_rangeEnd(rangeEnd + settings.timeZoneOffset)
{
    m_line[0] = 0;
    m_timePrefix[0] = 0;
    SetFormat();

    // Query rules: which parameters a URL keeps and whether session ids stay.
    const LogReaderSettings& s = m_settings;
    const int mode = s.customAnalysis ? s.queryMode : kQueryDefault;
    m_queryModeInUse = mode;
    if (s.customAnalysis && (mode == kQueryIncludeListed || mode == kQueryExcludeListed)) {
        m_queryList.assign(1, '&');
        const std::string& p = s.queryParameters;
        for (size_t i = 0; i < p.size(); ++i) {
            const char c = p[i];
            m_queryList += (c == ' ' && i + 1 < p.size()) ? '&' : logtext::LowerAscii(c);
        }
        m_queryList += '&';
    }
    if (!s.customAnalysis || mode == kQueryDefault)
        m_keepSessionId = !s.excludeUrlQuery;
    else if (mode == kQueryIncludeAll)
        m_keepSessionId = true;
    else if (mode == kQueryIncludeListed)
        m_keepSessionId = m_queryList.find("&jsessionid&") != std::string::npos;
    else if (mode == kQueryExcludeListed)
        m_keepSessionId = m_queryList.find("&jsessionid&") == std::string::npos;
    else
        m_keepSessionId = false;
    m_lowerCaseQueries = s.customAnalysis && s.lowerCaseQueries;
    if (s.customAnalysis && s.fileNameCase != kFileNameCaseDefault)
        m_lowerCasePaths = s.fileNameCase == kFileNameCaseLower;
    else
        m_lowerCasePaths = s.lowerCaseFileNames;
}

CLogReader::~CLogReader()
{
    // The source closes itself; a checksum error can no longer be reported.
}

void CLogReader::Open(const std::string& path, const std::string& member, int64_t resumeLine,
                      std::shared_ptr<ZipArchive> openArchive, std::unique_ptr<ByteSource> content)
{
    if (m_source)
        m_source->Close();
    m_source.reset();
    m_resumeLine = resumeLine;
    m_lineCount = 0;
    m_bytesRead = 0;
    m_percent = 0;
    m_path = path;
    m_member.clear();
    m_isZip = false;
    m_atEnd = false;
    m_atStart = true;
    m_readError = false;
    m_readErrorText.clear();
    m_prevLineEnd = 0;
    m_tailHeld = false;
    m_plain = false;
    m_resumedAtOffset = false;
    m_chunkStart = 0;
    m_chunkData = 0;
    m_dataRead = 0;
    m_beforeChunk.clear();
    m_lineEndOffset = -1;
    m_mark = ResumeMark{};
    m_prevMark = ResumeMark{};
    m_rejects = LineRejects{};
    m_lineTooLong = false;

    const std::string ext = LowerExtension(path);
    if (content) {
        // Read from the first byte on, as packed data are.
        m_isZip = ext == ".zip";
        m_member = ZipMemberDisplayName(member);
        const int64_t size = content->EndPosition();
        m_totalSize = size > 0 ? size : 1;
        m_source = std::move(content);
    } else if (ext == ".zip") {
        m_isZip = true;
        std::shared_ptr<ZipArchive> archive = openArchive;
        if (!archive || !archive->IsOpen()) {
            archive = std::make_shared<ZipArchive>();
            if (!archive->Open(path))
                throw std::runtime_error(CannotOpen(path, archive->LastError()));
        }
        std::string error = "Cannot read zipped file " + path;
        if (!member.empty())
            error += "/" + ZipMemberDisplayName(member);
        error += "\nUnsupported format.";
        const int64_t index = archive->FindFileMember(member);
        if (index < 0)
            throw std::runtime_error(error);
        const int64_t size = archive->EntrySize(index);
        if (!archive->OpenMember(index))
            throw std::runtime_error(error);
        m_member = archive->MemberName();
        m_totalSize = size > 0 ? size : 1;
        m_source = MakeZipMemberSource(std::move(archive));
    } else if (ext == ".gz" || ext == ".bz2") {
        const int64_t size = FileSize(path);
        m_totalSize = size > 0 ? size : 1;
        m_source = ext == ".gz" ? OpenGzipSource(path) : OpenBzip2Source(path);
        if (!m_source)
            throw std::runtime_error(CannotOpen(path, DescribeOpenFailure(path, errno)));
    } else {
        m_source = OpenPlainSource(path);
        if (!m_source)
            throw std::runtime_error(CannotOpen(path, DescribeOpenFailure(path, errno)));
        m_plain = true;
        const int64_t size = FileSize(path);
        m_totalSize = size > 0 ? size : 1;
    }
    m_chunk.resize(kChunkSize + 1);
    m_readPos = 0;
    m_lastIndex = -1;
    if (m_plain && resumeLine > 0 && m_seekOffset > 0)
        SeekToResumeOffset();
}

namespace {

bool IsLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

} // namespace

bool CLogReader::SeekToResumeOffset()
{
    auto giveUp = [this] {
        m_readPos = 0;
        m_lastIndex = -1;
        m_atEnd = false;
        m_atStart = true;
        m_readError = false;
        m_readErrorText.clear();
        m_prevLineEnd = 0;
        m_bytesRead = 0;
        m_percent = 0;
        m_lineEndOffset = -1;
        if (!m_source->Seek(0))
            throw std::runtime_error("Cannot open file " + m_path);
        return false;
    };
    // The byte before the offset is read with the first chunk: it must end
    // a line, which an offset past the end of a log cut short, or one inside
    // a line of a log rewritten since, fails.
    if (!m_source->Seek(m_seekOffset - 1))
        return giveUp();
    m_atStart = false;  // a byte-order mark stands only at the very start
    if (!ReadChunk() || !IsLineEnd(m_chunk[0]))
        return giveUp();
    if (!RestoreDirectiveState(m_seekState))
        return giveUp();
    m_readPos = 1;
    m_prevLineEnd = m_chunk[0];
    m_lineCount = m_resumeLine;
    m_lineEndOffset = m_seekOffset;
    m_mark = ResumeMark{m_resumeLine, m_seekOffset, m_stateVersion};
    m_resumedAtOffset = true;
    return true;
}

uint64_t CountedLineKey(std::string_view line)
{
    // FNV-1a: two different lines of a log give one key about once in 2^64.
    uint64_t key = 14695981039346656037ULL;
    for (const char c : line) {
        key ^= static_cast<unsigned char>(c);
        key *= 1099511628211ULL;
    }
    return key;
}

bool CLogReader::ResumePoint(int64_t lines, int64_t& offset, std::string& state) const
{
    for (const ResumeMark* mark : {&m_mark, &m_prevMark}) {
        if (mark->lines != lines || mark->offset <= 0 || mark->stateVersion != m_stateVersion)
            continue;
        if (!DirectiveState(state))
            return false;
        offset = mark->offset;
        return true;
    }
    return false;
}

bool CLogReader::DataPoint(int64_t lines, int32_t checkLength, int64_t& offset, std::array<uint8_t, 20>& check,
                           int32_t& checked, std::string* bytesOut) const
{
    // Only the mark of the line read last: its end lies in the chunk at hand.
    if (m_mark.lines != lines || m_mark.offset <= 0 || checkLength <= 0 ||
        checkLength > static_cast<int32_t>(kDataCheckBytes))
        return false;
    const int64_t inChunk = m_mark.offset - m_chunkData;
    if (inChunk > static_cast<int64_t>(m_lastIndex) + 1)
        return false;
    std::string bytes;
    if (inChunk < 0) {
        // The chunk at hand began after the mark (the LF of a CR LF that
        // ended the data, read after the CR ended the line): the bytes come
        // from those kept before it, as many as they hold.
        const int64_t keptFrom = m_chunkData - static_cast<int64_t>(m_beforeChunk.size());
        if (m_dataRead != m_chunkData || m_mark.offset <= keptFrom)
            return false;
        const int64_t length = std::min<int64_t>(checkLength, m_mark.offset - keptFrom);
        bytes.assign(m_beforeChunk, static_cast<size_t>(m_mark.offset - length - keptFrom), static_cast<size_t>(length));
    } else {
        const auto want = static_cast<size_t>(std::min<int64_t>(checkLength, m_mark.offset));
        const auto fromChunk = static_cast<size_t>(std::min<int64_t>(inChunk, static_cast<int64_t>(want)));
        const size_t fromBefore = want - fromChunk;
        // Bytes before the chunk count only when they are the ones just before it.
        if (fromBefore > 0 && (m_beforeChunk.size() < fromBefore ||
                               m_chunkData < static_cast<int64_t>(fromBefore) || m_dataRead != m_chunkData))
            return false;
        bytes.append(m_beforeChunk, m_beforeChunk.size() - fromBefore, fromBefore);
        bytes.append(m_chunk.data() + inChunk - static_cast<int64_t>(fromChunk), fromChunk);
    }
    offset = m_mark.offset;
    check = Sha1Of(bytes);
    checked = static_cast<int32_t>(bytes.size());
    if (bytesOut)
        *bytesOut = std::move(bytes);
    return true;
}

// Stored form: version 1, kind, flags (1 ISA/TMG, 2 Tomcat quoting), the
// count of field codes (16 bits, little-endian), then one byte per code.
bool CLogReader::DirectiveState(std::string& state) const
{
    state.clear();
    if (!m_directiveState)
        return true;
    if (m_codes.size() > 0xFFFF)
        return false;
    state.push_back(1);
    state.push_back(static_cast<char>(m_kind));
    state.push_back(static_cast<char>((m_isaTmg ? 1 : 0) | (m_tomcat ? 2 : 0)));
    state.push_back(static_cast<char>(m_codes.size() & 0xFF));
    state.push_back(static_cast<char>(m_codes.size() >> 8));
    for (const int32_t code : m_codes) {
        if (code < 0 || code > kFieldServerName) {
            state.clear();
            return false;
        }
        state.push_back(static_cast<char>(code));
    }
    return true;
}

bool CLogReader::RestoreDirectiveState(const std::string& state)
{
    if (state.empty())
        return true;
    const auto* p = reinterpret_cast<const unsigned char*>(state.data());
    if (state.size() < 5 || p[0] != 1 || p[2] > 3)
        return false;
    const size_t count = p[3] | static_cast<size_t>(p[4]) << 8;
    if (state.size() != 5 + count)
        return false;
    // Directives switch an automatic layout to W3C and nothing else; a
    // format string's layout never follows them.
    const int kind = p[1];
    if (!(kind == kLineW3C || (kind == kLineAutoNcsa && m_kind == kLineAutoNcsa)))
        return false;
    if (m_kind != kLineAutoNcsa && m_kind != kLineW3C)
        return false;
    for (size_t i = 0; i < count; ++i)
        if (p[5 + i] > kFieldServerName)
            return false;
    m_kind = static_cast<LogLineKind>(kind);
    m_codes.assign(p + 5, p + 5 + count);
    m_isaTmg = (p[2] & 1) != 0;
    m_tomcat = (p[2] & 2) != 0;
    m_isaTmgSeen = m_isaTmgSeen || m_isaTmg;
    m_timePrefixLength = 0;
    NoteDirectiveState();
    return true;
}

void CLogReader::Close()
{
    if (!m_source)
        return;
    const bool ok = m_source->Close();
    m_source.reset();
    if (!ok && m_isZip)
        throw std::runtime_error("Invalid format of zipped file " + m_path + "/" + m_member);
}

void CLogReader::EndWithReadError(const std::string& cause)
{
    m_readError = true;
    m_readErrorText = cause;
    m_atEnd = true;
    m_readPos = 0;
    m_lastIndex = -1;
}

void CLogReader::ReplaceSource(std::unique_ptr<ByteSource> source)
{
    if (m_source)
        m_source->Close();
    m_source = std::move(source);
}

bool CLogReader::ReadChunk()
{
    // The data just before the new chunk stay at hand for DataPoint.
    if (m_lastIndex >= 0) {
        const auto held = static_cast<size_t>(m_lastIndex) + 1;
        if (held >= kDataCheckBytes) {
            m_beforeChunk.assign(m_chunk.data() + held - kDataCheckBytes, kDataCheckBytes);
        } else {
            m_beforeChunk.append(m_chunk.data(), held);
            if (m_beforeChunk.size() > kDataCheckBytes)
                m_beforeChunk.erase(0, m_beforeChunk.size() - kDataCheckBytes);
        }
        m_dataRead += static_cast<int64_t>(held);
    }
    m_readPos = 0;
    m_lastIndex = -1;
    if (!m_source || m_atEnd)
        return false;
    m_chunkStart = m_source->Position();
    // A plain file may have been entered at an offset; the others are read
    // from their first byte.
    m_chunkData = m_plain ? m_chunkStart : m_dataRead;
    const int64_t n = m_source->Read(m_chunk.data(), kChunkSize);
    m_bytesRead = m_source->Position();
    m_percent = static_cast<int>(m_bytesRead * 100 / m_totalSize);
    if (n < 0) {
        EndWithReadError(m_source->ErrorText());
        return false;
    }
    if (n == 0) {
        m_atEnd = true;
        return false;
    }
    m_lastIndex = static_cast<int>(n) - 1;
    // A UTF-8 byte-order mark before the first line is no part of it.
    if (m_atStart && n >= 3 && std::memcmp(m_chunk.data(), "\xEF\xBB\xBF", 3) == 0)
        m_readPos = 3;
    m_atStart = false;
    return true;
}

bool CLogReader::ReadLine(char*& line, size_t& length)
{
    size_t n = 0;
    line = m_line;
    m_lineTooLong = false;
    m_lineHasNul = false;
    uint64_t seen = 0;
    for (;;) {
        if (m_readPos > m_lastIndex) {
            if (!ReadChunk()) {
                if (n == 0)
                    return false;
                // Damage cut this line: what is left of it is no line. The
                // lines before it stand; it is read whole once the file is.
                if (m_readError) {
                    m_lineEndOffset = -1;
                    return false;
                }
                if (m_holdTail && m_plain) {
                    // The data end inside a line: leave it to a later run.
                    m_tailHeld = true;
                    return false;
                }
                m_lineEndOffset = -1;
                m_line[n] = 0;
                length = n;
                return true;
            }
        }
        const char* p = m_chunk.data() + m_readPos;
        const char* end = m_chunk.data() + m_lastIndex + 1;
        // An LF right after a CR (also across chunks and calls) is part of
        // the same line end.
        if (n == 0 && m_prevLineEnd == '\r' && *p == '\n') {
            m_prevLineEnd = '\n';
            ++p;
            ++m_readPos;
            if (p == end)
                continue;
        }
        // A NUL never ends a line: a field holding one and then a whole line
        // of its own (an agent, a URL) would forge a second hit. NULs before
        // a line are no part of it: a crash can leave a run of them where
        // the log's last writes were lost, right before the next line.
        if (n == 0 && *p == 0) {
            while (p < end && *p == 0) {
                ++p;
                ++m_readPos;
            }
            m_prevLineEnd = 0;
            if (p == end)
                continue;
        }
        const char* limit = end;
        if (static_cast<size_t>(limit - p) > kMaxLine - n)
            limit = p + (kMaxLine - n);
        const char* q = FindLineEnd(p, limit, seen, m_lineHasNul);
        m_lineHasHighBytes = (seen & 0x8080808080808080ULL) != 0;
        const size_t take = static_cast<size_t>(q - p);
        std::memcpy(m_line + n, p, take);
        n += take;
        m_readPos += static_cast<int>(take);
        if (take > 0)
            m_prevLineEnd = 0;
        if (q < end && q < limit) {
            // A line end.
            m_prevLineEnd = *q;
            ++m_readPos;
            m_lineEndOffset = m_chunkData + m_readPos;
            m_line[n] = 0;
            length = n;
            return true;
        }
        if (n >= static_cast<size_t>(kMaxLine))
            return SkipLongLine(line, length, n);
        // The chunk ended inside the line: go on with the next chunk.
    }
}

bool CLogReader::SkipLongLine(char*& line, size_t& length, size_t n)
{
    // The line filled the buffer. Unless its end comes right after it, the
    // line is too long: its rest is skipped up to its end and the whole line
    // is rejected. Handing its pieces to the parsers one after another would
    // let a long field start a piece that reads as a line of its own.
    bool tooLong = false;
    for (;;) {
        if (m_readPos > m_lastIndex && !ReadChunk()) {
            if (m_readError) {
                m_lineEndOffset = -1;
                return false;
            }
            if (m_holdTail && m_plain) {
                // The data end inside a line: leave it to a later run.
                m_tailHeld = true;
                return false;
            }
            m_lineEndOffset = -1;
            break;
        }
        const char* p = m_chunk.data() + m_readPos;
        const char* end = m_chunk.data() + m_lastIndex + 1;
        uint64_t seen = 0;
        bool nul = false;  // the line is rejected as too long whatever it holds
        const char* q = FindLineEnd(p, end, seen, nul);
        if (q > p) {
            tooLong = true;
            m_prevLineEnd = 0;
        }
        m_readPos += static_cast<int>(q - p);
        if (q < end) {
            m_prevLineEnd = *q;
            ++m_readPos;
            m_lineEndOffset = m_chunkData + m_readPos;
            break;
        }
    }
    m_lineTooLong = tooLong;
    m_line[n] = 0;
    line = m_line;
    length = n;
    return true;
}

bool CLogReader::ReadNextHit(int& percent, int64_t& lineCount, LogHit& hit, bool& eof)
{
    size_t length = 0;
    char* line = nullptr;
    bool got = false;
    // The reader's own end of the data and read errors come back as false
    // from ReadLine. Anything thrown is a failure of another kind (memory, a
    // fault): it ends the file as a read error with its cause, which stops
    // the run naming the file, rather than as the regular end of the data
    // with the rest of the hits lost unseen.
    try {
        got = ReadLine(line, length);
    } catch (const std::bad_alloc&) {
        EndWithReadError("Not enough memory to read the log.");
    } catch (const std::exception& error) {
        EndWithReadError(error.what());
    } catch (...) {
        EndWithReadError("An unexpected error ended the reading.");
    }
    eof = !got;
    if (got && length > 0)
        ++m_lineCount;
    lineCount = m_lineCount;
    percent = m_percent;
    if (!got)
        return false;
    bool isHit = false;
    if (m_lineTooLong) {
        if (m_lineCount > m_resumeLine)
            ++m_rejects.tooLong;
    } else if (m_lineHasNul) {
        // Inside a line a NUL is damage (a server escapes such bytes): the
        // parsers, which read texts up to a NUL, would see part of the line.
        if (m_lineCount > m_resumeLine)
            ++m_rejects.nulByte;
    } else if (m_lineCount > m_resumeLine) {
        isHit = ParseLine(line, length, m_lineHasHighBytes, hit);
    } else if (line[0] == '#') {
        // Counted by the run that read it: read again for the layout it
        // sets, never as a hit or a rejected line.
        const LineRejects counted = m_rejects;
        ParseLine(line, length, m_lineHasHighBytes, hit);
        m_rejects = counted;
    }
    m_prevMark = m_mark;
    m_mark = ResumeMark{m_lineCount, m_lineEndOffset, m_stateVersion};
    return isHit;
}

bool CLogReader::ParseLine(char* line, size_t length, LogHit& hit)
{
    return ParseLine(line, length, logtext::HasHighByte(line, length), hit);
}

bool CLogReader::ParseLine(char* line, size_t length, bool lineHasHighBytes, LogHit& hit)
{
    if (line[0] == 0)
        return false;
    if (line[0] == '#' && (m_kind == kLineAutoNcsa || m_kind == kLineW3C)) {
        if (std::strncmp(line, "#Fields:", 8) == 0 || line[1] == ' ') {
            ReadW3CFields(line);
        } else if (std::strncmp(line, "#Software:", 10) == 0) {
            if (std::strstr(line, "Internet Security and Acceleration Server") ||
                std::strstr(line, "Forefront Threat Management Gateway")) {
                m_isaTmg = true;
                m_isaTmgSeen = true;
                NoteDirectiveState();
            }
            if (std::strstr(line, "Apache Tomcat")) {
                m_tomcat = true;
                NoteDirectiveState();
            }
        }
        ++m_rejects.directives;
        return false;
    }
    m_decodedText = false;
    m_statusNumber = false;
    const int result = m_kind == kLineW3C ? ParseW3CLine(line, hit) : ParseApacheLine(line, length, hit);

    // Every line that is no hit is counted by what kept it from being one.
    if (result == kMalformed) {
        ++m_rejects.invalidField;
        return false;
    }
    if (hit.time <= 0) {
        ++m_rejects.noTime;
        return false;
    }
    // The parsers give the UTC instant; the hit keeps the wall clock of the
    // profile's zone. A time that does not fit the 32-bit range of stored
    // hit times (after 2038-01-19) rejects the line.
    const int64_t shifted = static_cast<int64_t>(hit.time) - m_settings.timeZoneOffset;
    if (shifted <= 0 || shifted > INT32_MAX) {
        if (result == kParsed)
            ++m_rejects.timeOutOfRange;
        else
            ++m_rejects.outsideRange;
        return false;
    }
    hit.time = static_cast<time_t>(shifted);
    if (hit.time > m_lastHitTime)
        m_lastHitTime = hit.time;
    if (m_firstHitTime == 0 || hit.time < m_firstHitTime)
        m_firstHitTime = hit.time;
    if (result != kParsed) {
        ++m_rejects.outsideRange;
        return false;
    }
    if (hit.host[0] == 0) {
        ++m_rejects.noClient;
        return false;
    }
    // Read by detection, a line is taken for an NCSA line only with a
    // status: "-" or 0 there rejects it. A number beyond the known codes is
    // a status, kept as 0 like on every other layout.
    if (m_kind == kLineAutoNcsa && !m_statusNumber) {
        ++m_rejects.noStatus;
        return false;
    }

    if (hit.bytes < 0)
        hit.bytes = 0;
    if (hit.port == 0)
        hit.port = 80;
    hit.clientIPv4 = TextToIPv4(hit.host, true);
    if (hit.server[0] == 0 && !m_defaultServer.empty()) {
        logtext::CopyField(hit.server, m_defaultServer.data(), m_defaultServer.size());
        logtext::EnsureUtf8Field(hit.server, sizeof hit.server);
    }
    if (m_settings.hostNames)
        LookupHostName(hit);

    // Every text leaves the reader as UTF-8. Only texts that can hold bytes
    // from 0x80 up need a look: all of them when the line has such bytes,
    // URL, query and referrer when percent-decoding produced them, and a
    // host name from the DNS cache.
    if (lineHasHighBytes) {
        logtext::EnsureUtf8Field(hit.host, sizeof hit.host);
        logtext::EnsureUtf8Field(hit.user, sizeof hit.user);
        logtext::EnsureUtf8Field(hit.agent, sizeof hit.agent);
        logtext::EnsureUtf8Field(hit.method, sizeof hit.method);
        logtext::EnsureUtf8Field(hit.vhost, sizeof hit.vhost);
        logtext::EnsureUtf8Field(hit.server, sizeof hit.server);
    } else if (m_settings.hostNames) {
        logtext::EnsureUtf8Field(hit.host, sizeof hit.host);
    }
    if (lineHasHighBytes || m_decodedText) {
        logtext::EnsureUtf8Field(hit.url, sizeof hit.url);
        logtext::EnsureUtf8Field(hit.referrer, sizeof hit.referrer);
        logtext::EnsureUtf8Field(hit.query, sizeof hit.query);
    }
    return true;
}

void CLogReader::LookupHostName(LogHit& hit)
{
    const size_t length = std::strlen(hit.host);
    if (length > 4 && hit.host[length - 2] == '.' && hit.host[length - 1] == 'x')
        return;
    char name[sizeof hit.host];
    if (m_settings.hostNames->LookupHostName(hit.clientIPv4, name, sizeof name) && name[0])
        logtext::CopyField(hit.host, name, std::strlen(name));
}

std::string DescribeLineRejects(const LineRejects& rejects)
{
    std::string text;
    auto add = [&text](int64_t count, const char* what) {
        if (count <= 0)
            return;
        if (!text.empty())
            text += ", ";
        text += std::to_string(count) + (count == 1 ? " line " : " lines ") + what;
    };
    add(rejects.tooLong, "too long");
    add(rejects.invalidField, "with an invalid field");
    add(rejects.timeOutOfRange, "dated outside 1970 to 2038-01-19");
    add(rejects.noTime, "without a date and time");
    add(rejects.noClient, "without a client");
    add(rejects.noStatus, "without a status");
    add(rejects.nulByte, "holding a NUL byte");
    return text;
}

int32_t CountZipLogEntries(const std::string& path)
{
    const int64_t size = FileSize(path);
    if (size < 0)
        return -1;
    if (size <= 24)
        return 0;
    ZipArchive archive;
    if (!archive.Open(path))
        return -1;
    const int64_t n = archive.CountFileMembers();
    return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

bool ListZipLogEntries(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    const int64_t size = FileSize(path);
    if (size >= 0 && size <= 24)
        return true;
    ZipArchive archive;
    if (!archive.Open(path))
        return false;
    names = archive.ListFileMembers();
    return true;
}

int64_t CountZipFileMembers(const ZipArchive& archive)
{
    return archive.IsOpen() ? archive.CountFileMembers() : 0;
}

void SetLogReaderFormat(LogReaderSettings& settings, const CLogFormat* format)
{
    settings.format = 0;
    settings.formatSubType = 0;
    settings.apacheFormat.clear();
    settings.urlMayHoldHost = false;
    settings.fieldSeparator = 0;
    if (!format)
        return;
    settings.format = format->Format;
    settings.formatSubType = format->FormatSubType;
    if (format->Format == CLogFormat::Apache && format->FormatSubType != 0) {
        int32_t separator = 0;
        format->GetApacheFormat(settings.urlMayHoldHost, settings.apacheFormat, separator);
        settings.fieldSeparator = separator;
    }
}

void SetLogReaderOptions(LogReaderSettings& settings, const COptionsSettings& options, bool customAnalysis,
                         const CAnalysisSettings& analysis)
{
    settings.customAnalysis = customAnalysis;
    settings.queryMode = analysis.QueryMode;
    settings.queryParameters = analysis.QueryParameters;
    settings.fileNameCase = analysis.FileNameCase;
    settings.lowerCaseQueries = analysis.LowerCaseQueries;
    settings.excludeUrlQuery = options.ExcludeUrlQuery;
    settings.lowerCaseFileNames = options.LowerCaseFileNames;
    settings.lowerCaseUserNames = options.LowerCaseUserNames;
    settings.timeZoneOffset = ResolveTimeZoneOffset(customAnalysis, analysis.TimeZoneMode, analysis.CustomTimeOffset,
                                                    options.UseSystemTimeZone, options.CustomTimeZoneHours);
}
