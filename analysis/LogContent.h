#pragma once

// What a log holds, read for the matching of logs with their entries: its
// first bytes, whether it still holds the bytes before where its lines were
// counted, the bytes its counted lines ended with, a plain file's ranges and
// a packed log's or ZIP member's unpacked data.

#include "analysis/AnalyzedLogs.h"
#include "foundation/FileUtils.h"
#include "platform/ByteSource.h"
#include "platform/ZipArchive.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Up to `length` bytes of a regular file from `offset` (fewer where the file
// ends); none when it cannot be read. Not blocking: a FIFO planted at a
// log's path must not hang the run.
std::string ReadFileRange(const std::string& path, int64_t offset, int64_t length);

// Whether the bytes of a plain log before the entry's resume offset are
// still the ones that were there; true when the entry has no resume check.
bool ResumePointHolds(const AnalyzedLogFields& e, const std::string& path);

bool FirstBytesHold(const AnalyzedLogFields& e, const std::string& path);

// ZIP archives opened for the comparisons of one call, each once.
class Archives {
public:
    Archives() = default;
    // With the archive a caller holds open (null: none).
    Archives(const std::string& path, std::shared_ptr<ZipArchive> open)
    {
        if (open && open->IsOpen())
            m_open[path] = std::move(open);
    }

    std::shared_ptr<ZipArchive> Get(const std::string& path)
    {
        auto& archive = m_open[path];
        if (!archive) {
            archive = std::make_shared<ZipArchive>();
            if (!IsRegularFile(path) || !archive->Open(path))
                archive->Close();
        }
        return archive->IsOpen() ? archive : nullptr;
    }

private:
    std::map<std::string, std::shared_ptr<ZipArchive>> m_open;
};

// The content of a log as a stream: a plain file, the unpacked data of a
// gzip or bzip2 file, or one member of a ZIP archive.
std::unique_ptr<ByteSource> OpenContent(const std::string& path, const std::string& member, Archives& archives);

// Reads exactly `count` bytes (fewer only at the data's end) into `bytes`,
// or skips them when bytes is null; false on a read error.
bool ReadContent(ByteSource& source, int64_t count, std::string* bytes, int64_t& got);

// Up to `length` bytes of a log's content from `offset` (fewer where it
// ends); none when it cannot be read.
std::string ReadContentAt(const std::string& path, const std::string& member, int64_t offset, int64_t length,
                          Archives& archives);

// Takes the resume check of the fields' resume offset, and its bytes, from
// a log's content (none when the offset is unknown or the bytes cannot all
// be read).
void TakeContentCheck(const std::string& path, const std::string& member, AnalyzedLogFields& fields,
                      Archives& archives);

// What a log holds now, as far as an entry's comparison needs it.
struct ContentProbe {
    bool readable = false;
    std::string head;         // its first bytes (at most kMaxFingerprintBytes)
    bool reaches = true;      // it is as long as the part the entry counted
    bool checkHolds = true;   // it holds the counted bytes before that point
    bool more = false;        // it goes on after that point
};

// Looks at a log's content for the entry `e` (null: only its head): its
// head, and whether it reaches the entry's counted end with the same bytes
// before it. A plain file is read where needed; packed data are unpacked up
// to that end (and one byte further).
ContentProbe ProbeContent(const std::string& path, const std::string& member, const AnalyzedLogFields* e,
                          Archives& archives);

// Where the first line that is no directive ('#') ends in `text` (just after
// its line end); npos when no such line ends in it.
std::size_t FirstDataLineEnd(const std::string& text, std::size_t from = 0);

// The keys of the whole lines of a log's first bytes that are no
// directives, sorted.
std::vector<uint64_t> HeadLineKeys(const std::string& head);

const std::vector<uint64_t>& HeadLineKeys(const AnalyzedLogEntry& e);

// Whether two sorted key lists share a key.
bool ShareKey(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

enum class ContentMatch {
    None,       // another log
    Continues,  // holds what the entry counted, maybe more
    Prefix,     // holds only a beginning of what the entry counted
    Edited,     // the same log, with other bytes where it was counted
};

// How a log's content (probe) stands to what an entry counted. Two logs are
// one when one's first bytes begin the other's. A log whose first bytes
// part from the entry's after a whole line that is no directive (W3C logs
// share their first directive lines), or that holds further on a line of
// the entry's after the one where they part, was edited there.
// `atItsPath`: the log is found where the entry's log was. `ofOneName`:
// the two bear one name; two servers' logs, of other names, may begin with
// the same lines (the balancer's checks), so that lines alike at their
// heads do not tell the rest edited.
ContentMatch MatchContent(const AnalyzedLogFields& e, const ContentProbe& probe, bool atItsPath = false,
                          bool ofOneName = true);
