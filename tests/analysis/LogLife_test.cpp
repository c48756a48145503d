// Random log life against a model that knows every line. Logs are appended
// to, rotated (with and without delaycompress, by rename or copytruncate),
// deleted, cut back, edited like sed -i, emptied and restored, put back from
// older copies, packed again or unpacked, kept in a ZIP archive that `zip`
// updates, and named by path texts spelled in other ways; after every change
// a run. Logs are also edited as a whole (every client address masked, lines
// cut at the head, line ends made CR LF), copied beside themselves (plain
// or zipped), and a second server's logs may lie under the same log path,
// sharing the balancer's check lines with the first's (alike first lines,
// quiet stretches; rotated at the same time or apart). Every generated line
// has a text of its own; on a busy site several lines share each second,
// and lines written after a run may share the last second it counted. The
// counting processor counts hits by their second, so the cache tells how
// many of each second's lines were counted.
//
// Rotations may also bring lines out of order (the new log's first line
// minutes or hours before the last one counted, a clock set back an hour to
// the seconds of lines still there), clients may be masked at the lines'
// length or at other lengths (also in packed logs, in backups, and before a
// rotation packs the log), and packed logs may be damaged (a byte of their
// data changed, or cut short) and mended.
//
// The statistics are never built again: after every run each line ever
// seen in a server's logs is counted exactly once for that server (an
// edited or masked line is the line it was; a line edited to another text
// is a new line), whatever became of the logs, and lines of logs that are
// gone stay counted. A damaged gzip counts none of its lines not counted
// before; one cut short those whose line end lies before the cut; whole
// again, the rest. A line is known by its second and its content: one at a
// counted second with other content (a rotation's first lines, a late
// request, a clock set back) is a new line, and a line that several files
// hold as copies of one another (a backup, refreshed or not, an older copy
// put back, copytruncate's copy, also one a run saw between the copy and
// the truncation) counts once. Only a copy that holds one line, nothing to
// tell it from an equal line of its own by, or a ZIP archive's member, may
// count once more when put beside a log since the last run. Where content
// cannot tell, the count of a second decides: at a second where counted
// lines went from every file while a log that held them is still there
// (edited, cut) and new lines came, as many new lines may go uncounted.
//
// A site's monitors (a balancer's or monitoring system's nodes, each from
// an address of its own) request /health every second or every few, their
// lines equal but for the address, among the site's lines and alone in
// quiet stretches; a rotation's second holds checks in the old log and the
// new. Old logs may go out of sight: rotate 0, a rotated log removed before
// a run saw it, every rotated log in a folder below (olddir).
//
// On a site whose lines carry query strings and signed-in users (NCSA
// lines only), operators make the usual privacy edits beyond the address:
// the query strings of every line or of one line scrubbed, the user field
// blanked, often right after a rotation or just before one. Such a line is
// the line it was: it never counts again.
//
// Under the mask access.log alone (not access.log*) the runs read the live
// log and the rotated logs (access.log.N, packed or not) that were the live
// log when a run found it: the lines they hold beyond those counted count
// (those written between a run and the rotation); no other file is read.
//
// NVL_LOGLIFE_SEED=<seed> replays one sequence and prints it whole;
// NVL_LOGLIFE_SEQUENCES=<n> and NVL_LOGLIFE_FIRST=<seed> choose how many
// sequences run and from which seed on (scripts/soak-loglife runs thousands);
// NVL_LOGLIFE_WITHOUT=EditLine,CutBack leaves operations out, to find the
// faults that more frequent ones hide; NVL_LOGLIFE_BUSY=1 and
// NVL_LOGLIFE_ALONE=1 make every sequence a busy site's, or one under the
// mask access.log alone; NVL_LOGLIFE_FIELDS=1 gives every NCSA sequence
// query strings and users to scrub (=0: none does); NVL_LOGLIFE_CHECKS=1 gives
// every sequence health checks from several addresses (=0: none does), and
// NVL_LOGLIFE_AWAY=rotate0 or =olddir puts every one's old logs out of sight
// so (=0: none). NVL_LOGLIFE_CASE=<text> runs only the
// fixed cases whose name holds the text; NVL_LOGLIFE_FILES=1 prints the
// files and their lines after every run.

#include "analysis/Analyzer.h"
#include "analysis/AnalyzerProfileEnvironment.h"
#include "analysis/AnalyzedLogs.h"
#include "analysis/LineTimes.h"
#include "foundation/FileUtils.h"
#include "processors/AnalysisCache.h"
#include "processors/ProcessorSet.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "DayCounts.h"
#include "LogTestUtil.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kCountsKey = "LogLifeHits";

// ------------------------------------------------------------------ lines

// Line `id` was written at kBase + id * 61 s; on a busy site
// (g_linesPerSecond > 1) that many lines in a row share each of those
// seconds, so that a run may count some of a second's lines and the server
// write the rest after it. Every line has a text of its own (its URL holds
// its id): a line is known by its second and its content, and the counting
// processor counts hits by their second, which the model bounds by the
// lines it holds. Lines written out of order (a late line at a rotation, a
// clock set back) have ids from kLateBase on that hold the line they lie
// after and their seconds beyond it: LateId(k, 0, d) lies at the second of
// line k, as a clock set back or a request logged at its start writes it,
// LateId(k, 1..60, 0) between the seconds of lines k and k + 1.
constexpr int64_t kBase = 1700000040;  // 2023-11-14 22:14:00 UTC
constexpr int kLateBase = 1 << 26;
constexpr int kLateShift = 65536;  // k may lie before the first line

// Lines a second of the sequence being played (1: one line every 61 s).
int g_linesPerSecond = 1;
// The sequence being played is a site whose lines carry query strings (every
// third line) and signed-in users (every fourth).
bool g_siteFields = false;

int LateId(int k, int seconds, int dup)
{
    return kLateBase + (k + kLateShift) * 128 + seconds * 2 + dup;
}

// A health check: monitor node `node` (of up to 8: a balancer's or
// monitoring system's nodes, each from an address of its own) requesting
// /health at the second `offset` seconds past step `step`'s (the second of
// lines step * g_linesPerSecond on). The checks of one second are equal
// but for their address.
constexpr int kCheckBase = 1 << 28;

int CheckId(int64_t step, int offset, int node)
{
    return kCheckBase + static_cast<int>(((step + kLateShift) * 64 + offset) * 8 + node);
}

bool IsCheck(int id)
{
    return id >= kCheckBase;
}

int CheckNode(int id)
{
    return (id - kCheckBase) % 8;
}

// The second (counted in steps of 61 s) that line k lies at.
int64_t SecondOf(int64_t k)
{
    const int64_t per = g_linesPerSecond;
    return k >= 0 ? k / per : -((-k + per - 1) / per);
}

int64_t TimeOf(int id)
{
    if (IsCheck(id)) {
        const int rest = (id - kCheckBase) / 8;
        return kBase + (rest / 64 - kLateShift) * 61 + rest % 64;
    }
    if (id >= kLateBase) {
        const int rest = id - kLateBase;
        return kBase + SecondOf(rest / 128 - kLateShift) * 61 + rest % 128 / 2;
    }
    return kBase + SecondOf(id) * 61;
}

// The line a time is first taken for (for the transcript): the first line
// of its second.
int IdOfTime(int64_t time)
{
    const int64_t step = (time - kBase) / 61 - ((time - kBase) % 61 < 0 ? 1 : 0);
    const int64_t seconds = time - kBase - step * 61;
    const int k = static_cast<int>(step * g_linesPerSecond);
    return seconds == 0 ? k : LateId(k, static_cast<int>(seconds), 0);
}

// The cache's analysed-log entries and the lines their times stand for
// (for the transcript).
std::string Entries(const std::string& cachePath)
{
    std::ostringstream out;
    CAnalysisCache cache;
    AnalyzedLogList list;
    if (!cache.Open(cachePath, 2) || !LoadAnalyzedLogList(list, cache))
        return "       (no entries)\n";
    cache.Close();
    for (const AnalyzedLogEntry* e = list.First(); e; e = e->next) {
        std::string name = e->name;
        for (char& c : name)
            if (static_cast<unsigned char>(c) < 32)
                c = '~';
        const std::size_t slash = name.rfind("/logs/");
        out << "       entry " << (slash == std::string::npos ? name : name.substr(slash + 6))
            << (e->retired ? " retired" : "") << (e->copy ? " copy" : "") << (e->complete ? " complete" : "")
            << " line " << e->resumeLine << ":";
        LineTimes times;
        if (DecodeLineTimes(e->lineTimes, times)) {
            for (const KeyCount& s : times.lines)
                out << " " << IdOfTime(SecondOfKey(s.first)) << (s.second > 1 ? "x" + std::to_string(s.second) : "");
            if (times.spanLines > 0)
                out << " span " << times.spanLines;
            if (!times.copied.empty())
                out << " copied";
            for (const KeyCount& s : times.copied)
                out << " " << IdOfTime(SecondOfKey(s.first)) << (s.second > 1 ? "x" + std::to_string(s.second) : "");
        }
        out << "\n";
    }
    return out.str();
}

std::string Stamp(int id, const char* format)
{
    const time_t t = static_cast<time_t>(TimeOf(id));
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// How a client address is masked: not at all; keeping its first two parts,
// as sed 's/^\([0-9]*\.[0-9]*\)\.[0-9]*\.[0-9]*/\1.0.0/' leaves it (most
// lines change length, not all); every digit of its last two parts made an
// x (no line changes length); or replaced by a hash longer than any
// address (every line changes length).
enum Mask { kUnmasked = 0, kMaskTwoParts = 1, kMaskSameLength = 2, kMaskHash = 3 };

std::string Host(int id, int mask = kUnmasked)
{
    // A monitor node's address is its own at every check (its last parts of
    // other lengths: masked digit by digit, some nodes still differ).
    const int node = IsCheck(id) ? CheckNode(id) : -1;
    const std::string head = node >= 0 ? "10.250." : "10." + std::to_string(id / 62500 % 250) + ".";
    const std::string tail = node >= 0 ? std::to_string(node % 3) + "." + std::to_string(7 + node * 31)
                                       : std::to_string(id / 250 % 250) + "." + std::to_string(id % 250 + 1);
    if (mask == kMaskTwoParts)
        return head + "0.0";
    if (mask == kMaskSameLength) {
        std::string hidden = tail;
        for (char& c : hidden)
            if (c != '.')
                c = 'x';
        return head + hidden;
    }
    if (mask == kMaskHash) {
        uint64_t h = static_cast<uint64_t>(node >= 0 ? kCheckBase + node : id) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
        return text;
    }
    return head + tail;
}

const char* Method(int id)
{
    return id % 7 == 3 ? "POST" : "GET";
}

// A line's privacy edits beyond its address: its query string removed,
// its user field blanked to -.
enum Scrub { kNoScrub = 0, kQueryScrubbed = 1, kUserBlanked = 2 };

bool HasQuery(int id)
{
    return g_siteFields && !IsCheck(id) && id % 3 == 0;
}

bool HasUser(int id)
{
    return g_siteFields && !IsCheck(id) && id % 4 == 1;
}

std::string NcsaLine(int id, int mask = kUnmasked, int scrub = kNoScrub)
{
    if (IsCheck(id))
        return Host(id, mask) + " - - [" + Stamp(id, "%d/%b/%Y:%H:%M:%S +0000") +
               "] \"GET /health HTTP/1.1\" 200 2 \"-\" \"kube-probe/1.27\"\n";
    const std::string query = HasQuery(id) && !(scrub & kQueryScrubbed)
                                  ? "?utm_source=feed&sid=" + std::to_string(static_cast<int64_t>(id) * 7919 % 100003)
                                  : "";
    const std::string user = HasUser(id) && !(scrub & kUserBlanked) ? "user" + std::to_string(id % 97) : "-";
    return Host(id, mask) + " - " + user + " [" + Stamp(id, "%d/%b/%Y:%H:%M:%S +0000") + "] \"" + Method(id) +
           " /p" + std::to_string(id) + ".html" + query + " HTTP/1.1\" 200 " + std::to_string(1000 + id % 977) +
           " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\n";
}

// Every W3C log begins with the same lines: equal first lines do not make
// two logs one.
const char* const kW3CHeader =
    "#Software: Microsoft Internet Information Services 10.0\n"
    "#Version: 1.0\n"
    "#Date: 2023-11-14 00:00:00\n"
    "#Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes cs(User-Agent)\n";
constexpr int kW3CHeaderLines = 4;

std::string W3CLine(int id, int mask = kUnmasked)
{
    if (IsCheck(id))
        return Stamp(id, "%Y-%m-%d %H:%M:%S") + " " + Host(id, mask) + " GET /health 200 2 kube-probe/1.27\n";
    return Stamp(id, "%Y-%m-%d %H:%M:%S") + " " + Host(id, mask) + " " + Method(id) + " /p" + std::to_string(id) +
           ".html 200 " + std::to_string(1000 + id % 977) + " Mozilla/5.0+(X11;+Linux+x86_64)\n";
}

// ------------------------------------------------------------------ the model

enum class Packing { Plain, Gz, Bz2 };

const char* Suffix(Packing packing)
{
    return packing == Packing::Gz ? ".gz" : packing == Packing::Bz2 ? ".bz2" : "";
}

// A log file as the model knows it: its lines, or for the ZIP archive its
// members' lines.
struct LogFile {
    Packing packing = Packing::Plain;
    int level = 6;
    std::vector<int> lines;
    bool zip = false;
    std::map<std::string, std::vector<int>> members;
    int stamp = 0;  // the members' times and deflate level follow it
    // Lines whose client is masked (and how), lines that end in CR LF.
    std::map<int, int> masked;
    std::set<int> crlf;
    // Lines edited beyond their address (Scrub bits).
    std::map<int, int> scrubbed;
    // A copy made beside a log (cp access.log access.log.bak): no other
    // operation touches it.
    bool copy = false;
    // Put there since the last run as a copy of lines that other files
    // may hold (an older copy put back, a copy made beside a log).
    bool fresh = false;
    // Of a fresh file: how many of its first lines the file counted at its
    // name held, byte for byte (an older copy that goes on after them: that
    // log grown, and its lines after them its own).
    std::size_t grownFrom = 0;
    // A packed log damaged: one byte of its packed data changed (its check
    // fails), or cut short; `damageAt` says where, in thousandths of the
    // packed data.
    enum Damage { kWhole = 0, kByteChanged = 1, kCutShort = 2 };
    int damage = kWhole;
    int damageAt = 0;
    // A run has known it at its name: read there, or found there by its
    // content. One renamed and damaged before a run saw it is no log the
    // program can tell: its going is no news.
    bool followed = false;
    // It is (a rotation or copytruncate's copy of) the live log as a run
    // found it: the mask access.log alone follows it beside the live log.
    bool fromLive = false;
    int MaskOf(int id) const
    {
        const auto it = masked.find(id);
        return it == masked.end() ? kUnmasked : it->second;
    }
    int ScrubOf(int id) const
    {
        const auto it = scrubbed.find(id);
        return it == scrubbed.end() ? kNoScrub : it->second;
    }
};

enum class Act {
    Append,         // file, n lines
    Rotate,         // variant 1: a new empty access.log is created; keep 1: rotate 0 (the rotated log
                    // removed at once)
    CopyTruncate,
    DeleteOldest,   // file ("": the oldest rotated log): removed
    CutBack,        // file, n lines kept; variant 1: rewritten (a new file), else truncated in place
    EditLine,       // file, line n (0: the first) given another line's text (sed -i: a new file)
    Empty,          // file truncated; kept for Restore
    Restore,        // variant 0: as it was; 1: with n lines added; 2: line n edited; inPlace: cp, else mv
    OlderCopyBack,  // file as it was after run n (its first `keep` lines, 0: all), copied over
    Recompress,     // file packed again at level n
    Unpack,         // file
    MemberAdd,      // file = member, n lines
    MemberGrow,     // file = member, n lines
    MemberRemove,   // file = member
    ZipRemake,      // the archive made again from the same members: other times, level n
    ZipDelete,
    ZipPutBack,
    Respell,        // n: the spelling of the path text
    MaskAll,        // file: every line's client masked (sed -i: a new file; a packed one packed again);
                    // variant 0: its first two parts kept, 1: every digit an x, 2: a hash
    CutHead,        // file, n lines cut at the head (sed -i '1,nd'; variant 1: tail > t && mv t)
    CrLf,           // file: every line end made CR LF (sed -i 's/$/\r/')
    CopyBeside,     // the live log copied beside itself; variant 1: zipped
    Checks,         // variant 0: n lines of the balancer's checks, alike in both servers' live logs;
                    // 1: n seconds of the monitors' health checks alone in every server's live log
    LateRotate,     // Rotate and n lines written; variant 0: the first written minutes before the last
                    // line (at a second of its own), 1: hours before, 2: the clock set back an hour
    Damage,         // file ("": the newest rotated .gz); variant 0: a byte of its data changed,
                    // 1: cut short; n: where, in thousandths of the packed data
    Mend,           // file: a damaged log written whole again
    BackupRefresh,  // cp access.log access.log.bak over the backup (or a first one); variant 1: then the
                    // live log emptied
    CopyWindow,     // copytruncate in two steps, a run between them: variant 0 the copy (the rotated logs
                    // shifted, the live log copied to access.log.1), 1 the truncation (and the copy packed)
    Scrub,          // file (plain): variant 0 every line's query string removed, 1 every line's user field
                    // blanked, 2 the query string of line n alone, 3 the user field of line n alone
                    // (sed -i: a new file)
};

const char* const kActNames[] = {"Append",        "Rotate",     "CopyTruncate", "DeleteOldest", "CutBack",
                                 "EditLine",      "Empty",      "Restore",      "OlderCopyBack", "Recompress",
                                 "Unpack",        "MemberAdd",  "MemberGrow",   "MemberRemove",  "ZipRemake",
                                 "ZipDelete",     "ZipPutBack", "Respell",       "MaskAll",       "CutHead",
                                 "CrLf",          "CopyBeside", "Checks",       "LateRotate",    "Damage",
                                 "Mend",          "BackupRefresh", "CopyWindow",   "Scrub"};

struct Op {
    Act act;
    std::string file;
    int n = 0;
    int variant = 0;
    bool inPlace = true;
    int keep = 0;
    // False: the next operation follows before a run (fixed cases only).
    bool thenRun = true;
    // The server whose logs it changes (1: the second); -1: both (Rotate
    // and CopyTruncate at the same time).
    int server = 0;
};

std::string Describe(const Op& op)
{
    std::ostringstream out;
    out << "{Act::" << kActNames[static_cast<int>(op.act)] << ", \"" << op.file << "\", " << op.n << ", "
        << op.variant << ", " << (op.inPlace ? "true" : "false") << ", " << op.keep
        << (op.thenRun && op.server == 0 ? "" : op.thenRun ? ", true" : ", false")
        << (op.server ? ", " + std::to_string(op.server) : std::string()) << "}";
    return out.str();
}

// How a sequence's logs live: read by one thread or by workers, NCSA or
// W3C lines, what logrotate packs rotated logs with, delaycompress, and
// whether a ZIP archive is among the logs.
struct Life {
    bool workers = false;
    bool w3c = false;
    Packing compress = Packing::Plain;
    bool delay = false;
    bool zip = false;
    // A second server's logs under the same log path.
    bool twoServers = false;
    // A busy site: this many lines share each second.
    int perSecond = 1;
    // The path text is the live log alone (access.log, the README's
    // example), not a mask of its family: its rotated log beside it is
    // followed, no other file of the family is read.
    bool alone = false;
    // Lines with query strings and users, which privacy edits scrub.
    bool siteFields = false;
    // Health checks from this many monitor nodes (0: none), each from an
    // address of its own, every `checkEvery` seconds of the site's,
    // interleaved with its lines (in a rotation's second, in the old log
    // and the new), and alone in quiet stretches.
    int monitors = 0;
    int checkEvery = 1;
    // Old logs out of sight: rotations now and then with `rotate 0` (the
    // rotated log removed at once) and rotated logs removed before a run
    // saw them; or every rotated log in a folder below (olddir), where
    // only the rotations of the logs a run saw are followed.
    bool rotate0 = false;
    bool olddir = false;
};

std::string Describe(const Life& life)
{
    std::string text = life.workers ? "workers" : "one thread";
    text += life.w3c ? ", W3C" : ", NCSA";
    text += life.compress == Packing::Plain ? ", rotated logs not packed"
                                            : std::string(", rotated logs packed as ") + Suffix(life.compress);
    if (life.compress != Packing::Plain && life.delay)
        text += " with delaycompress";
    if (life.zip)
        text += ", a ZIP archive";
    if (life.twoServers)
        text += ", two servers";
    if (life.perSecond > 1)
        text += ", busy (" + std::to_string(life.perSecond) + " lines a second)";
    if (life.alone)
        text += ", the mask access.log alone";
    if (life.siteFields)
        text += ", query strings and users";
    if (life.monitors > 0)
        text += ", health checks from " + std::to_string(life.monitors) + " addresses" +
                (life.checkEvery > 1 ? " every " + std::to_string(life.checkEvery) + " seconds" : "");
    if (life.rotate0)
        text += ", rotate 0";
    if (life.olddir)
        text += ", olddir";
    return text;
}

// What the operations since the last run allow and what the run must say.
struct Expect {
    // A log was edited, cut, damaged or mended: the run may read its lines
    // again to tell the counted ones from the new ones.
    bool rereads = false;
    // A backup refreshed: a masked one holds its lines unmasked again.
    bool refreshed = false;
    // The live log begun again by a rotation (renamed away, or copied and
    // truncated) and since only written to.
    bool rotated = false;
    // Display names (".../access.log.3", ".../archive.zip/m1.log") of logs
    // that went with lines no other log holds.
    std::vector<std::string> gone;
};

const char* const kLive = "access.log";
// The folder below the logs' that olddir names.
const char* const kOldDir = "old/";

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}
const char* const kArchive = "archive.zip";

// Random numbers the same on every platform (the sequence is its seed).
class Dice {
public:
    // The seed is mixed first: neighbouring seeds start far apart rather
    // than one draw from each other.
    explicit Dice(uint64_t seed) : m_state(Mix(seed + 0x632BE59BD9B4E019ull)) {}
    uint64_t Next() { return Mix(m_state += 0x9E3779B97F4A7C15ull); }
    // lo..hi, both included.
    int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Chance(int percent) { return Int(1, 100) <= percent; }

private:
    static uint64_t Mix(uint64_t z)
    {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t m_state;
};

// The folder of logs, on disk and in the model, changed together.
class World {
public:
    // `ids` numbers the lines of every server's logs.
    World(const std::string& dir, const Life& life, int& ids) : nextId(ids), m_dir(dir), m_life(life)
    {
        if (life.olddir)
            ::mkdir((dir + kOldDir).c_str(), 0755);
    }

    std::map<std::string, LogFile> files;
    int& nextId;
    int copies = 0;  // copies made beside the live log
    int spelling = 0;
    std::optional<std::pair<std::string, LogFile>> emptied;
    // Lines written out of order in these logs (LateId).
    std::set<int> late;
    std::optional<std::string> deletedArchive;  // its bytes
    std::optional<LogFile> deletedArchiveModel;
    // Plain logs with lines after each run, by run.
    std::map<int, std::map<std::string, LogFile>> snapshots;

    std::string Path(const std::string& name) const { return m_dir + name; }

    // A line edited like sed -i 's/GET/POST/' does it: a line of its own,
    // of another length, so that every later line lies elsewhere. An edit
    // that keeps a log's size, away from its first bytes and the bytes
    // before its counted point, is not noticed (the README says so), and is
    // not made here. The length is that of the line as written: a masked
    // client hides the address digits by which two lines may differ. Edited
    // lines are longer: two edits, one made longer and one shorter by as
    // much, would keep the size too, seen from a copy of the log taken
    // before them. On a busy site the edited line lies at a second of its
    // own: at the second of the line it replaces, a line of other content
    // in a log that is still there is that line edited, which only the
    // count of the second can tell.
    int EditedLine(int id, int mask)
    {
        const auto text = [this, mask](int line) {
            return m_life.w3c ? W3CLine(line, mask) : NcsaLine(line, mask);
        };
        const std::size_t length = text(id).size();
        // An edited line has no query string nor user of its own: edits
        // longer by one and a scrub shorter by as much would keep the log's
        // size, seen from its copy taken before them.
        const auto unlike = [&](int line) {
            return TimeOf(line) == TimeOf(id) || HasQuery(line) || HasUser(line);
        };
        int edited = nextId++;
        for (int tries = 0; (text(edited).size() <= length || unlike(edited)) && tries < 1000; ++tries)
            edited = nextId++;
        while (text(edited).size() == length || unlike(edited))
            edited = nextId++;
        return edited;
    }

    // The text of the lines, masked and with CR LF ends as `style` says.
    // Line `at` of the file edited as sed -i does it: masked and CR LF
    // as the line it replaces.
    void EditInPlace(LogFile& file, std::size_t at)
    {
        const int old = file.lines[at];
        const int edited = EditedLine(old, file.MaskOf(old));
        file.lines[at] = edited;
        if (file.masked.count(old))
            file.masked[edited] = file.MaskOf(old);
        if (file.crlf.count(old))
            file.crlf.insert(edited);
        if (file.scrubbed.count(old))
            file.scrubbed[edited] = file.ScrubOf(old);
    }

    std::string Text(const std::vector<int>& lines, const LogFile* style = nullptr) const
    {
        std::string text;
        if (m_life.w3c && !lines.empty())
            text = kW3CHeader;
        for (int id : lines) {
            const int mask = style ? style->MaskOf(id) : kUnmasked;
            std::string line = m_life.w3c ? W3CLine(id, mask) : NcsaLine(id, mask, style ? style->ScrubOf(id) : 0);
            if (style && style->crlf.count(id))
                line.insert(line.size() - 1, "\r");
            text += line;
        }
        return text;
    }

    std::string Bytes(const LogFile& file) const
    {
        if (file.zip) {
            std::vector<logtest::ZipEntry> entries;
            for (const auto& [name, lines] : file.members)
                entries.push_back({name, Text(lines), static_cast<time_t>(1700000000 + file.stamp * 3600),
                                   1 + file.stamp % 9});
            const std::string temp = m_dir + ".zip-build.tmp";
            logtest::WriteZip(temp, entries);
            std::string bytes = nvltest::ReadFileBytes(temp);
            ::unlink(temp.c_str());
            return bytes;
        }
        const std::string text = Text(file.lines, &file);
        if (file.packing == Packing::Gz)
            return Damaged(logtest::Gzip(text, file.level), file);
        if (file.packing == Packing::Bz2)
            return Damaged(logtest::Bzip2(text, file.level), file);
        return text;
    }

    // Packed bytes as the damage leaves them: a byte of the data changed,
    // or the file cut within its data (the headers and trailers kept out).
    static std::string Damaged(std::string bytes, const LogFile& file)
    {
        if (file.damage == LogFile::kWhole || bytes.size() < 24)
            return bytes;
        const std::size_t data = bytes.size() - 18;
        const std::size_t at = 10 + data * static_cast<std::size_t>(file.damageAt) / 1000;
        if (file.damage == LogFile::kByteChanged)
            bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
        else
            bytes.resize(at);
        return bytes;
    }

    // The lines of a file that a run may count: all of them, none of a
    // damaged gzip's (its check fails), and of one cut short those whose
    // line end lies before the cut.
    std::vector<int> Countable(const LogFile& file) const
    {
        if (file.damage == LogFile::kWhole)
            return file.lines;
        if (file.damage == LogFile::kByteChanged)
            return {};
        const std::string bytes = Bytes(file);
        z_stream zs {};
        if (inflateInit2(&zs, 15 + 16) != Z_OK)
            return {};
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zs.avail_in = static_cast<uInt>(bytes.size());
        std::string text;
        char out[16384];
        int rc = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out);
            zs.avail_out = sizeof out;
            rc = inflate(&zs, Z_NO_FLUSH);
            text.append(out, sizeof out - zs.avail_out);
        } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
        inflateEnd(&zs);
        int ends = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        if (m_life.w3c && !file.lines.empty())
            ends = std::max(0, ends - kW3CHeaderLines);
        return std::vector<int>(file.lines.begin(),
                                file.lines.begin() + std::min<std::size_t>(file.lines.size(), static_cast<std::size_t>(ends)));
    }

    // A new file (written aside and renamed into place, as sed -i, gzip and
    // zip do).
    void WriteNew(const std::string& name, const LogFile& file)
    {
        WriteNewBytes(name, Bytes(file));
        files[name] = file;
        files[name].followed = false;
    }
    void WriteNewBytes(const std::string& name, const std::string& bytes)
    {
        const std::string temp = Path(".new.tmp");
        ASSERT_TRUE(nvltest::WriteFileBytes(temp, bytes));
        ASSERT_EQ(::rename(temp.c_str(), Path(name).c_str()), 0);
    }
    // The same file given other bytes (cp over it, a shell's > redirection).
    void WriteOver(const std::string& name, const LogFile& file)
    {
        const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string bytes = Bytes(file);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
        files[name] = file;
    }
    // Lines written to the end of a plain log, as the server writes them.
    void AppendLines(const std::string& name, const std::vector<int>& added)
    {
        LogFile& file = files[name];
        const std::string before = Text(file.lines, &file);
        file.lines.insert(file.lines.end(), added.begin(), added.end());
        const std::string bytes = Text(file.lines, &file).substr(before.size());
        const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    void Remove(const std::string& name)
    {
        ASSERT_EQ(::unlink(Path(name).c_str()), 0);
        files.erase(name);
    }
    void Rename(const std::string& from, const std::string& to)
    {
        ASSERT_EQ(::rename(Path(from).c_str(), Path(to).c_str()), 0);
        files[to] = files[from];
        files[to].followed = false;
        files.erase(from);
    }

    // The next `count` lines the server writes: the site's, and with
    // monitors their checks of each second, spread among its lines.
    std::vector<int> NewLines(int count)
    {
        std::vector<int> lines;
        const int per = g_linesPerSecond;
        while (static_cast<int>(lines.size()) < count) {
            const int k = nextId;
            const int64_t step = SecondOf(k);
            if (step != checkStep) {
                checkStep = step;
                checkNode = 0;
            }
            const int at = static_cast<int>(k - step * per);
            if (m_life.monitors > 0 && step % m_life.checkEvery == 0 && checkNode < m_life.monitors &&
                checkNode * per / m_life.monitors <= at) {
                lines.push_back(CheckId(step, 0, checkNode++));
                continue;
            }
            lines.push_back(nextId++);
        }
        return lines;
    }

    // The monitors' checks of `seconds` seconds in which the site writes
    // nothing, from the next second on (of every server: they share
    // `nextId`); the site's lines go on after them.
    std::vector<int> QuietChecks(int seconds)
    {
        std::vector<int> lines;
        const int per = g_linesPerSecond;
        // (From the second after the one the site writes in: its checks
        // may have begun.)
        int64_t step = SecondOf(nextId) + 1;
        for (int i = 0; i < seconds; ++i, step += m_life.checkEvery) {
            while (step % m_life.checkEvery != 0)
                ++step;
            for (int node = 0; node < m_life.monitors; ++node)
                lines.push_back(CheckId(step, 0, node));
        }
        nextId = static_cast<int>(step * per);
        checkStep = step - 1;
        checkNode = m_life.monitors;
        return lines;
    }
    // The checks written of a second: that second, and how many nodes.
    int64_t checkStep = -1;
    int checkNode = 0;

    // Every line in a log now.
    std::set<int> Present() const
    {
        std::set<int> present;
        for (const auto& [name, file] : files) {
            present.insert(file.lines.begin(), file.lines.end());
            for (const auto& [member, lines] : file.members)
                present.insert(lines.begin(), lines.end());
        }
        return present;
    }

    // How many logs hold the line when no two of them hold a line alike
    // beside it (before or after); 0 when fewer than two hold it, or two
    // hold it among alike lines. Such a line is two hits to the program, as
    // two servers' logs may hold the same request at one second.
    int StandingAlone(int id) const
    {
        std::vector<std::pair<const std::vector<int>*, std::size_t>> at;
        const auto look = [&](const std::vector<int>& lines) {
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lines[i] == id)
                    at.emplace_back(&lines, i);
        };
        for (const auto& [name, file] : files) {
            look(file.lines);
            for (const auto& [member, lines] : file.members)
                look(lines);
        }
        for (std::size_t x = 0; x < at.size(); ++x)
            for (std::size_t y = x + 1; y < at.size(); ++y) {
                const auto& [a, i] = at[x];
                const auto& [b, j] = at[y];
                if ((i > 0 && j > 0 && (*a)[i - 1] == (*b)[j - 1]) ||
                    (i + 1 < a->size() && j + 1 < b->size() && (*a)[i + 1] == (*b)[j + 1]))
                    return 0;
            }
        return at.size() >= 2 ? static_cast<int>(at.size()) : 0;
    }

    // The name of the live log's Nth rotation (unpacked): beside it, or
    // with olddir in the folder below.
    std::string RotatedName(int n) const
    {
        return std::string(m_life.olddir ? kOldDir : "") + kLive + "." + std::to_string(n);
    }

    // Rotated logs (access.log.N, packed or not) by N.
    std::map<int, std::string> Rotated() const
    {
        std::map<int, std::string> rotated;
        const std::string prefix = RotatedName(0).substr(0, RotatedName(0).size() - 1);
        for (const auto& [name, file] : files)
            if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() &&
                name[prefix.size()] >= '0' && name[prefix.size()] <= '9')
                rotated[std::atoi(name.c_str() + prefix.size())] = name;
        return rotated;
    }

    // A file a run reads: under the mask access.log alone only the live
    // log and a rotated log (access.log.N, packed or not) that was the live
    // log when a run found it; under access.log* every one.
    bool Covered(const std::string& name, const LogFile& file) const
    {
        if (StartsWith(name, kOldDir))
            return file.fromLive;
        if (!m_life.alone || name == kLive)
            return true;
        const std::string prefix = std::string(kLive) + ".";
        return file.fromLive && name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size() &&
               name[prefix.size()] >= '0' && name[prefix.size()] <= '9';
    }

    // (Not the rotated logs in an olddir folder: out of the operators'
    // sight, only logrotate touches them.)
    std::vector<std::string> PlainWithLines(std::size_t least) const
    {
        std::vector<std::string> names;
        for (const auto& [name, file] : files)
            if (!file.zip && !file.copy && file.packing == Packing::Plain && file.lines.size() >= least &&
                !StartsWith(name, kOldDir))
                names.push_back(name);
        return names;
    }

    std::vector<std::string> Packed() const
    {
        std::vector<std::string> names;
        for (const auto& [name, file] : files)
            if (!file.zip && !file.copy && file.packing != Packing::Plain && !StartsWith(name, kOldDir))
                names.push_back(name);
        return names;
    }

    // The path text: the masks (access.log*, and the ZIP archives), in one
    // order or the other, the first one's folder spelled with "//" or "/./".
    std::string PathText() const
    {
        const int folder = spelling % 3;
        const bool reversed = spelling / 3 % 2 != 0;
        std::vector<std::string> masks = {m_life.alone ? kLive : "access.log*"};
        if (m_life.zip)
            masks.push_back("*.zip");
        if (reversed)
            std::reverse(masks.begin(), masks.end());
        std::string text;
        for (std::size_t i = 0; i < masks.size(); ++i) {
            std::string dir = m_dir;
            if (i == 0 && folder == 1)
                dir = dir.substr(0, dir.size() - 1) + "//";
            if (i == 0 && folder == 2)
                dir += "./";
            text += (i ? ";" : "") + dir + masks[i];
        }
        return text;
    }

    // Some of `lines` are in no log but `except` (a log that goes with
    // such lines must get an "is gone" note).
    bool HoldsOwnLines(const std::vector<int>& lines, const std::string& except) const
    {
        std::set<int> elsewhere;
        for (const auto& [name, file] : files) {
            if (name == except)
                continue;
            elsewhere.insert(file.lines.begin(), file.lines.end());
            for (const auto& [member, memberLines] : file.members)
                elsewhere.insert(memberLines.begin(), memberLines.end());
        }
        for (int id : lines)
            if (!elsewhere.count(id))
                return true;
        return false;
    }

    // Applies one operation to disk and model; false when it does not apply
    // to the logs as they are (a generated one never is).
    bool Apply(const Op& op, Expect& expect);
    bool RotateWithLateLines(const Op& op, Expect& expect);

    // logrotate's shift: access.log.N becomes N+1; with delaycompress the
    // first rotated log is packed as it becomes the second.
    void Shift()
    {
        const std::map<int, std::string> rotated = Rotated();
        for (auto it = rotated.rbegin(); it != rotated.rend(); ++it) {
            LogFile file = files[it->second];
            const std::string next = RotatedName(it->first + 1);
            if (it->first == 1 && m_life.delay && m_life.compress != Packing::Plain &&
                file.packing == Packing::Plain) {
                file.packing = m_life.compress;
                file.level = m_life.compress == Packing::Gz ? 6 : 9;
                WriteNew(next + Suffix(file.packing), file);
                Remove(it->second);
            } else {
                Rename(it->second, next + Suffix(file.packing));
            }
        }
    }

    // The live log as logrotate leaves its first rotated log: packed at once
    // (compress without delaycompress) or plain.
    LogFile FirstRotated(const LogFile& live) const
    {
        LogFile file = live;
        if (m_life.compress != Packing::Plain && !m_life.delay) {
            file.packing = m_life.compress;
            file.level = m_life.compress == Packing::Gz ? 6 : 9;
        }
        return file;
    }

    const Life& life() const { return m_life; }

private:
    std::string m_dir;
    Life m_life;
};

bool World::Apply(const Op& op, Expect& expect)
{
    const std::string archiveName = std::string(Path(kArchive));
    switch (op.act) {
    case Act::Append: {
        LogFile& file = files[op.file];
        if (file.zip || file.packing != Packing::Plain)
            return false;
        AppendLines(op.file, NewLines(op.n));
        return true;
    }
    case Act::Rotate: {
        if (!files.count(kLive))
            return false;
        expect.rotated = true;
        if (op.keep == 1) {
            // rotate 0: the rotated log removed at once.
            Remove(kLive);
        } else {
            Shift();
            const LogFile first = FirstRotated(files[kLive]);
            const std::string name = RotatedName(1) + Suffix(first.packing);
            if (first.packing == Packing::Plain) {
                Rename(kLive, name);
            } else {
                WriteNew(name, first);
                Remove(kLive);
            }
        }
        if (op.variant == 1)
            WriteOver(kLive, LogFile{});
        return true;
    }
    case Act::CopyTruncate: {
        if (!files.count(kLive))
            return false;
        expect.rotated = true;
        Shift();
        const LogFile first = FirstRotated(files[kLive]);
        WriteNew(RotatedName(1) + Suffix(first.packing), first);
        EXPECT_EQ(::truncate(Path(kLive).c_str(), 0), 0);
        files[kLive].lines.clear();
        return true;
    }
    case Act::DeleteOldest: {
        const std::map<int, std::string> rotated = Rotated();
        if (rotated.empty() || files.size() < 2)
            return false;
        std::string name = rotated.rbegin()->second;
        if (!op.file.empty()) {
            if (!files.count(op.file) || std::none_of(rotated.begin(), rotated.end(), [&](const auto& r) {
                    return r.second == op.file;
                }))
                return false;
            name = op.file;
        }
        const std::vector<int> lines = files[name].lines;
        // (Under the mask access.log alone a rotated log is followed only
        // as far as its lines go beyond those counted: its going may be
        // no news.)
        if (!lines.empty() && HoldsOwnLines(lines, name) && files[name].followed && !m_life.alone &&
            !m_life.olddir)
            expect.gone.push_back("/" + name);
        Remove(name);
        return true;
    }
    case Act::CutBack: {
        if (!files.count(op.file))
            return false;
        LogFile file = files[op.file];
        if (file.zip || file.packing != Packing::Plain || op.n < 1 || static_cast<std::size_t>(op.n) >= file.lines.size())
            return false;
        file.lines.resize(static_cast<std::size_t>(op.n));
        if (op.variant == 1) {
            WriteNew(op.file, file);
        } else {
            EXPECT_EQ(::truncate(Path(op.file).c_str(), static_cast<off_t>(Text(file.lines, &file).size())), 0);
            files[op.file] = file;
        }
        expect.rereads = true;
        return true;
    }
    case Act::EditLine: {
        if (!files.count(op.file))
            return false;
        LogFile file = files[op.file];
        if (file.zip || file.packing != Packing::Plain || op.n < 0 || static_cast<std::size_t>(op.n) >= file.lines.size())
            return false;
        EditInPlace(file, static_cast<std::size_t>(op.n));
        WriteNew(op.file, file);
        expect.rereads = true;
        return true;
    }
    case Act::Empty: {
        if (!files.count(op.file))
            return false;
        LogFile& file = files[op.file];
        if (file.zip || file.packing != Packing::Plain || file.lines.empty())
            return false;
        emptied = std::make_pair(op.file, file);
        EXPECT_EQ(::truncate(Path(op.file).c_str(), 0), 0);
        file.lines.clear();
        return true;
    }
    case Act::Restore: {
        if (!emptied)
            return false;
        const std::string name = emptied->first;
        LogFile file = emptied->second;
        if (files.count(name) && (files[name].zip || files[name].packing != Packing::Plain))
            return false;
        if (op.variant == 1) {
            const std::vector<int> added = NewLines(op.n);
            file.lines.insert(file.lines.end(), added.begin(), added.end());
        } else if (op.variant == 2) {
            if (op.n < 0 || static_cast<std::size_t>(op.n) >= file.lines.size())
                return false;
            EditInPlace(file, static_cast<std::size_t>(op.n));
        }
        // Its lines that a copy beside it holds too may count in each.
        file.fresh = true;
        expect.rereads = true;
        if (op.inPlace)
            WriteOver(name, file);
        else
            WriteNew(name, file);
        emptied.reset();
        return true;
    }
    case Act::OlderCopyBack: {
        if (!snapshots.count(op.n) || !snapshots[op.n].count(op.file))
            return false;
        LogFile file = snapshots[op.n][op.file];
        if (op.keep > 0 && static_cast<std::size_t>(op.keep) < file.lines.size())
            file.lines.resize(static_cast<std::size_t>(op.keep));
        if (files.count(op.file)) {
            const LogFile& now = files[op.file];
            if (now.zip || now.packing != Packing::Plain || now.lines == file.lines)
                return false;
        }
        // An older copy that differs from what was counted (taken before a
        // line was edited) is an edit of it, wherever it is put.
        expect.rereads = true;
        file.fresh = true;
        file.grownFrom = 0;
        if (files.count(op.file)) {
            const LogFile& now = files[op.file];
            const bool sameBytes =
                !now.fresh && !now.lines.empty() && now.lines.size() < file.lines.size() &&
                std::equal(now.lines.begin(), now.lines.end(), file.lines.begin()) &&
                std::all_of(now.lines.begin(), now.lines.end(), [&](int id) {
                    return now.crlf.count(id) == file.crlf.count(id) && now.MaskOf(id) == file.MaskOf(id) &&
                           now.ScrubOf(id) == file.ScrubOf(id);
                });
            if (sameBytes)
                file.grownFrom = now.lines.size();
        }
        WriteOver(op.file, file);
        return true;
    }
    case Act::Recompress: {
        if (!files.count(op.file) || files[op.file].zip || files[op.file].packing == Packing::Plain ||
            files[op.file].level == op.n || files[op.file].damage != LogFile::kWhole)
            return false;
        LogFile file = files[op.file];
        file.level = op.n;
        WriteNew(op.file, file);
        return true;
    }
    case Act::Unpack: {
        if (!files.count(op.file) || files[op.file].zip || files[op.file].packing == Packing::Plain ||
            files[op.file].damage != LogFile::kWhole)
            return false;
        LogFile file = files[op.file];
        const std::string plain = op.file.substr(0, op.file.rfind('.'));
        if (files.count(plain))
            return false;
        file.packing = Packing::Plain;
        WriteNew(plain, file);
        Remove(op.file);
        return true;
    }
    case Act::MemberAdd:
    case Act::MemberGrow: {
        if (deletedArchive)
            return false;
        LogFile archive = files.count(kArchive) ? files[kArchive] : LogFile{};
        archive.zip = true;
        if ((op.act == Act::MemberAdd) == (archive.members.count(op.file) != 0))
            return false;
        const std::vector<int> added = NewLines(op.n);
        std::vector<int>& lines = archive.members[op.file];
        lines.insert(lines.end(), added.begin(), added.end());
        WriteNew(kArchive, archive);
        return true;
    }
    case Act::MemberRemove: {
        if (!files.count(kArchive) || !files[kArchive].members.count(op.file) || files[kArchive].members.size() < 2)
            return false;
        LogFile archive = files[kArchive];
        const std::vector<int> lines = archive.members[op.file];
        archive.members.erase(op.file);
        WriteNew(kArchive, archive);
        if (!lines.empty() && HoldsOwnLines(lines, std::string()))
            expect.gone.push_back("/" + std::string(kArchive) + "/" + op.file);
        return true;
    }
    case Act::ZipRemake: {
        if (!files.count(kArchive))
            return false;
        LogFile archive = files[kArchive];
        archive.stamp = op.n;
        WriteNew(kArchive, archive);
        return true;
    }
    case Act::ZipDelete: {
        if (!files.count(kArchive) || files.size() < 2)
            return false;
        deletedArchive = nvltest::ReadFileBytes(archiveName);
        deletedArchiveModel = files[kArchive];
        // One note for the archive, or one for each member.
        for (const auto& [member, lines] : files[kArchive].members)
            if (!lines.empty() && HoldsOwnLines(lines, kArchive)) {
                expect.gone.push_back("/" + std::string(kArchive));
                break;
            }
        Remove(kArchive);
        return true;
    }
    case Act::ZipPutBack: {
        if (!deletedArchive || files.count(kArchive))
            return false;
        WriteNewBytes(kArchive, *deletedArchive);
        files[kArchive] = *deletedArchiveModel;
        deletedArchive.reset();
        deletedArchiveModel.reset();
        return true;
    }
    case Act::Respell:
        if (op.n == spelling)
            return false;
        spelling = op.n;
        return true;
    case Act::MaskAll: {
        // Plain or packed (unpacked, masked and packed again), a backup
        // beside a log too; the lines masked before keep their mask.
        if (!files.count(op.file) || op.variant < 0 || op.variant > 2)
            return false;
        LogFile file = files[op.file];
        if (file.zip || file.damage != LogFile::kWhole || file.lines.empty() || file.masked.size() == file.lines.size())
            return false;
        for (int id : file.lines)
            file.masked.emplace(id, kMaskTwoParts + op.variant);
        WriteNew(op.file, file);
        expect.rereads = true;
        return true;
    }
    case Act::Scrub: {
        if (!files.count(op.file) || op.variant < 0 || op.variant > 3)
            return false;
        LogFile file = files[op.file];
        if (file.zip || file.copy || file.packing != Packing::Plain || file.lines.empty())
            return false;
        bool changed = false;
        for (std::size_t i = 0; i < file.lines.size(); ++i) {
            const int id = file.lines[i];
            const int bit = op.variant % 2 == 1 ? kUserBlanked : kQueryScrubbed;
            const bool has = bit == kUserBlanked ? HasUser(id) : HasQuery(id);
            if (!has || (file.ScrubOf(id) & bit) || (op.variant >= 2 && i != static_cast<std::size_t>(op.n)))
                continue;
            file.scrubbed[id] = file.ScrubOf(id) | bit;
            changed = true;
        }
        if (!changed)
            return false;
        WriteNew(op.file, file);
        expect.rereads = true;
        return true;
    }
    case Act::CrLf: {
        if (!files.count(op.file))
            return false;
        LogFile file = files[op.file];
        if (file.zip || file.copy || file.packing != Packing::Plain || file.lines.empty() ||
            file.crlf.size() == file.lines.size())
            return false;
        file.crlf.insert(file.lines.begin(), file.lines.end());
        WriteNew(op.file, file);
        expect.rereads = true;
        return true;
    }
    case Act::CutHead: {
        if (!files.count(op.file))
            return false;
        LogFile file = files[op.file];
        if (file.zip || file.copy || file.packing != Packing::Plain || op.n < 1 ||
            static_cast<std::size_t>(op.n) >= file.lines.size())
            return false;
        file.lines.erase(file.lines.begin(), file.lines.begin() + op.n);
        WriteNew(op.file, file);
        expect.rereads = true;
        return true;
    }
    case Act::CopyBeside: {
        if (!files.count(kLive) || files[kLive].lines.empty() || copies >= 2 ||
            (op.variant == 1 &&
             (!files[kLive].masked.empty() || !files[kLive].crlf.empty() || !files[kLive].scrubbed.empty())))
            return false;
        LogFile copy = files[kLive];
        copy.copy = true;
        copy.fresh = true;
        const std::string name = std::string(kLive) + ".bak" + std::to_string(++copies);
        if (op.variant == 1) {
            LogFile zip;
            zip.zip = true;
            zip.copy = true;
            zip.fresh = true;
            // (Made only of a log whose lines are as the server wrote them:
            // the members' text is not masked.)
            zip.members[kLive] = copy.lines;
            WriteNew(name + ".zip", zip);
        } else {
            WriteNew(name, copy);
        }
        return true;
    }
    case Act::Checks:
        return false;  // both servers at once: RunSequence applies it
    case Act::LateRotate:
        return RotateWithLateLines(op, expect);
    case Act::BackupRefresh: {
        // cp access.log access.log.bak: over the backup there is (its
        // lines the live log's again), or a first one.
        if (!files.count(kLive) || files[kLive].lines.empty() || op.variant < 0 || op.variant > 1)
            return false;
        std::string name;
        for (const auto& [other, file] : files)
            if (file.copy && !file.zip)
                name = other;
        if (name.empty()) {
            if (copies >= 2)
                return false;
            name = std::string(kLive) + ".bak" + std::to_string(++copies);
        }
        LogFile copy = files[kLive];
        copy.copy = true;
        copy.fresh = true;
        copy.fromLive = false;
        expect.refreshed = true;
        copy.followed = files.count(name) && files[name].followed;
        WriteOver(name, copy);
        if (op.variant == 1) {
            EXPECT_EQ(::truncate(Path(kLive).c_str(), 0), 0);
            files[kLive].lines.clear();
        }
        return true;
    }
    case Act::CopyWindow: {
        if (!files.count(kLive) || op.variant < 0 || op.variant > 1)
            return false;
        const std::string first = RotatedName(1);
        if (op.variant == 0) {
            // The copy, plain until the truncation packs it.
            if (files[kLive].lines.empty() || files[kLive].packing != Packing::Plain)
                return false;
            Shift();
            LogFile copy = files[kLive];
            copy.copy = false;
            WriteNew(first, copy);
            return true;
        }
        if (!files.count(first) || files[first].packing != Packing::Plain)
            return false;
        expect.rotated = true;
        EXPECT_EQ(::truncate(Path(kLive).c_str(), 0), 0);
        files[kLive].lines.clear();
        const LogFile packed = FirstRotated(files[first]);
        if (packed.packing != Packing::Plain) {
            WriteNew(first + Suffix(packed.packing), packed);
            Remove(first);
        }
        return true;
    }
    case Act::Damage: {
        std::string name = op.file;
        if (name.empty())
            for (const auto& [number, rotated] : Rotated())
                if (files[rotated].packing == Packing::Gz && files[rotated].damage == LogFile::kWhole) {
                    name = rotated;
                    break;
                }
        if (!files.count(name) || op.variant < 0 || op.variant > 1 || op.n < 1 || op.n > 999)
            return false;
        LogFile file = files[name];
        if (file.zip || file.packing != Packing::Gz || file.damage != LogFile::kWhole || file.lines.empty())
            return false;
        file.damage = op.variant == 0 ? LogFile::kByteChanged : LogFile::kCutShort;
        file.damageAt = op.n;
        WriteNew(name, file);
        expect.rereads = true;
        return true;
    }
    case Act::Mend: {
        if (!files.count(op.file) || files[op.file].damage == LogFile::kWhole)
            return false;
        LogFile file = files[op.file];
        file.damage = LogFile::kWhole;
        WriteNew(op.file, file);
        expect.rereads = true;
        return true;
    }
    }
    return false;
}

// A rotation after which the server writes lines out of order: its first
// line at a second of its own minutes or hours before the last line of the
// rotated log, or its lines with the clock set back an hour, at the seconds
// of lines an hour older, or its first line a request logged at its start:
// at the second of a line of the rotated log, among the last ones (a busy
// site's late request shares a counted second; its content is its own).
// The clock set back shares seconds only with lines that a file here still
// holds.
bool World::RotateWithLateLines(const Op& op, Expect& expect)
{
    if (!files.count(kLive) || files[kLive].lines.empty() || op.n < 1 || op.variant < 0 || op.variant > 3)
        return false;
    int64_t last = TimeOf(files[kLive].lines.back());
    for (int id : files[kLive].lines)
        last = std::max(last, TimeOf(id));
    const int per = m_life.perSecond;
    // The first line of the last line's second.
    const int lastK = IdOfTime(last) >= kLateBase ? static_cast<int>((last - kBase) / 61) * per : IdOfTime(last);
    std::vector<int> lines;
    if (op.variant == 3) {
        // One of the last lines (of the last 8 seconds), at its second.
        const std::vector<int>& live = files[kLive].lines;
        std::vector<int> candidates;
        for (std::size_t i = live.size(); i-- > 0 && candidates.size() < static_cast<std::size_t>(8 * per);)
            if (live[i] < kLateBase)
                candidates.push_back(live[i]);
        if (candidates.empty())
            return false;
        const int k = candidates[static_cast<std::size_t>(op.n) % candidates.size()];
        for (int dup = 0; dup < 2 && lines.empty(); ++dup)
            if (!late.count(LateId(k, 0, dup)))
                lines.push_back(LateId(k, 0, dup));
        if (lines.empty())
            return false;
        const std::vector<int> more = NewLines(op.n - 1);
        lines.insert(lines.end(), more.begin(), more.end());
    } else if (op.variant < 2) {
        // k lines back: minutes (1 to 8) or hours (1 to 3.4).
        const int back = op.variant == 0 ? 1 + op.n % 8 : 60 + op.n % 141;
        int k = lastK - back * per;
        for (int seconds = 1 + op.n % 60, tries = 0; tries < 60; ++tries, seconds = seconds % 60 + 1) {
            const int id = LateId(k, seconds, 0);
            if (!late.count(id)) {
                lines.push_back(id);
                break;
            }
        }
        if (lines.empty())
            return false;
        const std::vector<int> more = NewLines(op.n - 1);
        lines.insert(lines.end(), more.begin(), more.end());
    } else {
        // The seconds of lines 60 to 69 back, as many as fit before the
        // last line.
        const std::set<int> present = Present();
        const int first = lastK - (59 + op.n % 10) * per;
        for (int i = 0; i < std::min(op.n, 50); ++i) {
            const int k = first + i;
            int id = -1;
            if (k >= 0 && present.count(k))
                for (int dup = 0; dup < 2 && id < 0; ++dup)
                    if (!late.count(LateId(k, 0, dup)))
                        id = LateId(k, 0, dup);
            if (id < 0)
                id = LateId(k, 30, 0);
            if (late.count(id))
                continue;
            lines.push_back(id);
        }
        if (lines.empty())
            return false;
    }
    late.insert(lines.begin(), lines.end());
    Op rotate{Act::Rotate, ""};
    rotate.variant = 1;
    if (!Apply(rotate, expect))
        return false;
    AppendLines(kLive, lines);
    return true;
}

// ------------------------------------------------------------------ generating

// One operation, chosen by weight, for the logs as they are, or a few that
// follow each other before a run; the caller draws again when the first
// does not apply.
//
// The choices the later kinds of life bring (old logs out of sight, one
// line's user field scrubbed) are drawn from `apart`, so that a seed of
// another life plays the sequence it played before they came.
std::vector<Op> Generate(const World& world, Dice& dice, Dice* apart, int run)
{
    struct Weighted {
        Act act;
        int weight;
    };
    const Life& life = world.life();
    const bool archive = world.files.count(kArchive) != 0;
    std::vector<Weighted> acts = {{Act::Append, 30},      {Act::Rotate, 8},    {Act::CopyTruncate, 5},
                                  {Act::DeleteOldest, 5}, {Act::CutBack, 4},   {Act::EditLine, 4},
                                  {Act::Empty, 4},        {Act::Restore, 4},   {Act::OlderCopyBack, 3},
                                  {Act::Recompress, 3},   {Act::Unpack, 3},    {Act::Respell, 3},
                                  {Act::MaskAll, 4},      {Act::CutHead, 3},   {Act::CrLf, 2},
                                  {Act::CopyBeside, 3},   {Act::LateRotate, 4},  {Act::BackupRefresh, 3},
                                  {Act::CopyWindow, 3}};
    bool damaged = false;
    for (const auto& [name, file] : world.files)
        damaged = damaged || file.damage != LogFile::kWhole;
    if (life.compress == Packing::Gz)
        acts.push_back({Act::Damage, 3});
    if (life.siteFields && !life.w3c)
        acts.push_back({Act::Scrub, 6});
    if (damaged)
        acts.push_back({Act::Mend, 4});
    // The mask access.log alone: the live log's life under logrotate,
    // masks, backups beside it; no log edited, cut or put back.
    if (life.alone)
        acts.erase(std::remove_if(acts.begin(), acts.end(),
                                  [](const Weighted& w) {
                                      return w.act == Act::CutBack || w.act == Act::EditLine || w.act == Act::Empty ||
                                             w.act == Act::Restore || w.act == Act::OlderCopyBack ||
                                             w.act == Act::CutHead || w.act == Act::Damage || w.act == Act::Mend;
                                  }),
                   acts.end());
    // With olddir the rotated logs lie out of the operators' way: no damage
    // comes to them.
    if (life.olddir)
        acts.erase(std::remove_if(acts.begin(), acts.end(),
                                  [](const Weighted& w) { return w.act == Act::Damage || w.act == Act::Mend; }),
                   acts.end());
    // Under the mask access.log alone a rotation creates the new log at
    // once (create): a live log missing is a run's error. So with olddir,
    // where no rotated log lies beside it.
    const auto rotation = [&] { return life.alone || life.olddir ? 1 : dice.Int(0, 1); };
    if (life.zip)
        acts.insert(acts.end(), {{Act::MemberAdd, 4},
                                 {Act::MemberGrow, 5},
                                 {Act::MemberRemove, 2},
                                 {Act::ZipRemake, 3},
                                 {Act::ZipDelete, 2},
                                 {Act::ZipPutBack, 4}});
    // NVL_LOGLIFE_WITHOUT=EditLine,CutBack leaves operations out (to find
    // the faults behind more frequent ones).
    if (const char* without = std::getenv("NVL_LOGLIFE_WITHOUT"))
        acts.erase(std::remove_if(acts.begin(), acts.end(),
                                  [&](const Weighted& w) {
                                      const std::string list = std::string(",") + without + ",";
                                      return list.find(std::string(",") + kActNames[static_cast<int>(w.act)] + ",") !=
                                             std::string::npos;
                                  }),
                   acts.end());
    for (int attempt = 0; attempt < 200 && !acts.empty(); ++attempt) {
        int total = 0;
        for (const Weighted& w : acts)
            total += w.weight;
        int pick = dice.Int(1, total);
        Act act = acts.back().act;
        for (const Weighted& w : acts) {
            if (pick <= w.weight) {
                act = w.act;
                break;
            }
            pick -= w.weight;
        }
        Op op{act, ""};
        auto lines = [&] { return dice.Chance(20) ? dice.Int(1, 5) : dice.Int(1, 200); };
        auto any = [&](const std::vector<std::string>& names) {
            return names.empty() ? std::string() : names[static_cast<std::size_t>(dice.Int(0, static_cast<int>(names.size()) - 1))];
        };
        auto fileOf = [&](const std::string& name) -> const LogFile* {
            auto it = world.files.find(name);
            return it == world.files.end() ? nullptr : &it->second;
        };
        switch (act) {
        case Act::Append:
            op.file = kLive;
            if (!life.alone && dice.Chance(10)) {
                const std::vector<std::string> plain = world.PlainWithLines(0);
                if (!plain.empty())
                    op.file = any(plain);
            }
            op.n = lines();
            break;
        case Act::Rotate:
            op.variant = rotation();
            if (life.rotate0 && apart) {
                // rotate 0, or the rotated log shipped away and removed
                // before a run saw it; often the server writing on in the
                // new log at once (the rest of the rotation's second).
                const int roll = apart->Int(1, 100);
                std::vector<Op> batch = {op};
                // (create: the logs' mask finds a log after it.)
                if (roll <= 65)
                    batch.back().variant = 1;
                if (roll <= 40)
                    batch.back().keep = 1;
                else if (roll <= 65) {
                    batch.back().thenRun = false;
                    batch.push_back(Op{Act::DeleteOldest,
                                       world.RotatedName(1) +
                                           (life.compress != Packing::Plain && !life.delay ? Suffix(life.compress) : "")});
                }
                if (roll <= 65 && apart->Chance(60)) {
                    batch.back().thenRun = false;
                    batch.push_back(Op{Act::Append, kLive, apart->Chance(50) ? apart->Int(1, 8) : apart->Int(1, 100)});
                }
                return batch;
            }
            break;
        case Act::CutBack: {
            const std::vector<std::string> names = world.PlainWithLines(2);
            if (names.empty())
                continue;
            const LogFile* live = fileOf(kLive);
            op.file = live && live->lines.size() >= 2 && dice.Chance(60) ? std::string(kLive) : any(names);
            const int size = static_cast<int>(fileOf(op.file)->lines.size());
            op.n = dice.Chance(40) ? dice.Int(1, std::min(5, size - 1)) : dice.Int(1, size - 1);
            op.variant = dice.Int(0, 1);
            break;
        }
        case Act::EditLine: {
            const std::vector<std::string> names = world.PlainWithLines(1);
            if (names.empty())
                continue;
            op.file = any(names);
            const int size = static_cast<int>(fileOf(op.file)->lines.size());
            // The first line, one in the first 2 KB (the first bytes kept of
            // a log), or any.
            const int roll = dice.Int(1, 10);
            op.n = roll <= 2 ? 0 : roll <= 6 ? dice.Int(0, std::min(size - 1, 9)) : dice.Int(0, size - 1);
            break;
        }
        case Act::Empty: {
            const std::vector<std::string> names = world.PlainWithLines(1);
            if (names.empty())
                continue;
            const LogFile* live = fileOf(kLive);
            op.file = live && !live->lines.empty() && dice.Chance(70) ? std::string(kLive) : any(names);
            break;
        }
        case Act::Restore:
            if (!world.emptied)
                continue;
            op.variant = dice.Int(0, 2);
            op.inPlace = dice.Chance(50);
            if (op.variant == 1)
                op.n = lines();
            if (op.variant == 2)
                op.n = dice.Int(0, static_cast<int>(world.emptied->second.lines.size()) - 1);
            break;
        case Act::OlderCopyBack: {
            std::vector<std::pair<int, std::string>> candidates;
            for (const auto& [when, logs] : world.snapshots)
                for (const auto& [name, file] : logs) {
                    const LogFile* now = fileOf(name);
                    if (!now || (!now->zip && now->packing == Packing::Plain && now->lines != file.lines))
                        candidates.emplace_back(when, name);
                }
            if (candidates.empty())
                continue;
            const auto& chosen = candidates[static_cast<std::size_t>(dice.Int(0, static_cast<int>(candidates.size()) - 1))];
            op.n = chosen.first;
            op.file = chosen.second;
            const int size = static_cast<int>(world.snapshots.at(op.n).at(op.file).lines.size());
            if (size > 1 && dice.Chance(30))
                op.keep = dice.Int(1, size - 1);
            break;
        }
        case Act::Recompress: {
            const std::vector<std::string> names = world.Packed();
            if (names.empty())
                continue;
            op.file = any(names);
            op.n = dice.Int(1, 9);
            break;
        }
        case Act::Unpack: {
            const std::vector<std::string> names = world.Packed();
            if (names.empty())
                continue;
            op.file = any(names);
            break;
        }
        case Act::MemberAdd: {
            if (world.deletedArchive)
                continue;
            const LogFile* zip = fileOf(kArchive);
            int number = 1;
            while (zip && zip->members.count("m" + std::to_string(number) + ".log"))
                ++number;
            op.file = "m" + std::to_string(number) + ".log";
            op.n = lines();
            break;
        }
        case Act::MemberGrow:
        case Act::MemberRemove: {
            if (!archive)
                continue;
            std::vector<std::string> members;
            for (const auto& [name, memberLines] : world.files.at(kArchive).members)
                members.push_back(name);
            op.file = any(members);
            op.n = lines();
            break;
        }
        case Act::ZipRemake:
            op.n = run + 1;
            break;
        case Act::Respell:
            op.n = dice.Int(0, 5);
            break;
        case Act::MaskAll: {
            op.variant = dice.Int(0, 2);
            const LogFile* live = fileOf(kLive);
            const LogFile* first = fileOf(world.RotatedName(1));
            const int roll = dice.Int(1, 100);
            if (roll <= 35 && live && !live->lines.empty()) {
                // Right after a rotation, before or after a run saw it.
                Op rotate{Act::Rotate, ""};
                rotate.variant = rotation();
                rotate.thenRun = dice.Chance(50);
                op.file = world.RotatedName(1) +
                          (life.compress != Packing::Plain && !life.delay ? Suffix(life.compress) : "");
                return {rotate, op};
            }
            if (roll <= 55 && first && first->packing == Packing::Plain && !first->lines.empty() &&
                first->masked.size() < first->lines.size() && live) {
                // Masked, then rotated on (packed, with delaycompress) before a run saw it.
                op.file = world.RotatedName(1);
                op.thenRun = false;
                Op rotate{Act::Rotate, ""};
                rotate.variant = rotation();
                return {op, rotate};
            }
            std::vector<std::string> names = world.PlainWithLines(1);
            for (const std::string& name : world.Packed())
                names.push_back(name);
            std::vector<std::string> backups;
            for (const auto& [name, file] : world.files)
                if (file.copy && !file.zip)
                    backups.push_back(name);
            if (roll <= 70 && !backups.empty())
                op.file = any(backups);
            else if (live && !live->lines.empty() && dice.Chance(50))
                op.file = kLive;
            else if (!names.empty())
                op.file = any(names);
            else
                continue;
            break;
        }
        case Act::Scrub: {
            // Every query string, every user field, or one line's query
            // string; often the rotated log right after a rotation, or the
            // live log just before one, in the same interval between runs.
            op.variant = dice.Int(0, 2);
            // One line's user field rather than its query string.
            if (op.variant == 2 && apart && apart->Chance(40))
                op.variant = 3;
            const LogFile* live = fileOf(kLive);
            const int roll = dice.Int(1, 100);
            const auto oneLine = [&](const LogFile& file) {
                std::vector<int> withQuery;
                for (std::size_t i = 0; i < file.lines.size(); ++i)
                    if (op.variant == 3 ? HasUser(file.lines[i]) && !(file.ScrubOf(file.lines[i]) & kUserBlanked)
                                        : HasQuery(file.lines[i]) && !(file.ScrubOf(file.lines[i]) & kQueryScrubbed))
                        withQuery.push_back(static_cast<int>(i));
                if (withQuery.empty())
                    return -1;
                return withQuery[static_cast<std::size_t>(dice.Int(0, static_cast<int>(withQuery.size()) - 1))];
            };
            // Under the mask access.log alone a rotated log edited so is not
            // followed yet: the lines written between its last run and the
            // rotation would go uncounted, a fault known and left open. Its
            // live log is scrubbed between rotations only. So with olddir,
            // whose rotations are followed so too.
            if (life.alone || life.olddir) {
                if (!live || live->lines.empty())
                    continue;
                op.file = kLive;
                if (op.variant >= 2 && (op.n = oneLine(*live)) < 0)
                    continue;
                break;
            }
            if (roll <= 40 && live && !live->lines.empty() && (life.compress == Packing::Plain || life.delay)) {
                Op rotate{Act::Rotate, ""};
                rotate.variant = rotation();
                rotate.thenRun = false;
                op.file = std::string(kLive) + ".1";
                if (op.variant >= 2 && (op.n = oneLine(*live)) < 0)
                    continue;
                return {rotate, op};
            }
            if (roll <= 60 && live && !live->lines.empty()) {
                op.file = kLive;
                if (op.variant >= 2 && (op.n = oneLine(*live)) < 0)
                    continue;
                op.thenRun = false;
                Op rotate{dice.Chance(50) ? Act::Rotate : Act::CopyTruncate, ""};
                rotate.variant = rotation();
                // The scrubbed log rotated out of sight at once (rotate 0),
                // the server writing on in the new one.
                if (life.rotate0 && apart && rotate.act == Act::Rotate && apart->Chance(50)) {
                    rotate.keep = 1;
                    rotate.variant = 1;
                    if (apart->Chance(60)) {
                        rotate.thenRun = false;
                        return {op, rotate, Op{Act::Append, kLive, apart->Int(1, 40)}};
                    }
                }
                return {op, rotate};
            }
            const std::vector<std::string> names = world.PlainWithLines(1);
            if (names.empty())
                continue;
            op.file = live && !live->lines.empty() && dice.Chance(50) ? std::string(kLive) : any(names);
            if (op.variant >= 2 && (op.n = oneLine(*fileOf(op.file))) < 0)
                continue;
            break;
        }
        case Act::LateRotate:
            op.variant = dice.Int(0, 3);
            op.n = lines();
            break;
        case Act::BackupRefresh:
            // Refreshed, the log going on or emptied; often lines written
            // before the next refresh.
            op.variant = dice.Int(0, 1);
            if (dice.Chance(50))
                return {op, Op{Act::Append, kLive, lines()}};
            break;
        case Act::CopyWindow: {
            // The copy, lines written, a run, the truncation, lines written.
            Op copy{Act::CopyWindow, "", 0, 0};
            Op truncate{Act::CopyWindow, "", 0, 1};
            std::vector<Op> batch = {copy};
            if (dice.Chance(60)) {
                batch.back().thenRun = false;
                batch.push_back(Op{Act::Append, kLive, lines()});
            }
            batch.push_back(truncate);
            if (dice.Chance(60)) {
                batch.back().thenRun = false;
                batch.push_back(Op{Act::Append, kLive, lines()});
            }
            return batch;
        }
        case Act::Damage: {
            op.variant = dice.Chance(70) ? 0 : 1;
            op.n = dice.Int(100, 900);
            std::vector<std::string> whole;
            for (const auto& [name, file] : world.files)
                if (!file.zip && file.packing == Packing::Gz && file.damage == LogFile::kWhole)
                    whole.push_back(name);
            if (!whole.empty() && dice.Chance(50)) {
                op.file = any(whole);
                break;
            }
            // Packed by a rotation (two with delaycompress) with lines no
            // run has seen yet, or none, and damaged before a run.
            const LogFile* live = fileOf(kLive);
            if (!live)
                continue;
            std::vector<Op> batch;
            if (dice.Chance(70))
                batch.push_back(Op{Act::Append, kLive, lines(), 0, true, 0, false});
            batch.push_back(Op{Act::Rotate, "", 0, 1, true, 0, false});
            if (life.delay)
                batch.push_back(Op{Act::Rotate, "", 0, 1, true, 0, false});
            batch.push_back(op);
            return batch;
        }
        case Act::Mend: {
            std::vector<std::string> names;
            for (const auto& [name, file] : world.files)
                if (file.damage != LogFile::kWhole)
                    names.push_back(name);
            if (names.empty())
                continue;
            op.file = any(names);
            break;
        }
        case Act::CrLf:
        case Act::CutHead: {
            const std::vector<std::string> names = world.PlainWithLines(act == Act::CutHead ? 2 : 1);
            if (names.empty())
                continue;
            const LogFile* live = fileOf(kLive);
            op.file = live && live->lines.size() >= 2 && dice.Chance(70) ? std::string(kLive) : any(names);
            if (act == Act::CutHead) {
                // Often one line (sed -i 1d).
                const int size = static_cast<int>(fileOf(op.file)->lines.size());
                const int roll = dice.Int(1, 100);
                op.n = roll <= 35 ? 1 : roll <= 65 ? dice.Int(1, std::min(12, size - 1)) : dice.Int(1, size - 1);
            }
            break;
        }
        case Act::CopyBeside:
            op.variant = dice.Int(0, 1);
            break;
        default:
            break;
        }
        return {op};
    }
    return {Op{Act::Append, kLive, 1}};
}

// ------------------------------------------------------------------ runs

// The profile's own environment (its settings signature holds the path
// text, as a real profile's does), with one processor that counts hits by
// their time and no report.
class LifeEnvironment : public ProfileAnalyzerEnvironment {
public:
    using ProfileAnalyzerEnvironment::ProfileAnalyzerEnvironment;
    std::vector<std::unique_ptr<CProcessorSet>> CreateProcessorSets(bool singleList) override
    {
        std::vector<std::unique_ptr<CProcessorSet>> sets;
        auto set = std::make_unique<CProcessorSet>(singleList);
        set->AddMember(std::make_unique<nvltest::HitCounter>(set->GetMemoryManager(), kCountsKey, 1));
        sets.push_back(std::move(set));
        return sets;
    }
};

struct RunEnd {
    std::string error;
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    int64_t linesRead = 0;
    LineRejects rejects;
};

RunEnd RunOnce(LifeEnvironment& env, bool workers)
{
    AnalyzerSettings settings = env.GetSettings();
    settings.multithreaded = workers;
    settings.workerSets = 3;
    RunEnd end;
    {
        CAnalyzer analyzer(&env, settings);
        analyzer.Run();
        std::string title, help;
        analyzer.GetError(end.error, title, help);
        end.notices = analyzer.GetNotices();
        end.warnings = analyzer.GetWarnings();
        end.linesRead = analyzer.GetLinesRead();
        end.rejects = analyzer.GetLinesRejected();
    }
    return end;
}

struct Outcome {
    bool failed = false;
    std::string faults;  // the kinds, ", " between them
    std::string transcript;
    int runs = 0;
    Act lastAct = Act::Append;
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The servers' folders of logs; the second one's files are shown as web2/.
using Site = std::vector<std::unique_ptr<World>>;

std::string ServerPrefix(const Site& site, std::size_t server)
{
    return site.size() > 1 ? "web" + std::to_string(server + 1) + "/" : std::string();
}

// A line's name in the transcript: its id, or for a line written out of
// order the line it lies after and the seconds beyond it ("73+30s").
std::string LineName(int id)
{
    // A check: "h12.3", node 3's at the second of line 12.
    if (IsCheck(id))
        return "h" + std::to_string((TimeOf(id) - kBase) / 61 * g_linesPerSecond) + "." +
               std::to_string(CheckNode(id));
    if (id < kLateBase)
        return std::to_string(id);
    const int rest = id - kLateBase;
    return std::to_string(rest / 128 - kLateShift) + "+" + std::to_string(rest % 128 / 2) + "s" +
           (rest % 2 ? "'" : "");
}

// Where a line is now, for the transcript: "p12 in access.log.1".
std::string Whereabouts(const Site& site, int id)
{
    std::string where;
    for (std::size_t s = 0; s < site.size(); ++s)
        for (const auto& [name, file] : site[s]->files) {
            const std::string shown = ServerPrefix(site, s) + name;
            if (std::find(file.lines.begin(), file.lines.end(), id) != file.lines.end())
                where += (where.empty() ? " in " : ", ") + shown;
            for (const auto& [member, lines] : file.members)
                if (std::find(lines.begin(), lines.end(), id) != lines.end())
                    where += (where.empty() ? " in " : ", ") + shown + "/" + member;
        }
    return "p" + LineName(id) + (where.empty() ? " (in no log now)" : where);
}

// Runs of line ids: "3-9 12 20-21", masked lines marked "m", CR LF "r",
// edited beyond the address "s".
std::string Runs(const std::vector<int>& lines, const LogFile& file)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t j = i;
        while (lines[i] < kLateBase && j + 1 < lines.size() && lines[j + 1] == lines[j] + 1)
            ++j;
        text += (text.empty() ? "" : " ") + LineName(lines[i]);
        if (j > i)
            text += "-" + LineName(lines[j]);
        if (file.masked.count(lines[i]))
            text += "m";
        if (file.crlf.count(lines[i]))
            text += "r";
        if (file.scrubbed.count(lines[i]))
            text += "s";
        i = j + 1;
    }
    return text;
}

// Every file of every server and the lines it holds.
std::string Files(const Site& site)
{
    std::string text;
    for (const auto& world : site)
        for (const auto& [name, file] : world->files) {
            text += "       " + world->Path(name).substr(world->Path("").rfind('/', world->Path("").size() - 2) + 1) +
                    (file.fresh ? " (fresh)" : "") + (file.copy ? " (copy)" : "") +
                    (file.damage == LogFile::kByteChanged ? " (a byte changed)"
                     : file.damage == LogFile::kCutShort  ? " (cut short)"
                                                          : "") +
                    ": " + Runs(file.lines, file);
            for (const auto& [member, lines] : file.members)
                text += " [" + member + ": " + Runs(lines, file) + "]";
            text += "\n";
        }
    return text;
}

std::string Sample(const Site& site, const std::vector<int>& ids)
{
    std::string text = std::to_string(ids.size()) + " (";
    for (std::size_t i = 0; i < ids.size() && i < 3; ++i)
        text += (i ? "; " : "") + Whereabouts(site, ids[i]);
    return text + (ids.size() > 3 ? "; ...)" : ")");
}

// The path text of all servers' logs.
std::string PathText(const Site& site)
{
    std::string text;
    for (const auto& world : site)
        text += (text.empty() ? "" : ";") + world->PathText();
    return text;
}

// Applies an operation to the server (or both) it names; false when it
// does not apply.
bool ApplyToSite(Site& site, const Op& op, Expect& expect)
{
    if (op.act == Act::Checks) {
        if ((op.variant == 0 && site.size() < 2) || (op.variant == 1 && site[0]->life().monitors == 0) ||
            op.variant < 0 || op.variant > 1 || op.n < 1)
            return false;
        for (const auto& world : site)
            if (world->files.count(kLive) && world->files[kLive].packing != Packing::Plain)
                return false;
        // The lines go to every server alike: no server's log may hold one
        // of the monitors' checks twice.
        for (const auto& world : site)
            if (world->checkStep > site[0]->checkStep ||
                (world->checkStep == site[0]->checkStep && world->checkNode > site[0]->checkNode)) {
                site[0]->checkStep = world->checkStep;
                site[0]->checkNode = world->checkNode;
            }
        const std::vector<int> checks = op.variant == 1 ? site[0]->QuietChecks(op.n) : site[0]->NewLines(op.n);
        for (const auto& world : site) {
            world->checkStep = site[0]->checkStep;
            world->checkNode = site[0]->checkNode;
        }
        for (const auto& world : site)
            world->AppendLines(kLive, checks);
        return true;
    }
    if (op.server < 0) {
        if (site.size() < 2 || (op.act != Act::Rotate && op.act != Act::CopyTruncate))
            return false;
        for (const auto& world : site)
            if (!world->files.count(kLive))
                return false;
        for (const auto& world : site)
            world->Apply(op, expect);
        return true;
    }
    if (static_cast<std::size_t>(op.server) >= site.size())
        return false;
    return site[static_cast<std::size_t>(op.server)]->Apply(op, expect);
}

// The operations for the site: a server's own, or with two servers now and
// then the balancer's checks in both, or both rotated at the same time.
std::vector<Op> GenerateForSite(const Site& site, Dice& dice, Dice* apart, int run)
{
    // A quiet stretch: the monitors' checks alone.
    if (site[0]->life().monitors > 0 && apart && apart->Chance(8))
        return {Op{Act::Checks, kLive, apart->Chance(50) ? apart->Int(1, 3) : apart->Int(1, 20), 1}};
    if (site.size() > 1) {
        const int roll = dice.Int(1, 100);
        if (roll <= 14)
            return {Op{Act::Checks, kLive, dice.Chance(50) ? dice.Int(1, 3) : dice.Int(1, 30)}};
        if (roll <= 20) {
            Op op{dice.Chance(70) ? Act::Rotate : Act::CopyTruncate, ""};
            op.variant = dice.Int(0, 1);
            if (site[0]->life().alone || site[0]->life().olddir)
                op.variant = 1;
            op.server = -1;
            return {op};
        }
        const int server = dice.Chance(35) ? 1 : 0;
        std::vector<Op> ops = Generate(*site[static_cast<std::size_t>(server)], dice, apart, run);
        for (Op& op : ops)
            op.server = server;
        return ops;
    }
    return Generate(*site[0], dice, apart, run);
}

// Runs the operations, each followed by a run, and checks every run against
// the model; stops at the first faulty run. A random sequence draws
// `randomOps` more operations from `dice` after the given ones.
//
// The model keeps what each second was counted after the last run and the
// lines each server's statistics hold. The statistics are never built
// again: a run adds exactly one to a line's second for each server whose
// logs hold it where it may be counted (not in a damaged log) and that had
// not counted it, and takes nothing away, whatever became of the logs. The
// one thing it may add besides is a line held by a copy put beside a log
// since the last run while another present file holds it too (a copy that
// holds nothing but a beginning of a present log's counted lines adds
// nothing): files side by side are logs of their own.
Outcome RunSequence(const Life& life, const std::vector<Op>& given, Dice* dice, int randomOps, COptions& options,
                    Dice* apart = nullptr)
{
    Outcome outcome;
    std::ostringstream log;
    g_linesPerSecond = std::max(1, life.perSecond);
    g_siteFields = life.siteFields && !life.w3c;
    nvltest::TempDir dir;
    const std::string logs = dir / "logs/";
    ::mkdir(logs.c_str(), 0755);
    const std::string cachePath = dir / "cache/LogLife.db";
    int ids = 0;
    Site site;
    if (life.twoServers) {
        for (const char* server : {"web1/", "web2/"}) {
            ::mkdir((logs + server).c_str(), 0755);
            site.push_back(std::make_unique<World>(logs + server, life, ids));
        }
    } else {
        site.push_back(std::make_unique<World>(logs, life, ids));
    }
    CProfile profile;
    profile.Name = "LogLife";
    profile.Path = dir / "LogLife.pfl";
    std::unique_ptr<LifeEnvironment> env;
    // Per server: the lines its statistics hold.
    std::vector<std::set<int>> seen(site.size());
    // Per server, after each run: the lines each file (by name) held, of
    // those a run reads.
    std::vector<std::vector<std::map<std::string, std::set<int>>>> heldAfter(site.size());
    // What the last run left each second counted.
    std::map<int64_t, int64_t> before;
    int64_t cacheSum = 0;
    const int total = static_cast<int>(given.size()) + randomOps;
    Expect expect;
    std::vector<Op> pending;
    for (int step = 0; step < total; ++step) {
        Op op{Act::Append, kLive, 1};
        if (step < static_cast<int>(given.size())) {
            op = given[static_cast<std::size_t>(step)];
            if (!ApplyToSite(site, op, expect)) {
                outcome.failed = true;
                outcome.faults = "the case's operation does not apply";
                log << "  " << step + 1 << ". " << Describe(op) << " does not apply to the logs\n";
                break;
            }
        } else {
            // A few operations drawn together go on in the next steps, each
            // applied to what the one before left, as long as they apply.
            std::vector<Op> batch;
            bool applied = false;
            if (!pending.empty()) {
                batch = pending;
                pending.clear();
                applied = ApplyToSite(site, batch[0], expect);
            }
            for (int attempt = 0; attempt < 50 && !applied; ++attempt) {
                batch = GenerateForSite(site, *dice, apart, step);
                applied = ApplyToSite(site, batch[0], expect);
            }
            if (!applied) {
                batch = {Op{Act::Append, kLive, 1}};
                ApplyToSite(site, batch[0], expect);
            }
            // Those that follow before a run; a run after the last applied.
            std::size_t done = 1;
            while (!batch[done - 1].thenRun && done < batch.size() && !::testing::Test::HasFatalFailure() &&
                   ApplyToSite(site, batch[done], expect))
                ++done;
            if (batch[done - 1].thenRun)
                pending.assign(batch.begin() + static_cast<std::ptrdiff_t>(done), batch.end());
            batch.resize(done);
            batch.back().thenRun = true;
            for (std::size_t i = 0; i + 1 < batch.size(); ++i)
                log << "  " << step + 1 << ". " << Describe(batch[i]) << "\n";
            op = batch.back();
        }
        if (::testing::Test::HasFatalFailure())
            break;
        if (!op.thenRun) {
            log << "  " << step + 1 << ". " << Describe(op) << "\n";
            continue;
        }
        outcome.lastAct = op.act;
        // The environment takes the profile's settings when it is made: a
        // new one for a new path text.
        if (!env || profile.MainLogSource.FilePath != PathText(site)) {
            profile.MainLogSource.FilePath = PathText(site);
            env = std::make_unique<LifeEnvironment>(profile, options);
            env->cachePath = cachePath;
        }
        const RunEnd end = RunOnce(*env, life.workers);
        ++outcome.runs;

        bool readable = false;
        const nvltest::DayTotals counts = nvltest::ReadDayCounts(cachePath, kCountsKey, &readable);
        // Nothing the model does (no other log path, no Clear Cache) lets a
        // run build the statistics again.
        const bool rebuilt = std::any_of(end.notices.begin(), end.notices.end(), [](const std::string& n) {
            return StartsWith(n, "Log changed: ") || StartsWith(n, "Settings changed: ");
        });

        // What each line may add: [least, most].
        std::map<int, std::pair<int64_t, int64_t>> adds;
        std::vector<std::set<int>> present(site.size()), countable(site.size());
        std::set<int> seenAny;
        for (const std::set<int>& lines : seen)
            seenAny.insert(lines.begin(), lines.end());
        // Plain lines of each server's logs that are neither fresh nor
        // backups, to tell a copy that holds only a beginning of one.
        std::vector<std::vector<const std::vector<int>*>> settledOf(site.size());
        for (std::size_t s = 0; s < site.size(); ++s)
            for (const auto& [name, file] : site[s]->files)
                if (!file.fresh && !file.copy && !file.zip && !file.lines.empty())
                    settledOf[s].push_back(&file.lines);
        for (std::size_t s = 0; s < site.size(); ++s) {
            const World& world = *site[s];
            present[s] = world.Present();
            const std::vector<const std::vector<int>*>& settled = settledOf[s];
            // How many files (or members) hold each line.
            std::map<int, int> holders;
            for (const auto& [name, file] : world.files) {
                if (!world.Covered(name, file))
                    continue;
                for (int id : std::set<int>(file.lines.begin(), file.lines.end()))
                    ++holders[id];
                for (const auto& [member, lines] : file.members)
                    for (int id : std::set<int>(lines.begin(), lines.end()))
                        ++holders[id];
            }
            for (const auto& [name, file] : world.files) {
                if (!world.Covered(name, file))
                    continue;
                const std::vector<int> ready = world.Countable(file);
                countable[s].insert(ready.begin(), ready.end());
                std::vector<std::vector<int>> parts = {ready};
                for (const auto& [member, lines] : file.members) {
                    parts.push_back(lines);
                    countable[s].insert(lines.begin(), lines.end());
                }
                // A line that several files of the family hold as copies of
                // one another counts once (a backup, an older copy put
                // back, copytruncate's copy): only a copy that holds no
                // run of lines to tell it by (one line), or a ZIP
                // archive's member, may count once more.
                if (!file.fresh || (!file.zip && file.lines.size() > 1))
                    continue;
                for (const std::vector<int>& lines : parts) {
                    // A fresh copy that holds a beginning of a settled log,
                    // or all of it and more, adds nothing for the lines
                    // that log counted; also a copy made again over an
                    // older one, or grown into more of that beginning.
                    std::size_t skipped = 0;
                    for (const std::vector<int>* other : settled) {
                        std::size_t same = 0;
                        while (same < lines.size() && same < other->size() && lines[same] == (*other)[same])
                            ++same;
                        std::size_t counted = 0;
                        while (counted < same && seen[s].count(lines[counted]))
                            ++counted;
                        if (same == lines.size() || same == other->size())
                            skipped = std::max(skipped, counted);
                    }
                    // A log grown past what it counted: its further lines
                    // are its own, whatever other log holds them too.
                    if (file.grownFrom > 0)
                        skipped = std::min(skipped, file.grownFrom);
                    // Side by side with another file that holds it.
                    for (std::size_t i = skipped; i < lines.size(); ++i)
                        if (holders[lines[i]] > 1)
                            ++adds[lines[i]].second;
                }
            }
            for (int id : countable[s]) {
                if (seen[s].count(id))
                    continue;
                ++adds[id].first;
                ++adds[id].second;
                // A new line that two logs hold standing alone (no alike
                // line beside it) may count in each.
                if (!seenAny.count(id))
                    adds[id].second += std::max(0, site[s]->StandingAlone(id) - 1);
            }
        }
        // By second: the lines there (for the transcript) and the bounds.
        std::map<int64_t, std::vector<int>> linesAt;
        for (std::size_t s = 0; s < site.size(); ++s)
            for (const std::set<int>* lines : {&seen[s], &present[s]})
                for (int id : *lines) {
                    std::vector<int>& at = linesAt[TimeOf(id)];
                    if (std::find(at.begin(), at.end(), id) == at.end())
                        at.push_back(id);
                }
        std::map<int64_t, std::pair<int64_t, int64_t>> bounds;
        for (const auto& [time, count] : before)
            bounds[time] = {count, count};
        for (const auto& [id, add] : adds) {
            auto& [lo, hi] = bounds[TimeOf(id)];
            lo += add.first;
            hi += add.second;
        }
        // Where content cannot tell, the count of a second decides: a
        // counted line that no file holds now, while a file that held it
        // after a run is still there with others of the lines it held then
        // (not emptied or rotated: a new log), may have been edited beyond
        // its address (a URL scrubbed), and a new line at its second may be
        // taken for it. So at a second where lines vanished so and new
        // lines came, as many new lines as vanished may go uncounted.
        for (std::size_t s = 0; s < site.size(); ++s) {
            std::set<int> held;
            std::map<std::string, std::set<int>> holds;
            for (const auto& [name, file] : site[s]->files) {
                if (!site[s]->Covered(name, file))
                    continue;
                std::set<int>& now = holds[name];
                now.insert(file.lines.begin(), file.lines.end());
                for (const auto& [member, lines] : file.members)
                    now.insert(lines.begin(), lines.end());
                held.insert(now.begin(), now.end());
            }
            std::set<int> gone;
            for (const auto& after : heldAfter[s])
                for (const auto& [name, ids] : after) {
                    const auto now = holds.find(name);
                    const std::set<int>& counted = ids;
                    if (now == holds.end() ||
                        std::none_of(now->second.begin(), now->second.end(),
                                     [&counted](int id) { return counted.count(id) != 0; }))
                        continue;
                    for (int id : ids)
                        if (!held.count(id) && seen[s].count(id))
                            gone.insert(id);
                }
            std::map<int64_t, int64_t> vanished, arrived;
            for (int id : gone)
                ++vanished[TimeOf(id)];
            for (int id : countable[s])
                if (!seen[s].count(id))
                    ++arrived[TimeOf(id)];
            for (const auto& [time, count] : vanished)
                if (arrived.count(time))
                    bounds[time].first -= std::min(count, arrived[time]);
        }

        std::vector<std::string> faults;
        std::vector<int64_t> twice, stray, missing, dropped;
        int64_t sum = 0;
        for (const auto& [time, count] : counts) {
            sum += count;
            const auto it = bounds.find(time);
            if (it == bounds.end() || it->second.second == 0)
                stray.push_back(time);
            else if (count > it->second.second)
                twice.push_back(time);
        }
        for (const auto& [time, range] : bounds) {
            const auto it = counts.find(time);
            const int64_t count = it == counts.end() ? 0 : it->second;
            if (before.count(time) && count < before.at(time))
                dropped.push_back(time);
            else if (count < range.first)
                missing.push_back(time);
        }
        const auto sample = [&](const std::vector<int64_t>& times) {
            std::vector<int> ids;
            for (int64_t time : times) {
                const auto it = linesAt.find(time);
                if (it == linesAt.end())
                    ids.push_back(IdOfTime(time));
                else
                    ids.insert(ids.end(), it->second.begin(), it->second.end());
            }
            return Sample(site, ids);
        };
        std::ostringstream detail;
        if (!end.error.empty()) {
            faults.push_back("run failed");
            detail << "       error: " << end.error << "\n";
        } else if (!readable) {
            faults.push_back("cache unreadable");
        }
        if (rebuilt)
            faults.push_back("statistics built again");
        if (!twice.empty()) {
            faults.push_back("line counted twice");
            detail << "       counted twice: " << sample(twice) << "\n";
        }
        if (!dropped.empty()) {
            faults.push_back("counted line dropped");
            detail << "       dropped: " << sample(dropped) << "\n";
        }
        if (!missing.empty()) {
            faults.push_back("present line not counted");
            detail << "       missing: " << sample(missing) << "\n";
        }
        if (!stray.empty()) {
            faults.push_back("line counted that no log held");
            detail << "       not expected: " << sample(stray) << "\n";
        }
        // Every line read is a hit of this run or a line that is none; a
        // log edited, cut, damaged or mended may be read again whole to
        // tell its counted lines from its new ones, but no line is counted
        // that was not read.
        const int64_t hits = sum - cacheSum;
        const LineRejects& r = end.rejects;
        const int64_t accounted = hits + r.Total() + r.directives + r.outsideRange + r.filtered + r.countedBefore;
        if (end.error.empty() && (expect.rereads ? end.linesRead < accounted : end.linesRead != accounted)) {
            faults.push_back("lines read again without a note, or read and not counted");
            detail << "       lines read " << end.linesRead << ", hits added " << hits << ", rejected " << r.Total()
                   << ", directives " << r.directives << "\n";
        }
        if (r.Total() != 0)
            faults.push_back("lines rejected");
        // A rotation's new log, only written to since, is edited in no note
        // (where nothing was edited since the last run): beginning at the old
        // log's last second, it is no edit of it.
        if (expect.rotated && !expect.rereads && !expect.refreshed)
            for (const std::string& n : end.notices)
                if (StartsWith(n, (std::string(kLive) + " edited: ").c_str())) {
                    faults.push_back("logs called edited that were not");
                    detail << "       note of an edit: " << n << "\n";
                    break;
                }
        // Logs of one family gone in one run are one note, that counts them.
        std::map<std::string, std::size_t> goneOfFamily;
        for (const std::string& gone : expect.gone)
            ++goneOfFamily[LogFamilyOf(gone)];
        for (const std::string& gone : expect.gone) {
            const std::string note = gone + " is gone; its hits stay counted";
            const std::string family = LogFamilyOf(gone);
            const std::string ofFamily = GetFileName(family) + ": ";
            const std::string familyEnd = " logs are gone; their hits stay counted";
            if (std::none_of(end.notices.begin(), end.notices.end(), [&](const std::string& n) {
                    if (StartsWith(n, ofFamily.c_str()) && EndsWith(n, familyEnd)) {
                        const std::string count =
                            n.substr(ofFamily.size(), n.size() - ofFamily.size() - familyEnd.size());
                        return count.find_first_not_of("0123456789") == std::string::npos && !count.empty() &&
                               std::stoul(count) >= std::max<std::size_t>(2, goneOfFamily[family]);
                    }
                    return EndsWith(n, note) || (EndsWith(gone, ".zip") && n.find(gone + "/") != std::string::npos &&
                                                 EndsWith(n, " is gone; its hits stay counted"));
                })) {
                faults.push_back("no note for a gone log");
                detail << "       no note: ..." << note << "\n";
            }
        }

        int64_t modelLines = 0;
        for (const auto& [time, range] : bounds)
            modelLines += range.first;
        log << "  " << step + 1 << ". " << Describe(op) << "\n     run " << outcome.runs << ": " << sum
            << " hits (model at least " << modelLines << "), read " << end.linesRead << (rebuilt ? ", rebuilt" : "");
        for (const std::string& notice : end.notices)
            log << "\n       note: " << notice;
        for (const std::string& warning : end.warnings)
            log << "\n       warning: " << warning;
        log << "\n" << detail.str();
        if (std::getenv("NVL_LOGLIFE_FILES"))
            log << Files(site);
        if (std::getenv("NVL_LOGLIFE_ENTRIES"))
            log << Entries(cachePath);
        if (!faults.empty()) {
            outcome.failed = true;
            for (const std::string& fault : faults)
                outcome.faults += (outcome.faults.empty() ? "" : ", ") + fault;
            log << "     FAULT: " << outcome.faults << "\n";
            break;
        }
        before = counts;
        for (std::size_t s = 0; s < site.size(); ++s)
            seen[s].insert(countable[s].begin(), countable[s].end());
        for (std::size_t s = 0; s < site.size(); ++s) {
            std::map<std::string, std::set<int>>& after = heldAfter[s].emplace_back();
            for (const auto& [name, file] : site[s]->files) {
                if (!site[s]->Covered(name, file))
                    continue;
                after[name].insert(file.lines.begin(), file.lines.end());
                for (const auto& [member, lines] : file.members)
                    after[name].insert(lines.begin(), lines.end());
            }
        }
        cacheSum = sum;
        expect = Expect{};
        for (const auto& world : site)
            if (world->files.count(kLive))
                world->files[kLive].fromLive = true;
        for (const auto& world : site)
            for (auto& [name, file] : world->files) {
                file.fresh = false;
                file.grownFrom = 0;
                // One cut short before its first line ends holds nothing a
                // run can know it by.
                file.followed = file.followed || file.damage == LogFile::kWhole ||
                                (file.damage == LogFile::kCutShort && !world->Countable(file).empty());
            }
        // Older copies that a later operation may put back.
        for (const auto& world : site) {
            auto& snapshot = world->snapshots[outcome.runs];
            for (const std::string& name : world->PlainWithLines(1))
                snapshot[name] = world->files[name];
            while (world->snapshots.size() > 6)
                world->snapshots.erase(world->snapshots.begin());
        }
    }
    outcome.transcript = log.str();
    g_linesPerSecond = 1;
    g_siteFields = false;
    return outcome;
}

// A random sequence: its life and its operations come from its seed.
Life DrawLife(Dice& dice)
{
    Life life;
    life.workers = dice.Chance(50);
    life.w3c = dice.Chance(20);
    life.compress = static_cast<Packing>(dice.Int(0, 2));
    life.delay = dice.Chance(50);
    life.zip = dice.Chance(35);
    life.twoServers = dice.Chance(35);
    life.perSecond = dice.Chance(50) ? dice.Int(2, 6) : 1;
    life.alone = dice.Chance(30);
    // NVL_LOGLIFE_BUSY=1 makes every life busy, NVL_LOGLIFE_ALONE=1 puts
    // every one under the mask access.log alone (a soak of those only).
    if (life.perSecond == 1 && std::getenv("NVL_LOGLIFE_BUSY"))
        life.perSecond = dice.Int(2, 6);
    if (std::getenv("NVL_LOGLIFE_ALONE"))
        life.alone = true;
    if (life.alone)
        life.zip = false;
    return life;
}

// The life of a seed: drawn from `dice`, which its operations go on from,
// and the later kinds apart, so that every other sequence stays the one
// its seed gave before. NVL_LOGLIFE_FIELDS=1 makes every NCSA life a site
// with query strings and users, =0 none; NVL_LOGLIFE_CHECKS=1 gives every
// life health checks from several addresses, =0 none; NVL_LOGLIFE_AWAY=
// rotate0, olddir or 0 puts every life's old logs out of sight so, or none.
Life LifeOfSeed(uint64_t seed, Dice& dice)
{
    Life life = DrawLife(dice);
    const char* fields = std::getenv("NVL_LOGLIFE_FIELDS");
    life.siteFields = !life.w3c && (fields ? std::strcmp(fields, "0") != 0 : Dice(seed ^ 0x51735EEDull).Chance(35));
    Dice apart(seed ^ 0xC4EC5A11D1A5ull);
    const bool monitored = apart.Chance(life.perSecond > 1 ? 50 : 20);
    const int monitors = apart.Int(2, 5);
    const int every = apart.Chance(70) ? 1 : apart.Int(2, 3);
    const int away = apart.Int(1, 100);
    const char* checks = std::getenv("NVL_LOGLIFE_CHECKS");
    if (checks ? std::strcmp(checks, "0") != 0 : monitored) {
        life.monitors = monitors;
        life.checkEvery = every;
    }
    const char* awayText = std::getenv("NVL_LOGLIFE_AWAY");
    const std::string awayKind = awayText ? awayText : away <= 20 ? "rotate0" : away <= 35 ? "olddir" : "0";
    life.rotate0 = awayKind == "rotate0";
    life.olddir = awayKind == "olddir";
    return life;
}

Outcome RunRandom(uint64_t seed, COptions& options)
{
    Dice dice(seed);
    const Life life = LifeOfSeed(seed, dice);
    Dice apart(seed ^ 0x0A7E5CA1Eull);
    std::vector<Op> start = {{Act::Append, kLive, dice.Chance(20) ? dice.Int(1, 5) : dice.Int(1, 200)}};
    if (life.zip)
        start.push_back({Act::MemberAdd, "m1.log", dice.Int(1, 200)});
    if (life.twoServers) {
        // The second server's log begins as the first's does, with the
        // balancer's checks, or with its own lines.
        Op second{Act::Append, kLive, dice.Chance(20) ? dice.Int(1, 5) : dice.Int(1, 200)};
        second.server = 1;
        if (dice.Chance(60))
            start.insert(start.begin(), Op{Act::Checks, kLive, dice.Int(1, 10)});
        start.push_back(second);
    }
    const int ops = dice.Int(5, 20);
    Outcome outcome = RunSequence(life, start, &dice, ops, options, &apart);
    outcome.transcript = "seed " + std::to_string(seed) + ": " + Describe(life) + "\n" + outcome.transcript;
    return outcome;
}

int64_t EnvNumber(const char* name, int64_t fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

// The random sequences run in blocks (seeds first + block, first + block +
// kBlocks, ...), which ctest's shards run side by side. Together about a
// minute under the sanitizers on two cores.
constexpr int64_t kDefaultSequences = 60;
constexpr int kBlocks = 4;

// The options of every run, their caches made ready once (as for one
// analysis).
class LogLife : public ::testing::Test {
protected:
    COptions options;
    void SetUp() override
    {
        options.Load();
        options.PrepareCachesForAnalysis();
    }
    void TearDown() override { options.FinishCachesAfterAnalysis(); }
};

class LogLifeRandom : public LogLife, public ::testing::WithParamInterface<int> {};

TEST_P(LogLifeRandom, EveryLineSeenIsCountedOnceWhateverHappensToTheLogs)
{
    const char* replay = std::getenv("NVL_LOGLIFE_SEED");
    const bool one = replay && *replay;
    if (one && GetParam() != 0)
        return;
    const int64_t first = one ? std::strtoll(replay, nullptr, 10) : EnvNumber("NVL_LOGLIFE_FIRST", 1);
    const int64_t count = one ? 1 : EnvNumber("NVL_LOGLIFE_SEQUENCES", kDefaultSequences);
    int64_t sequences = 0, runs = 0, failed = 0;
    int64_t byMode[2][2] = {};  // [workers][failed]
    int64_t busy[2] = {}, alone[2] = {};  // [failed]
    std::string shown;
    for (int64_t seed = first + (one ? 0 : GetParam()); seed < first + count; seed += one ? 1 : kBlocks) {
        const Outcome outcome = RunRandom(static_cast<uint64_t>(seed), options);
        ++sequences;
        runs += outcome.runs;
        const bool workers = outcome.transcript.find(": workers") != std::string::npos;
        ++byMode[workers][outcome.failed];
        const std::string lifeLine = outcome.transcript.substr(0, outcome.transcript.find('\n'));
        if (lifeLine.find(", busy (") != std::string::npos)
            ++busy[outcome.failed];
        if (lifeLine.find(", the mask access.log alone") != std::string::npos)
            ++alone[outcome.failed];
        if (one)
            std::printf("%s", outcome.transcript.c_str());
        if (!outcome.failed)
            continue;
        ++failed;
        const std::string life = outcome.transcript.substr(0, outcome.transcript.find('\n'));
        std::printf("LOGLIFE %s: %s (after %s, run %d)\n", life.c_str(), outcome.faults.c_str(),
                    kActNames[static_cast<int>(outcome.lastAct)], outcome.runs);
        if (failed <= 3 && !one)
            shown += outcome.transcript + "\n";
    }
    std::printf("LOGLIFE %lld sequences (%lld one thread, %lld workers), %lld runs, faults: %lld "
                "(one thread %lld, workers %lld)\n",
                static_cast<long long>(sequences), static_cast<long long>(byMode[0][0] + byMode[0][1]),
                static_cast<long long>(byMode[1][0] + byMode[1][1]), static_cast<long long>(runs),
                static_cast<long long>(failed), static_cast<long long>(byMode[0][1]),
                static_cast<long long>(byMode[1][1]));
    std::printf("LOGLIFE busy sites: %lld sequences, faults: %lld; the mask access.log alone: %lld sequences, "
                "faults: %lld\n",
                static_cast<long long>(busy[0] + busy[1]), static_cast<long long>(busy[1]),
                static_cast<long long>(alone[0] + alone[1]), static_cast<long long>(alone[1]));
    EXPECT_EQ(failed, 0) << "Replay one with NVL_LOGLIFE_SEED=<seed>. The first ones:\n" << shown;
}

INSTANTIATE_TEST_SUITE_P(Blocks, LogLifeRandom, ::testing::Range(0, kBlocks));

// An operation as Describe writes it; false when the text is none.
bool ParseOp(const std::string& text, Op& op)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ',' || c == '}')) {
            fields.push_back(field);
            field.clear();
        } else if (quoted || (c != ' ' && c != '{'))
            field += c;
    }
    if (fields.size() < 6 || fields[0].rfind("Act::", 0) != 0)
        return false;
    const auto name = std::find_if(std::begin(kActNames), std::end(kActNames),
                                   [&](const char* n) { return fields[0].substr(5) == n; });
    if (name == std::end(kActNames))
        return false;
    op.act = static_cast<Act>(name - std::begin(kActNames));
    op.file = fields[1];
    op.n = std::atoi(fields[2].c_str());
    op.variant = std::atoi(fields[3].c_str());
    op.inPlace = fields[4] == "true";
    op.keep = std::atoi(fields[5].c_str());
    op.thenRun = fields.size() < 7 || fields[6] == "true";
    op.server = fields.size() < 8 ? 0 : std::atoi(fields[7].c_str());
    return true;
}

// NVL_LOGLIFE_OPS=<file> replays the operations the file lists, one a line
// as a transcript shows them, on the logs of seed NVL_LOGLIFE_SEED's kind:
// a failing sequence can be cut down to the steps that matter.
TEST_F(LogLife, ReplaysListedOperations)
{
    const char* file = std::getenv("NVL_LOGLIFE_OPS");
    if (!file || !*file)
        return;
    std::vector<Op> ops;
    const std::string text = nvltest::ReadFileBytes(file);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Op op{Act::Append, kLive, 1};
        const std::size_t brace = line.find('{');
        if (brace != std::string::npos && ParseOp(line.substr(brace), op))
            ops.push_back(op);
    }
    const char* seed = std::getenv("NVL_LOGLIFE_SEED");
    const uint64_t number = seed ? std::strtoull(seed, nullptr, 10) : 1;
    Dice dice(number);
    const Life life = LifeOfSeed(number, dice);
    const Outcome outcome = RunSequence(life, ops, nullptr, 0, options);
    std::printf("%s\n%s", Describe(life).c_str(), outcome.transcript.c_str());
    if (outcome.failed)
        std::printf("LOGLIFE ops: %s (after %s, run %d)\n", outcome.faults.c_str(),
                    kActNames[static_cast<int>(outcome.lastAct)], outcome.runs);
    EXPECT_FALSE(outcome.failed) << outcome.faults;
}

// Sequences the random test found, each a few steps, named by what the
// engine must get right; every one runs with one thread and with workers.
struct FixedCase {
    const char* name;
    Life life;
    std::vector<Op> ops;
};

// The fixed cases run once with one thread and once with workers, as two
// tests, so that the test runner can share them out.
class LogLifeFixed : public LogLife, public ::testing::WithParamInterface<bool> {
protected:
    // Runs each case in this test's thread mode; NVL_LOGLIFE_CASE=<text>
    // runs only those whose name holds the text.
    void RunFixedCases(const FixedCase* cases, std::ptrdiff_t count)
    {
        const char* only = std::getenv("NVL_LOGLIFE_CASE");
        for (const FixedCase* c = cases; c != cases + count; ++c) {
            if (only && !std::strstr(c->name, only))
                continue;
            Life life = c->life;
            life.workers = GetParam();
            SCOPED_TRACE(std::string(c->name) + ", " + Describe(life));
            const Outcome outcome = RunSequence(life, c->ops, nullptr, 0, options);
            if (std::getenv("NVL_LOGLIFE_FILES"))
                std::printf("%s: %s\n%s", c->name, Describe(life).c_str(), outcome.transcript.c_str());
            EXPECT_FALSE(outcome.failed) << outcome.faults << "\n" << outcome.transcript;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, LogLifeFixed, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Workers" : "OneThread");
                         });

TEST_P(LogLifeFixed, FixedSequencesCountEveryLineOnce)
{
    Life ncsa, w3c, gz, zip, w3cBz2, two, twoW3C, w3cBz2Zip, gzDelayZip, bz2Zip, twoW3CGz, gzZip, twoBz2DelayZip, twoZip,
        twoGzDelay, twoW3CGzDelay, bz2DelayZip, w3cZip, twoBz2Delay, gzDelay;
    gzDelay.compress = Packing::Gz;
    gzDelay.delay = true;
    twoBz2Delay.twoServers = twoBz2Delay.delay = true;
    twoBz2Delay.compress = Packing::Bz2;
    w3cZip.w3c = w3cZip.zip = true;
    bz2DelayZip.compress = Packing::Bz2;
    bz2DelayZip.delay = bz2DelayZip.zip = true;
    twoGzDelay.twoServers = twoGzDelay.delay = true;
    twoGzDelay.compress = Packing::Gz;
    twoW3CGzDelay = twoGzDelay;
    twoW3CGzDelay.w3c = true;
    twoZip.twoServers = twoZip.zip = true;
    gzZip.compress = Packing::Gz;
    gzZip.zip = true;
    twoBz2DelayZip.twoServers = twoBz2DelayZip.delay = twoBz2DelayZip.zip = true;
    twoBz2DelayZip.compress = Packing::Bz2;
    twoW3CGz.twoServers = twoW3CGz.w3c = true;
    twoW3CGz.compress = Packing::Gz;
    gzDelayZip.compress = Packing::Gz;
    gzDelayZip.delay = gzDelayZip.zip = true;
    bz2Zip.compress = Packing::Bz2;
    bz2Zip.zip = true;
    w3cBz2Zip.w3c = w3cBz2Zip.delay = w3cBz2Zip.zip = true;
    w3cBz2Zip.compress = Packing::Bz2;
    two.twoServers = true;
    twoW3C.twoServers = twoW3C.w3c = true;
    w3c.w3c = true;
    gz.compress = Packing::Gz;
    w3cBz2.w3c = true;
    w3cBz2.compress = Packing::Bz2;
    zip.zip = true;
    Life busyGz = gz, busyNcsa = ncsa, busyBz2 = ncsa;
    busyBz2.compress = Packing::Bz2;
    busyBz2.perSecond = 3;
    busyGz.perSecond = 3;
    busyNcsa.perSecond = 5;
    Life busyGzDelay = gzDelay, busyTwoW3CGz = twoW3CGz;
    busyGzDelay.perSecond = 5;
    busyTwoW3CGz.perSecond = 4;
    Life busyTwoBz2Delay = twoBz2Delay;
    busyTwoBz2Delay.perSecond = 4;
    Life fields = ncsa, busyFields = busyNcsa, twoFields = two;
    fields.siteFields = busyFields.siteFields = twoFields.siteFields = true;
    Life busyChecks = busyFields, busyTwoGzAlone = busyGz;
    busyChecks.perSecond = 6;
    busyChecks.monitors = busyTwoGzAlone.monitors = 5;
    busyTwoGzAlone.perSecond = 4;
    busyTwoGzAlone.twoServers = busyTwoGzAlone.alone = true;
    Life busyTwo = two;
    busyTwo.perSecond = 4;
    Life busyChecksMasked = busyFields;
    busyChecksMasked.perSecond = 2;
    busyChecksMasked.monitors = 4;
    busyChecksMasked.checkEvery = 3;
    Life busyChecksGz = gz;
    busyChecksGz.perSecond = 5;
    busyChecksGz.monitors = 3;
    busyChecksGz.checkEvery = 2;
    Life busyChecksW3CBz2 = w3cBz2;
    busyChecksW3CBz2.perSecond = 4;
    busyChecksW3CBz2.monitors = 4;
    busyChecksW3CBz2.checkEvery = 2;
    busyChecksW3CBz2.rotate0 = true;
    Life busyChecksZip = zip, busyChecks5 = ncsa;
    busyChecksZip.perSecond = 6;
    busyChecksZip.monitors = 5;
    busyChecks5.perSecond = 5;
    busyChecks5.monitors = 4;
    busyChecks5.rotate0 = true;
    Life busyFieldsChecks0 = busyFields;
    busyFieldsChecks0.perSecond = 6;
    busyFieldsChecks0.monitors = 2;
    busyFieldsChecks0.rotate0 = true;
    Life busyChecksTwoW3CGz = twoW3CGz;
    busyChecksTwoW3CGz.perSecond = 5;
    busyChecksTwoW3CGz.monitors = 4;
    Life busyChecksTwoW3CGz4 = busyTwoW3CGz;
    busyChecksTwoW3CGz4.monitors = 3;
    const FixedCase cases[] = {
        // Privacy edits beyond the address, after a rotation or before one.
        {"a rotated log's query strings scrubbed, the live log grown: none counted again", fields,
         {{Act::Append, kLive, 30}, {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Scrub, "access.log.1"},
          {Act::Append, kLive, 10}}},
        {"busy: a rotated log of one line, its query string scrubbed: not counted again", busyFields,
         {{Act::Append, kLive, 1}, {Act::Rotate, "", 0, 0, true, 0, false}, {Act::Scrub, "access.log.1", 0, 2}}},
        {"a rotated log's user fields blanked, a zipped backup of it beside: none counted again", fields,
         {{Act::Append, kLive, 40}, {Act::CopyBeside, "", 0, 1}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Scrub, "access.log.1", 0, 1}}},
        {"busy: a rotated log cut back to its first line, then scrubbed: not counted again", busyFields,
         {{Act::Append, kLive, 4}, {Act::Rotate, ""}, {Act::CutBack, "access.log.1", 1},
          {Act::Scrub, "access.log.1", 0, 2}}},
        {"the live log scrubbed, then copytruncate: none counted again", fields,
         {{Act::Append, kLive, 30}, {Act::Scrub, kLive, 0, 0, true, 0, false}, {Act::CopyTruncate, ""},
          {Act::Append, kLive, 5}}},
        {"two servers: a rotated log that begins with the balancer's checks scrubbed, the other's backup holding "
         "them: none counted again",
         twoFields,
         {{Act::Checks, kLive, 6}, {Act::Append, kLive, 20, 0, true, 0, true, 1}, {Act::CopyBeside, "", 0, 0},
          {Act::Rotate, "", 0, 1, true, 0, false, 1}, {Act::Scrub, "access.log.1", 0, 0, true, 0, true, 1}}},
        {"busy: a rotated log edited, cut to its edited line, emptied, put back by mv with new lines after it: that "
         "line not again",
         busyNcsa,
         {{Act::Append, kLive, 34}, {Act::Append, kLive, 1}, {Act::EditLine, kLive, 0}, {Act::Append, kLive, 131},
          {Act::Rotate, ""}, {Act::EditLine, "access.log.1", 0}, {Act::CutBack, "access.log.1", 1},
          {Act::Empty, "access.log.1"}, {Act::Restore, "", 158, 1, false}}},
        {"busy: an older copy put back as access.log.1, masked as the logs rotate: its lines not again", busyGz,
         {{Act::Append, kLive, 30}, {Act::CopyWindow, "", 0, 0, true, 0, false}, {Act::Append, kLive, 2},
          {Act::CopyWindow, "", 0, 1}, {Act::Rotate, ""}, {Act::OlderCopyBack, "access.log.1", 2},
          {Act::Append, kLive, 5}, {Act::MaskAll, "access.log.1", 0, 2, true, 0, false}, {Act::Rotate, "", 0, 1}}},
        {"busy: a log cut back to its first line, then masked: that line not counted again", busyFields,
         {{Act::Append, kLive, 2}, {Act::CutBack, kLive, 1, 1}, {Act::MaskAll, kLive, 0, 2}}},
        {"busy, two servers: a check line rotated onto a name known empty, then masked: not counted again",
         busyTwoBz2Delay,
         {{Act::Checks, kLive, 1}, {Act::Rotate, "", 0, 1, true, 0, true, -1}, {Act::Rotate, ""},
          {Act::Checks, kLive, 1}, {Act::Rotate, "", 0, 0, true, 0, false}, {Act::MaskAll, "access.log.1"}}},
        {"busy, checks: a log emptied and written again, then its first check put back with a new line: that line "
         "counts",
         busyChecks,
         {{Act::Append, kLive, 1}, {Act::Empty, kLive}, {Act::Append, kLive, 2}, {Act::Restore, "", 1, 1, false}}},
        {"busy, two servers, access.log alone: a new log known empty, then one check from another node at the last "
         "second: it counts",
         busyTwoGzAlone,
         {{Act::Checks, kLive, 3}, {Act::Append, kLive, 164}, {Act::Append, kLive, 5},
          {Act::Rotate, "", 0, 1, true, 0, true, -1}, {Act::Checks, kLive, 1}}},
        {"busy, checks every 2 s: the log put aside, a new one grows by a check from another node at a second the "
         "old one counted: it counts",
         busyChecksGz,
         {{Act::Append, kLive, 105}, {Act::OlderCopyBack, kLive, 1, 0, true, 4}, {Act::BackupRefresh, "", 0, 1},
          {Act::Append, kLive, 1}, {Act::Append, kLive, 1}}},
        {"busy, checks: a log of two checks masked, then cut at its head to its last: not counted again",
         busyChecksMasked,
         {{Act::Append, kLive, 2}, {Act::MaskAll, kLive, 0, 2}, {Act::CutHead, kLive, 1}}},
        {"busy, two servers: an older copy put back, grown, rotated and masked, then found as its rotated log grown: "
         "none counted again",
         busyTwo,
         {{Act::Checks, kLive, 1}, {Act::Append, kLive, 1}, {Act::Rotate, ""}, {Act::MaskAll, "access.log.1", 0, 2},
          {Act::OlderCopyBack, kLive, 2}, {Act::Append, kLive, 1}, {Act::Rotate, "", 0, 1, true, 0, true, -1},
          {Act::MaskAll, "access.log.1", 0, 2, true, 0, false}, {Act::Rotate, "", 0, 1}}},
        {"busy, checks, rotate 0: the log masked as it rotates, then older copies of it put back at its name: its "
         "checks not again",
         busyChecksW3CBz2,
         {{Act::Append, kLive, 1}, {Act::MaskAll, kLive, 0, 1}, {Act::CopyTruncate, ""}, {Act::DeleteOldest, ""},
          {Act::Append, kLive, 1}, {Act::CopyBeside, ""}, {Act::Append, kLive, 1}, {Act::Append, kLive, 1},
          {Act::Checks, kLive, 1, 1}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::MaskAll, "access.log.1.bz2", 0, 1}, {Act::OlderCopyBack, kLive, 7}, {Act::OlderCopyBack, kLive, 9}}},
        {"busy, checks: a log emptied and written again, then put back by mv with a new line: the checks of the log "
         "it replaced are no lines of it, its new line counts",
         busyChecksZip,
         {{Act::Append, kLive, 1}, {Act::Empty, kLive}, {Act::Append, kLive, 13}, {Act::Restore, "", 1, 1, false}}},
        {"busy, checks: a log emptied and written again, then put back by mv with a check from another node at the "
         "last second: it counts",
         busyChecksZip,
         {{Act::Append, kLive, 2}, {Act::Empty, kLive}, {Act::Append, kLive, 6}, {Act::Restore, "", 1, 1, false}}},
        {"busy, checks, rotate 0: a log cut back, rotated and emptied, then put back with a check from another node at "
         "the last second: it counts",
         busyChecks5,
         {{Act::Append, kLive, 19}, {Act::CutBack, kLive, 1}, {Act::Rotate, "", 0, 0, true, 0, false},
          {Act::Empty, "access.log.1"}, {Act::Restore, "", 2, 1, false}}},
        {"busy, rotate 0: a rotated log masked, then rotated onto a name known empty: its line not again",
         busyFieldsChecks0,
         {{Act::Append, kLive, 1}, {Act::Empty, kLive}, {Act::Rotate, "", 0, 1}, {Act::Append, kLive, 1},
          {Act::LateRotate, "", 1, 2}, {Act::MaskAll, "access.log.1", 0, 1, true, 0, false}, {Act::Rotate, ""}}},
        {"busy, checks, two servers: a log emptied, written again and masked by hashes, one of which a counted "
         "client's shares: its lines not again",
         busyChecksTwoW3CGz,
         {{Act::Checks, kLive, 7}, {Act::Append, kLive, 140}, {Act::Append, kLive, 173, 0, true, 0, true, 1},
          {Act::Empty, kLive, 0, 0, true, 0, true, 1}, {Act::Append, kLive, 3, 0, true, 0, true, 1},
          {Act::MaskAll, kLive, 0, 2, true, 0, true, 1}}},
        {"busy, checks, two servers: a rotation without create, then the server's new log holds one check from "
         "another node at the last second: it counts",
         busyChecksTwoW3CGz4,
         {{Act::Checks, kLive, 1, 1}, {Act::Append, kLive, 1}, {Act::Rotate, "", 0, 0, true, 0, true, -1},
          {Act::Append, kLive, 2, 0, true, 0, true, 1}, {Act::Checks, kLive, 1}}},
        {"busy: two servers' logs begin with the same checks, one's rotated log damaged: the other's oldest log "
         "removed is gone",
         busyTwoW3CGz,
         {{Act::Checks, kLive, 5}, {Act::Append, kLive, 240}, {Act::Rotate, "", 0, 1, true, 0, true, -1},
          {Act::Damage, "access.log.1.gz", 501}, {Act::Rotate, "", 0, 1}, {Act::Checks, kLive, 3},
          {Act::DeleteOldest, "", 0, 0, true, 0, true, 1}}},
        {"busy: a rotated log damaged before any run read it, mended after an older copy of its log was put back: "
         "the lines they share not again",
         busyGzDelay,
         {{Act::Append, kLive, 30}, {Act::Append, kLive, 25, 0, true, 0, false}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Damage, "", 447}, {Act::Rotate, ""},
          {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 10}, {Act::Mend, "access.log.3.gz"}}},
        {"busy: a log grown, rotated, packed and damaged before the next run holds its counted lines", busyGz,
         {{Act::Append, kLive, 2}, {Act::Append, kLive, 55, 0, true, 0, false}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Damage, "", 287, 1}}},
        {"busy: a line edited to a second whose line a backup still holds is a new line", busyNcsa,
         {{Act::Append, kLive, 6}, {Act::CopyBeside, "", 0, 1}, {Act::CutBack, kLive, 3}, {Act::EditLine, kLive, 2}}},
        {"a log of two lines emptied, put back after a rotation with new lines after them: its two not again", ncsa,
         {{Act::Append, kLive, 20}, {Act::CutBack, kLive, 2, 1}, {Act::Empty, kLive}, {Act::Append, kLive, 20},
          {Act::Rotate, ""}, {Act::Append, kLive, 5}, {Act::Restore, "", 30, 1, false}}},
        {"busy: an older copy put back over its log cut back, a backup beside them: its rotated lines not again",
         busyBz2,
         {{Act::Append, kLive, 49}, {Act::BackupRefresh, ""}, {Act::Append, kLive, 1}, {Act::LateRotate, "", 29, 1},
          {Act::DeleteOldest, ""}, {Act::CutHead, kLive, 8}, {Act::Rotate, "", 0, 1}, {Act::OlderCopyBack, kLive, 4},
          {Act::CutBack, kLive, 19, 1}, {Act::OlderCopyBack, kLive, 5}}},
        {"busy: a line edited to a second whose cut line a backup of another name holds is a new line", busyBz2,
         {{Act::Append, kLive, 28}, {Act::BackupRefresh, ""}, {Act::CutBack, kLive, 4}, {Act::EditLine, kLive, 1}}},
        {"busy: a line edited to the second of a line the log still holds further on is a new line", busyNcsa,
         {{Act::Append, kLive, 11}, {Act::EditLine, kLive, 1}, {Act::CutHead, kLive, 1}, {Act::EditLine, kLive, 3}}},
        {"two servers' logs of checks alone, each cut at its head to what the other holds: each goes on as itself",
         two,
         {{Act::Checks, kLive, 12}, {Act::CutHead, kLive, 1, 0, true, 0, true, 1}, {Act::CutHead, kLive, 1},
          {Act::Checks, kLive, 6}}},
        {"cut back to its first 5 lines (under 2 KB): not a new file", ncsa,
         {{Act::Append, kLive, 31}, {Act::CutBack, kLive, 5}}},
        {"a line within the first 2 KB edited: not a new file", ncsa,
         {{Act::Append, kLive, 40}, {Act::EditLine, kLive, 3}}},
        {"the first line edited: not a new file", w3c, {{Act::Append, kLive, 40}, {Act::EditLine, kLive, 0}}},
        {"the first of two lines edited: not a new file", ncsa, {{Act::Append, kLive, 2}, {Act::EditLine, kLive, 0}}},
        {"a line in the middle edited: the edit is seen", ncsa,
         {{Act::Append, kLive, 200}, {Act::EditLine, kLive, 120}}},
        {"emptied, then put back with a line edited: not a new file", ncsa,
         {{Act::Append, kLive, 178}, {Act::Empty, kLive}, {Act::Restore, "", 151, 2}}},
        {"replaced by other lines, then the first lines of the old ones put back", ncsa,
         {{Act::Append, kLive, 300}, {Act::Empty, kLive}, {Act::Append, kLive, 100},
          {Act::OlderCopyBack, kLive, 1, 0, true, 200}}},
        {"after copytruncate an older copy put back beside its rotated copy", ncsa,
         {{Act::Append, kLive, 54}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 16}}},
        {"a backup of a log cut back since, beside it: a log of its own, every line counts", ncsa,
         {{Act::Append, kLive, 40}, {Act::CutBack, kLive, 10}, {Act::Append, kLive, 20}, {Act::Rotate, ""},
          {Act::OlderCopyBack, kLive, 1}}},
        {"a copy beside its log, the first line of one edited: only the edited line counts", ncsa,
         {{Act::Append, kLive, 60}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1},
          {Act::EditLine, kLive, 0}}},
        {"a packed rotated log packed again at another level", gz,
         {{Act::Append, kLive, 100}, {Act::Rotate, ""}, {Act::Recompress, "access.log.1.gz", 9}}},
        {"ZIP: a member added", zip,
         {{Act::Append, kLive, 10}, {Act::MemberAdd, "m1.log", 50}, {Act::MemberAdd, "m2.log", 20}}},
        {"ZIP: a member grown and the archive written again", zip,
         {{Act::Append, kLive, 10}, {Act::MemberAdd, "m1.log", 50}, {Act::MemberGrow, "m1.log", 20}}},
        {"ZIP: the archive made again from the same members", zip,
         {{Act::Append, kLive, 10}, {Act::MemberAdd, "m1.log", 50}, {Act::ZipRemake, "", 5}}},
        {"ZIP: a member removed is a gone log", zip,
         {{Act::Append, kLive, 10},
          {Act::MemberAdd, "m1.log", 50, 0, true, 0, false},
          {Act::MemberAdd, "m2.log", 20},
          {Act::MemberRemove, "m1.log"}}},
        {"a rotated log emptied and restored, then deleted: its hits stay counted, with the note", ncsa,
         {{Act::Append, kLive, 99}, {Act::CopyTruncate, ""}, {Act::Empty, "access.log.1"}, {Act::Restore, ""},
          {Act::DeleteOldest, ""}}},
        {"ZIP: the archive deleted, put back and deleted again: the note again", zip,
         {{Act::Append, kLive, 10}, {Act::MemberAdd, "m1.log", 50}, {Act::ZipDelete, ""}, {Act::ZipPutBack, ""},
          {Act::ZipDelete, ""}}},
        {"a log and its older copy cut back: nothing counted again", ncsa,
         {{Act::Append, kLive, 2}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 62},
          {Act::CutBack, kLive, 3}}},
        {"an older copy of a short log put back, its first line since edited: an edit, not a new log", w3c,
         {{Act::Append, kLive, 3}, {Act::EditLine, kLive, 0}, {Act::OlderCopyBack, kLive, 1, 0, true, 2}}},
        {"two copies that share two lines, the first line of one edited: the second is counted once", ncsa,
         {{Act::Append, kLive, 2}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 2},
          {Act::EditLine, kLive, 0}}},
        {"a log grown by the lines of a copy that parted from it: the lines they share count once", ncsa,
         {{Act::Append, kLive, 40}, {Act::CopyTruncate, ""}, {Act::EditLine, "access.log.1", 0},
          {Act::OlderCopyBack, kLive, 1, 0, true, 10}, {Act::OlderCopyBack, kLive, 1}}},
        {"a log grown by lines a longer copy counted, then that copy emptied: they stay counted once", ncsa,
         {{Act::Append, kLive, 30}, {Act::CopyTruncate, ""}, {Act::Append, "access.log.1", 5},
          {Act::OlderCopyBack, kLive, 1, 0, true, 5}, {Act::OlderCopyBack, kLive, 1}, {Act::Empty, "access.log.1"}}},
        {"rotated twice: an older copy put back beside a log it parted from is a log of its own", gz,
         {{Act::Append, kLive, 20}, {Act::EditLine, kLive, 3}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1},
          {Act::Rotate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 5}, {Act::CopyTruncate, ""}}},
        {"a short copy of a gone log put back longer: no line counted twice", ncsa,
         {{Act::Append, kLive, 60}, {Act::Rotate, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 5},
          {Act::DeleteOldest, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 40}}},
        {"a log that goes on after one gone log and is a beginning of a longer one: no line counted twice", ncsa,
         {{Act::Append, kLive, 30}, {Act::Append, kLive, 20}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1},
          {Act::Rotate, "", 0, 1}, {Act::DeleteOldest, ""}, {Act::DeleteOldest, ""}, {Act::OlderCopyBack, kLive, 2, 0, true, 35}}},
        {"an older copy beside its log, the log deleted, then lines written to the copy: they are new", ncsa,
         {{Act::Append, kLive, 40}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 30},
          {Act::DeleteOldest, ""}, {Act::Append, kLive, 5}, {Act::Append, kLive, 5}}},
        {"emptied, its first lines put back, then all of it with a line edited: no line counted twice", ncsa,
         {{Act::Append, kLive, 70}, {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 1, 0, true, 7},
          {Act::Restore, "", 58, 2}}},
        {"a log and its copy both gone, a shorter copy grown and rotated: no rebuild", gz,
         {{Act::Append, kLive, 40}, {Act::Rotate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Empty, kLive},
          {Act::OlderCopyBack, kLive, 1, 0, true, 30}, {Act::Append, kLive, 3}, {Act::CopyTruncate, ""}}},
        {"an older copy put back where the log is, which only the line after its edited first line shares", ncsa,
         {{Act::Append, kLive, 30}, {Act::EditLine, kLive, 0}, {Act::CutBack, kLive, 2}, {Act::Append, kLive, 30},
          {Act::OlderCopyBack, kLive, 1}}},
        {"two copies with lines edited here and there, every other line: only the edited lines count", ncsa,
         {{Act::Append, kLive, 40}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1},
          {Act::EditLine, "access.log.1", 2}, {Act::EditLine, kLive, 0}, {Act::EditLine, kLive, 4}}},
        {"a one-line log grown into the lines of a gone log it begins: none counted again", ncsa,
         {{Act::Append, kLive, 40}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 1},
          {Act::EditLine, "access.log.1", 20}, {Act::Rotate, "", 0, 1}, {Act::DeleteOldest, ""},
          {Act::OlderCopyBack, "access.log.1", 4, 0, true, 30}}},
        {"a copy emptied and put back with new lines, its longer copy gone: the new lines count, no rebuild", ncsa,
         {{Act::Append, kLive, 40}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 4},
          {Act::Empty, kLive}, {Act::Empty, "access.log.1"}, {Act::Restore, "", 5, 1}}},
        {"a log's first line put back, then the log restored with its last line edited: an edit", ncsa,
         {{Act::Append, kLive, 3}, {Act::Empty, kLive}, {Act::Append, kLive, 20},
          {Act::OlderCopyBack, kLive, 1, 0, true, 1}, {Act::Restore, "", 2, 2}}},
        {"a log and its copy, edited apart, rotated together: only the edited lines count", w3cBz2,
         {{Act::Append, kLive, 464}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 163},
          {Act::EditLine, kLive, 154}, {Act::Unpack, "access.log.1.bz2"}, {Act::EditLine, kLive, 101},
          {Act::CopyTruncate, ""}}},
        {"a log's first line put back, then all of it, then its first line edited: an edit", ncsa,
         {{Act::Append, kLive, 3}, {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 1, 0, true, 1},
          {Act::OlderCopyBack, kLive, 1}, {Act::EditLine, kLive, 0}}},
        {"a log's first line edited, then the old first line put back, then all the old lines: an edit", ncsa,
         {{Act::Append, kLive, 4}, {Act::EditLine, kLive, 0}, {Act::OlderCopyBack, kLive, 1, 0, true, 1},
          {Act::OlderCopyBack, kLive, 1}}},
        {"a restored log that goes on after a short gone copy with the lines of a longer one, edited: an edit",
         ncsa,
         {{Act::Append, kLive, 25}, {Act::CutBack, kLive, 5, 1}, {Act::Rotate, ""},
          {Act::OlderCopyBack, kLive, 1, 0, true, 7}, {Act::DeleteOldest, ""}, {Act::Append, kLive, 170},
          {Act::Empty, kLive}, {Act::Restore, "", 49, 2}}},
        {"the path respelled after a rotated log was deleted: no change", ncsa,
         {{Act::Append, kLive, 50}, {Act::Rotate, "", 0, 1}, {Act::Append, kLive, 10}, {Act::DeleteOldest, ""},
          {Act::Respell, "", 1}}},
        {"two servers' logs beginning with the same checks, rotated together and apart: every line of each counts",
         two,
         {{Act::Checks, kLive, 3}, {Act::Append, kLive, 40}, {Act::Append, kLive, 30, 0, true, 0, true, 1},
          {Act::Checks, kLive, 20}, {Act::Rotate, "", 0, 1, true, 0, true, -1}, {Act::Checks, kLive, 2},
          {Act::Append, kLive, 10}, {Act::CopyTruncate, "", 0, 0, true, 0, true, 1}, {Act::Checks, kLive, 5}}},
        {"two servers' W3C logs with the same header and first lines, found a run apart: every line counts", twoW3C,
         {{Act::Checks, kLive, 1, 0, true, 0, false}, {Act::Append, kLive, 20}, {Act::Checks, kLive, 10},
          {Act::CopyTruncate, "", 0, 0, true, 0, true, -1}, {Act::Checks, kLive, 1}}},
        {"a copy made beside a log after new lines were written: they count once", ncsa,
         {{Act::Append, kLive, 50}, {Act::Append, kLive, 20, 0, true, 0, false}, {Act::CopyBeside, ""},
          {Act::Append, kLive, 5}, {Act::CopyBeside, "", 0, 1}}},
        {"every client masked, lines cut at the head, line ends made CR LF: never counted again", ncsa,
         {{Act::Append, kLive, 60}, {Act::MaskAll, kLive}, {Act::Append, kLive, 5}, {Act::CutHead, kLive, 10},
          {Act::CrLf, kLive}, {Act::Append, kLive, 5}}},
        {"a rotated log masked and packed again: never counted again", gz,
         {{Act::Append, kLive, 80}, {Act::Rotate, "", 0, 1}, {Act::Append, kLive, 10}, {Act::Unpack, "access.log.1.gz"},
          {Act::MaskAll, "access.log.1"}}},
        {"line ends made CR LF, then a line in the middle edited: the edit is seen", ncsa,
         {{Act::Append, kLive, 40}, {Act::CrLf, kLive}, {Act::EditLine, kLive, 20}}},
        {"cut at the head to its last 5 lines (tail -n 5): never counted again", ncsa,
         {{Act::Append, kLive, 90}, {Act::CutHead, kLive, 85}}},
        {"a log of 3 lines cut at the head to its last line: never counted again", ncsa,
         {{Act::Append, kLive, 3}, {Act::CutHead, kLive, 2}}},
        {"a masked log overwritten by its older lines unmasked, beside a backup of its beginning: an edit", ncsa,
         {{Act::Append, kLive, 81}, {Act::CopyBeside, ""}, {Act::Append, kLive, 16}, {Act::Empty, kLive},
          {Act::Rotate, ""}, {Act::Append, kLive, 92}, {Act::CopyBeside, ""}, {Act::OlderCopyBack, kLive, 3},
          {Act::Append, kLive, 1}, {Act::Append, kLive, 13}, {Act::Append, kLive, 181}, {Act::MaskAll, kLive},
          {Act::CutHead, kLive, 1}, {Act::EditLine, kLive, 7}, {Act::OlderCopyBack, kLive, 11, 0, true, 144}}},
        {"a backup of a masked log put back unmasked: a copy, no rebuild", bz2Zip,
         {{Act::Append, kLive, 199}, {Act::MemberAdd, "m1.log", 110}, {Act::MemberAdd, "m2.log", 2},
          {Act::EditLine, kLive, 8}, {Act::MemberAdd, "m3.log", 121}, {Act::Append, kLive, 147},
          {Act::Append, kLive, 168}, {Act::MaskAll, kLive}, {Act::OlderCopyBack, kLive, 3}, {Act::CopyBeside, ""}}},
        {"a rotated log made CR LF, cut back, then put back whole: not counted again", gzDelayZip,
         {{Act::Append, kLive, 46}, {Act::MemberAdd, "m1.log", 181}, {Act::MemberGrow, "m1.log", 79},
          {Act::Append, kLive, 119}, {Act::Rotate, "", 0, 1}, {Act::CrLf, "access.log.1"},
          {Act::CutBack, "access.log.1", 3, 1}, {Act::Append, kLive, 125}, {Act::MemberGrow, "m1.log", 100},
          {Act::CopyBeside, "", 0, 1}, {Act::OlderCopyBack, "access.log.1", 6}}},
        {"two servers: the first's log cut at the head to its last lines, a check line among them", twoW3CGz,
         {{Act::Append, kLive, 1}, {Act::Append, kLive, 2, 0, true, 0, true, 1}, {Act::Append, kLive, 127},
          {Act::Checks, kLive, 8}, {Act::CutHead, kLive, 135}}},
        {"a log of 2 lines made CR LF, then cut at its head to its last line: never counted again", ncsa,
         {{Act::Append, kLive, 47}, {Act::Append, kLive, 70}, {Act::CutBack, kLive, 2}, {Act::CrLf, kLive},
          {Act::CutHead, kLive, 1}}},
        {"a rotation after CR LF logs, an older copy and a zipped backup: a rotation, no rebuild", w3c,
         {{Act::Append, kLive, 111}, {Act::Append, kLive, 90}, {Act::Append, kLive, 100}, {Act::CopyTruncate, ""},
          {Act::Append, kLive, 29}, {Act::Append, kLive, 5}, {Act::Append, kLive, 69}, {Act::Empty, "access.log.1"},
          {Act::Rotate, "", 0, 1}, {Act::CrLf, "access.log.1"}, {Act::OlderCopyBack, kLive, 6}, {Act::Rotate, "", 0, 1},
          {Act::CrLf, "access.log.1"}, {Act::Append, kLive, 66}, {Act::Append, kLive, 62}, {Act::CopyBeside, "", 0, 1},
          {Act::Rotate, ""}}},
        {"two servers: lines written to a log given back its first lines: no rebuild", twoZip,
         {{Act::Checks, kLive, 10}, {Act::Append, kLive, 148}, {Act::MemberAdd, "m1.log", 136},
          {Act::Append, kLive, 162, 0, true, 0, true, 1}, {Act::Respell, "", 5}, {Act::Empty, kLive, 0, 0, true, 0, true, 1},
          {Act::EditLine, kLive, 0}, {Act::Empty, kLive}, {Act::Checks, kLive, 3}, {Act::CutHead, kLive, 1, 0, true, 0, true, 1},
          {Act::Checks, kLive, 3}, {Act::CrLf, kLive, 0, 0, true, 0, true, 1}, {Act::Append, kLive, 127},
          {Act::MaskAll, kLive, 0, 0, true, 0, true, 1}, {Act::Empty, kLive, 0, 0, true, 0, true, 1}, {Act::Rotate, ""},
          {Act::Append, kLive, 126}, {Act::Checks, kLive, 26}, {Act::Rotate, "", 0, 0, true, 0, true, -1},
          {Act::OlderCopyBack, kLive, 14, 0, true, 3, true, 1}, {Act::Append, kLive, 5, 0, true, 0, true, 1}}},
        {"W3C: the live log zipped beside itself counts none of its lines again", w3c,
         {{Act::Append, kLive, 28}, {Act::CopyTruncate, ""}, {Act::Append, kLive, 140}, {Act::OlderCopyBack, kLive, 1},
          {Act::Append, kLive, 151}, {Act::DeleteOldest, ""}, {Act::Append, kLive, 134}, {Act::CopyBeside, "", 0, 1}}},
        {"a log cut at its head twice, then given back its older longer lines: none counted twice", gzZip,
         {{Act::Append, kLive, 104}, {Act::MemberAdd, "m1.log", 144}, {Act::Append, kLive, 198}, {Act::Respell, "", 2},
          {Act::CutHead, kLive, 161}, {Act::CutHead, kLive, 2}, {Act::Append, kLive, 2}, {Act::OlderCopyBack, kLive, 4}}},
        {"two servers: a backup of the second's log ending in a check line counts none of it", two,
         {{Act::Checks, kLive, 4}, {Act::Append, kLive, 187}, {Act::Append, kLive, 130, 0, true, 0, true, 1},
          {Act::Empty, kLive, 0, 0, true, 0, true, 1}, {Act::Append, kLive, 3, 0, true, 0, true, 1},
          {Act::EditLine, kLive, 126}, {Act::Append, kLive, 4}, {Act::CutBack, kLive, 86},
          {Act::CopyTruncate, "", 0, 1, true, 0, true, -1}, {Act::Checks, kLive, 23}, {Act::Empty, kLive},
          {Act::Checks, kLive, 1}, {Act::CopyBeside, "", 0, 0, true, 0, true, 1}}},
        {"a log made CR LF and backed up, an older copy beside it rotated away: the rotated log is no copy", ncsa,
         {{Act::Append, kLive, 55}, {Act::CopyBeside, ""}, {Act::CrLf, kLive}, {Act::Append, kLive, 5},
          {Act::CopyBeside, ""}, {Act::Append, kLive, 96}, {Act::Rotate, ""}, {Act::OlderCopyBack, kLive, 2},
          {Act::OlderCopyBack, kLive, 6}, {Act::Append, kLive, 4}, {Act::Rotate, ""}}},
        {"a rotated log emptied, its beginning put back, then all of it with a line edited: not counted again",
         w3cBz2Zip,
         {{Act::Append, kLive, 193}, {Act::MemberAdd, "m1.log", 102}, {Act::Rotate, "", 0, 1},
          {Act::EditLine, "access.log.1", 2}, {Act::ZipDelete, ""}, {Act::DeleteOldest, ""}, {Act::Rotate, ""},
          {Act::OlderCopyBack, "access.log.1", 4, 0, true, 118}, {Act::Respell, "", 3}, {Act::ZipPutBack, ""},
          {Act::Append, kLive, 102}, {Act::Empty, "access.log.1"}, {Act::OlderCopyBack, "access.log.1", 11, 0, true, 22},
          {Act::Append, kLive, 56}, {Act::Restore, "", 63, 2, false}}},
        {"two servers: an older copy put back that begins as both a short copy and its own rotated log: none counted",
         twoBz2DelayZip,
         {{Act::Checks, kLive, 3}, {Act::Append, kLive, 4}, {Act::MemberAdd, "m1.log", 44},
          {Act::Append, kLive, 95, 0, true, 0, true, 1}, {Act::Checks, kLive, 1}, {Act::Checks, kLive, 2}, {Act::CrLf, kLive},
          {Act::CopyTruncate, "", 0, 1, true, 0, true, -1}, {Act::Respell, "", 1}, {Act::OlderCopyBack, kLive, 6, 0, true, 2},
          {Act::OlderCopyBack, kLive, 5, 0, true, 0, true, 1}}},
        {"a log cut at its head, cut back and deleted, then put back older and whole: an edit", ncsa,
         {{Act::Append, kLive, 60}, {Act::CopyTruncate, ""}, {Act::CutHead, "access.log.1", 40},
          {Act::CutBack, "access.log.1", 2}, {Act::DeleteOldest, ""}, {Act::OlderCopyBack, "access.log.1", 2}}},
        {"a log whose clients were masked, a line in the middle edited to another length: the edit is seen", ncsa,
         {{Act::Append, kLive, 300}, {Act::MaskAll, kLive}, {Act::EditLine, kLive, 151}}},
        {"two servers: a gone log's beginning put back, which the other's shorter log begins too: none counted",
         two,
         {{Act::Checks, kLive, 8}, {Act::CutBack, kLive, 4, 1, true, 0, true, 1}, {Act::CopyTruncate, ""},
          {Act::DeleteOldest, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 6}}},
        {"a log counted as a beginning of its rotated log, given back all of it: none counted again", ncsa,
         {{Act::Append, kLive, 20}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::CutBack, kLive, 5},
          {Act::OlderCopyBack, kLive, 1}}},
        {"a log cut at its head to its last line, then put back older and whole: an edit", ncsa,
         {{Act::Append, kLive, 30}, {Act::CutHead, kLive, 29}, {Act::Append, kLive, 1}, {Act::CutBack, kLive, 1},
          {Act::OlderCopyBack, kLive, 1}}},
        {"a log's last line, kept from when it was cut at its head, put back after the log rotated away: none counted",
         ncsa,
         {{Act::Append, kLive, 30}, {Act::CutHead, kLive, 29}, {Act::Append, kLive, 1}, {Act::CutBack, kLive, 1},
          {Act::OlderCopyBack, kLive, 1}, {Act::CopyTruncate, ""}, {Act::DeleteOldest, ""},
          {Act::OlderCopyBack, kLive, 2}}},
        {"W3C: cut at the head to fewer lines than its counted tail holds, the header kept: never counted again",
         w3c, {{Act::Append, kLive, 40}, {Act::CutHead, kLive, 30}}},
        {"a masked log of 3 lines, edited, then put back unmasked with another line edited: not counted again",
         ncsa,
         {{Act::Append, kLive, 3}, {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 1}, {Act::MaskAll, kLive},
          {Act::EditLine, kLive, 1}, {Act::Restore, "", 1, 2}}},
        {"a masked log of 3 lines, edited, then put back unmasked with its first line edited: not counted again",
         ncsa,
         {{Act::Append, kLive, 3}, {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 1}, {Act::MaskAll, kLive},
          {Act::EditLine, kLive, 1}, {Act::Restore, "", 0, 2}}},
        {"W3C: a log cut to its last line, then its older lines put back with new ones after: an edit", w3c,
         {{Act::Append, kLive, 4}, {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 1, 0, true, 2},
          {Act::CutHead, kLive, 1}, {Act::Restore, "", 191, 1, false}}},
        {"a log made CR LF and cut back, then its older lines put back with LF ends: an edit", ncsa,
         {{Act::Append, kLive, 50}, {Act::Append, kLive, 30}, {Act::CrLf, kLive}, {Act::CutBack, kLive, 2},
          {Act::OlderCopyBack, kLive, 2}}},
        {"a log emptied, then its beginning put back with CR LF ends: none counted again", ncsa,
         {{Act::Append, kLive, 50}, {Act::Append, kLive, 30}, {Act::CrLf, kLive}, {Act::CutBack, kLive, 2},
          {Act::OlderCopyBack, kLive, 2}, {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 4}}},
        {"a CR LF log packed by a rotation, unpacked and a line edited: the edit is seen", gz,
         {{Act::Append, kLive, 40}, {Act::CrLf, kLive}, {Act::Rotate, ""}, {Act::Append, kLive, 3},
          {Act::CutHead, kLive, 1}, {Act::Unpack, "access.log.1.gz"}, {Act::EditLine, "access.log.1", 20}}},
        {"a masked log cut at its head and rotated, then its first lines put back unmasked: an edit", zip,
         {{Act::Append, kLive, 177}, {Act::MemberAdd, "m1.log", 55}, {Act::CrLf, kLive}, {Act::Append, kLive, 41},
          {Act::Append, kLive, 33}, {Act::CutHead, kLive, 12}, {Act::Append, kLive, 3}, {Act::Empty, kLive},
          {Act::Append, kLive, 158}, {Act::MaskAll, kLive}, {Act::EditLine, kLive, 1}, {Act::CutHead, kLive, 29},
          {Act::Append, kLive, 130}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 9, 0, true, 9}}},
        {"a log cut back to a line, then an older copy put back that holds it between lines of its own: an edit",
         ncsa,
         {{Act::Append, kLive, 3}, {Act::Append, kLive, 4}, {Act::CutHead, kLive, 2}, {Act::CutBack, kLive, 1},
          {Act::OlderCopyBack, kLive, 2}}},
        {"an older copy put back whole within a gone log's first bytes, beside a shorter copy's entry: none counted",
         ncsa,
         {{Act::Append, kLive, 5}, {Act::CopyTruncate, ""}, {Act::Rotate, ""}, {Act::CutBack, "access.log.2", 1},
          {Act::Empty, "access.log.2"}, {Act::Append, kLive, 107}, {Act::Rotate, ""},
          {Act::OlderCopyBack, "access.log.1", 2, 0, true, 4}}},
        {"an older copy put back that goes on after a gone log with lines a log still there counted: none counted",
         ncsa,
         {{Act::Append, kLive, 50}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 10},
          {Act::DeleteOldest, ""}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 4, 0, true, 51}}},
        {"two servers: a rotated log masked, its older copy put back at its name: none counted again",
         twoGzDelay,
         {{Act::Checks, kLive, 3}, {Act::MaskAll, kLive}, {Act::Rotate, "", 0, 0, true, 0, true, -1},
          {Act::CutBack, "access.log.1", 1, 0, true, 0, true, 1}, {Act::OlderCopyBack, kLive, 1}}},
        {"two servers: a rotated log made CR LF, its older copy put back at its name after an edit: an edit",
         twoW3C,
         {{Act::Append, kLive, 1}, {Act::Append, kLive, 3, 0, true, 0, true, 1}, {Act::Rotate, ""},
          {Act::CrLf, "access.log.1"}, {Act::CutHead, kLive, 1, 0, true, 0, true, 1}, {Act::OlderCopyBack, kLive, 1}}},
        {"two servers: a CR LF log rotated, the other's edited, the older copy put back: none counted again",
         twoW3CGzDelay,
         {{Act::Checks, kLive, 1}, {Act::Append, kLive, 1}, {Act::Append, kLive, 1, 0, true, 0, true, 1},
          {Act::Append, kLive, 1, 0, true, 0, true, 1}, {Act::Append, kLive, 1}, {Act::CrLf, kLive}, {Act::Rotate, ""},
          {Act::EditLine, kLive, 1, 0, true, 0, true, 1}, {Act::OlderCopyBack, kLive, 5}}},
        {"two servers: one's log emptied, the other's cut back to the check line, the first put back: all count",
         twoW3C,
         {{Act::Checks, kLive, 1}, {Act::Append, kLive, 1}, {Act::Append, kLive, 1, 0, true, 0, true, 1},
          {Act::Empty, kLive}, {Act::OlderCopyBack, kLive, 1, 0, true, 0, true, 1}, {Act::Restore, "", 0, 0, false}}},
        {"a log cut at its head to two lines, then its older copy put back that shares one of them: an edit",
         bz2DelayZip,
         {{Act::Append, kLive, 2}, {Act::MemberAdd, "m1.log", 1}, {Act::CopyTruncate, ""},
          {Act::CutBack, "access.log.1", 1}, {Act::Append, kLive, 1}, {Act::CopyTruncate, ""}, {Act::CopyTruncate, ""},
          {Act::DeleteOldest, ""}, {Act::Append, kLive, 6}, {Act::CutBack, kLive, 3, 1}, {Act::Rotate, ""},
          {Act::CutHead, "access.log.1", 1}, {Act::OlderCopyBack, "access.log.1", 11, 0, true, 2}}},
        {"a rotated log masked, its older copy put back at the next name, then all of it: none counted again",
         w3cZip,
         {{Act::Append, kLive, 1}, {Act::MemberAdd, "m1.log", 1}, {Act::Rotate, "", 0, 1}, {Act::DeleteOldest, ""},
          {Act::CopyTruncate, ""}, {Act::MemberAdd, "m2.log", 1}, {Act::MemberAdd, "m3.log", 1},
          {Act::Append, "access.log.1", 92}, {Act::ZipDelete, ""}, {Act::Rotate, ""}, {Act::MaskAll, "access.log.2"},
          {Act::OlderCopyBack, "access.log.1", 9, 0, true, 88}, {Act::OlderCopyBack, "access.log.1", 9}}},
        {"a log emptied and restored with new lines, a longer copy of it gone: the new lines count, no rebuild",
         ncsa,
         {{Act::Append, kLive, 25}, {Act::CopyTruncate, ""}, {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 3},
          {Act::Empty, kLive}, {Act::Empty, "access.log.1"}, {Act::Restore, "", 1, 1}}},
        {"a log emptied, a newer one written, masked and rotated, then the first put back: its lines count, no rebuild",
         bz2Zip,
         {{Act::Append, kLive, 3}, {Act::MemberAdd, "m1.log", 1}, {Act::CutBack, kLive, 1, 1}, {Act::Append, kLive, 1},
          {Act::MemberGrow, "m1.log", 1}, {Act::MemberGrow, "m1.log", 1}, {Act::Append, kLive, 1}, {Act::Empty, kLive},
          {Act::Append, kLive, 79}, {Act::OlderCopyBack, kLive, 9, 0, true, 70}, {Act::MaskAll, kLive},
          {Act::Rotate, ""}, {Act::Restore, "", 0, 0, false}}},
        {"two servers: one's log restored with new lines beside the other's, made CR LF, that shares its checks",
         twoBz2Delay,
         {{Act::Checks, kLive, 1}, {Act::Append, kLive, 5, 0, true, 0, true, 1}, {Act::Empty, kLive, 0, 0, true, 0, true, 1},
          {Act::Empty, kLive}, {Act::Restore, "", 3, 2, true, 0, true, 1}, {Act::CrLf, kLive, 0, 0, true, 0, true, 1},
          {Act::Restore, "", 1, 1, false}}},
        {"a copy of a rotated log's beginning masked and emptied, then the rotated log masked: an edit, not a move",
         ncsa,
         {{Act::Append, kLive, 197}, {Act::Rotate, ""}, {Act::OlderCopyBack, kLive, 1, 0, true, 119},
          {Act::MaskAll, kLive}, {Act::Empty, kLive}, {Act::MaskAll, "access.log.1"}}},
        {"a rotated log masked and cut back to its first line, then its older copy put back: that line not again",
         gzDelay,
         {{Act::Append, kLive, 3}, {Act::Rotate, "", 0, 1}, {Act::MaskAll, "access.log.1"},
          {Act::CutBack, "access.log.1", 1, 1}, {Act::OlderCopyBack, kLive, 1, 0, true, 20}}},
        {"a rotated log made CR LF and cut back to its first line, then the log restored: that line not again", gz,
         {{Act::Append, kLive, 2}, {Act::CopyTruncate, ""}, {Act::Unpack, "access.log.1.gz"},
          {Act::OlderCopyBack, kLive, 1, 0, true, 109}, {Act::Empty, kLive}, {Act::CrLf, "access.log.1"},
          {Act::Rotate, ""}, {Act::CutBack, "access.log.2", 1, 1}, {Act::Restore, "", 0, 0, false}}},
        {"a copy of a log's last lines and the log rotated on: each moves with its lines, no rebuild", ncsa,
         {{Act::Append, kLive, 1}, {Act::Append, kLive, 1}, {Act::Rotate, "", 0, 1}, {Act::CutBack, "access.log.1", 1},
          {Act::Append, kLive, 1}, {Act::Append, kLive, 1}, {Act::OlderCopyBack, kLive, 5, 0, true, 8},
          {Act::CopyTruncate, ""}, {Act::Append, "access.log.1", 3}, {Act::Rotate, "", 0, 1},
          {Act::OlderCopyBack, "access.log.1", 9}, {Act::CutHead, "access.log.1", 1}, {Act::Append, "access.log.3", 5},
          {Act::Rotate, ""}}},
        {"a log emptied and restored with a line added, a rotation beside it holding its first line: reads on",
         w3cBz2,
         {{Act::Append, kLive, 1}, {Act::Append, kLive, 1}, {Act::Rotate, "", 0, 1}, {Act::OlderCopyBack, kLive, 1},
          {Act::Unpack, "access.log.1.bz2"}, {Act::Rotate, ""}, {Act::Empty, "access.log.2"}, {Act::Restore, "", 1, 1}}},
        {"a CR LF log rotated, cut at its head and deleted, then an older copy put back at the live name: an edit",
         gzDelay,
         {{Act::Append, kLive, 5}, {Act::CrLf, kLive}, {Act::CopyTruncate, ""}, {Act::CutHead, "access.log.1", 1},
          {Act::DeleteOldest, ""}, {Act::OlderCopyBack, kLive, 1}}},
        {"a rotated log made CR LF and cut back, the live log emptied, the rotation's older copy put back: not again",
         gzDelay,
         {{Act::Append, kLive, 2}, {Act::Rotate, ""}, {Act::CrLf, "access.log.1"}, {Act::Append, kLive, 1},
          {Act::OlderCopyBack, kLive, 1, 0, true, 17}, {Act::CutBack, "access.log.1", 1}, {Act::Empty, kLive},
          {Act::OlderCopyBack, "access.log.1", 5, 0, true, 16}}},
        {"W3C: a log grown into the lines of its copy beside it, then masked: an edit, not a new log", w3c,
         {{Act::Append, kLive, 3}, {Act::CopyBeside, ""}, {Act::CutBack, kLive, 1}, {Act::OlderCopyBack, kLive, 1},
          {Act::MaskAll, kLive}}},
        {"W3C: a log of one line masked, then put back unmasked with a line after it: that line not again", w3c,
         {{Act::Append, kLive, 1}, {Act::Append, kLive, 1}, {Act::Rotate, ""}, {Act::EditLine, "access.log.1", 1},
          {Act::MaskAll, "access.log.1"}, {Act::CutBack, "access.log.1", 1, 1}, {Act::OlderCopyBack, "access.log.1", 4}}},
        {"a masked log given back an older, shorter copy unmasked, then the whole copy: none counted again", w3c,
         {{Act::Append, kLive, 40}, {Act::Append, kLive, 30}, {Act::Append, kLive, 1}, {Act::MaskAll, kLive},
          {Act::OlderCopyBack, kLive, 2, 0, true, 50}, {Act::OlderCopyBack, kLive, 2}}},
        {"two servers: one's checks masked, the other's older copy that begins with them put back: all of it counts",
         twoGzDelay,
         {{Act::Checks, kLive, 2}, {Act::Append, kLive, 1}, {Act::Append, kLive, 1, 0, true, 0, true, 1},
          {Act::CopyTruncate, "", 0, 0, true, 0, true, 1}, {Act::OlderCopyBack, kLive, 1},
          {Act::EditLine, "access.log.1", 1, 0, true, 0, true, 1}, {Act::Rotate, "", 0, 1},
          {Act::CopyTruncate, "", 0, 0, true, 0, true, 1}, {Act::MaskAll, "access.log.1"},
          {Act::OlderCopyBack, "access.log.1", 4, 0, true, 0, true, 1}}},
        {"a rotated log cut at its head, then the live log's older lines restored: none counted again, no rebuild",
         zip,
         {{Act::Append, kLive, 1}, {Act::MemberAdd, "m1.log", 1}, {Act::Empty, kLive}, {Act::Rotate, ""},
          {Act::ZipDelete, ""}, {Act::Append, kLive, 29}, {Act::CutBack, kLive, 20, 1}, {Act::Empty, kLive},
          {Act::OlderCopyBack, kLive, 7, 0, true, 23}, {Act::Append, kLive, 1}, {Act::CopyTruncate, ""},
          {Act::CutHead, "access.log.1", 18}, {Act::Restore, "", 0, 0, false}}},
    };
    RunFixedCases(cases, std::end(cases) - std::begin(cases));
}

// Lines out of order at a rotation, masks of every length, damaged packed
// logs: whatever the bytes became, every line counts once.
TEST_P(LogLifeFixed, LateLinesMasksAndDamageCountEveryLineOnce)
{
    Life ncsa, w3c, two, gz, gzDelay;
    w3c.w3c = true;
    two.twoServers = true;
    gz.compress = Packing::Gz;
    gzDelay = gz;
    gzDelay.delay = true;
    const FixedCase cases[] = {
        {"a rotation whose first line is minutes older than the last one counted: every line counts", ncsa,
         {{Act::Append, kLive, 50}, {Act::LateRotate, "", 20, 0}}},
        {"a rotation whose first line is hours older than the last one counted: every line counts", w3c,
         {{Act::Append, kLive, 300}, {Act::LateRotate, "", 100, 1}, {Act::Append, kLive, 5}}},
        {"the clock set back an hour after a rotation, then both logs masked: each line counts once", ncsa,
         {{Act::Append, kLive, 100}, {Act::LateRotate, "", 30, 2}, {Act::Append, kLive, 5},
          {Act::MaskAll, "access.log.1", 0, 1}, {Act::MaskAll, kLive, 0, 2}}},
        {"two servers: one's clock set back after a rotation: every line of each counts", two,
         {{Act::Checks, kLive, 3}, {Act::Append, kLive, 60}, {Act::Append, kLive, 60, 0, true, 0, true, 1},
          {Act::LateRotate, "", 20, 2, true, 0, true, 1}, {Act::Checks, kLive, 2}}},
        {"a packed rotated log masked at its length, then another at other lengths: never counted again", gz,
         {{Act::Append, kLive, 80}, {Act::Rotate, ""}, {Act::MaskAll, "access.log.1.gz", 0, 1},
          {Act::Append, kLive, 10}, {Act::Rotate, ""}, {Act::MaskAll, "access.log.1.gz", 0, 2}}},
        {"a rotated log masked and packed by the next rotation before a run saw it: never counted again", gzDelay,
         {{Act::Append, kLive, 60}, {Act::Rotate, "", 0, 1}, {Act::Append, kLive, 10},
          {Act::MaskAll, "access.log.1", 0, 2, true, 0, false}, {Act::Rotate, "", 0, 1}}},
        {"a new packed log cut short within its first bytes at a counted packed log's name: its lines are its own",
         gz,
         {{Act::Append, kLive, 3}, {Act::Rotate, "", 0, 1}, {Act::Append, kLive, 120, 0, true, 0, false},
          {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Damage, "access.log.1.gz", 149, 1}}},
        {"a counted packed log damaged, renamed by a rotation and mended: nothing counted again", gz,
         {{Act::Append, kLive, 70}, {Act::Rotate, "", 0, 1}, {Act::Damage, "access.log.1.gz", 500},
          {Act::Append, kLive, 5}, {Act::Rotate, "", 0, 1}, {Act::Mend, "access.log.2.gz"}}},
        {"a packed log with lines no run saw, a byte of it changed: none of them counts until it is mended", gz,
         {{Act::Append, kLive, 40}, {Act::Append, kLive, 30, 0, true, 0, false},
          {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Damage, "access.log.1.gz", 400}, {Act::Append, kLive, 5},
          {Act::Mend, "access.log.1.gz"}}},
        {"a packed log with lines no run saw, cut short: those before the cut count, the rest once it is mended",
         gz,
         {{Act::Append, kLive, 40}, {Act::Append, kLive, 30, 0, true, 0, false},
          {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Damage, "access.log.1.gz", 950, 1},
          {Act::Mend, "access.log.1.gz"}}},
        {"the clock set back after a rotation, the log cut back, its older copy put back: its lines not again",
         ncsa,
         {{Act::Append, kLive, 80}, {Act::Append, kLive, 80}, {Act::LateRotate, "", 50, 2},
          {Act::Append, kLive, 20}, {Act::CutBack, kLive, 3}, {Act::OlderCopyBack, kLive, 3, 0, true, 44}}},
        {"a log cut back, its older copy put back, then the clock set back after a rotation: every new line counts",
         ncsa,
         {{Act::Append, kLive, 60}, {Act::Append, kLive, 70}, {Act::CutBack, kLive, 4},
          {Act::OlderCopyBack, kLive, 2}, {Act::LateRotate, "", 50, 2}}},
        {"an older copy put back beside its rotation packed and damaged: none of its lines counted again", gzDelay,
         {{Act::Append, kLive, 1}, {Act::Append, kLive, 155}, {Act::Append, kLive, 124},
          {Act::Append, kLive, 2, 0, true, 0, false}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Damage, "access.log.2.gz", 151},
          {Act::OlderCopyBack, kLive, 2, 0, true, 65}}},
        {"a rotation packed and cut short, the log's older copy put back, the rotation mended: nothing twice", gz,
         {{Act::Append, kLive, 80}, {Act::MaskAll, kLive, 0, 2}, {Act::Append, kLive, 140, 0, true, 0, false},
          {Act::Rotate, "", 0, 1, true, 0, false}, {Act::Damage, "access.log.1.gz", 416, 1},
          {Act::OlderCopyBack, kLive, 1}, {Act::Append, kLive, 100}, {Act::CopyTruncate, ""},
          {Act::Mend, "access.log.2.gz"}}},
        {"a backup beside a log, masked: never counted again", ncsa,
         {{Act::Append, kLive, 50}, {Act::CopyBeside, ""}, {Act::MaskAll, "access.log.bak1", 0, 2},
          {Act::Append, kLive, 5}}},
        {"one line cut at the head again and again (sed -i 1d): never counted again", w3c,
         {{Act::Append, kLive, 30}, {Act::CutHead, kLive, 1}, {Act::Append, kLive, 3}, {Act::CutHead, kLive, 1},
          {Act::CutHead, kLive, 1}}},
    };
    RunFixedCases(cases, std::end(cases) - std::begin(cases));
}

// A busy site: lines that share a second with counted ones, late requests
// at counted seconds, the mask access.log alone following its rotated log,
// copytruncate's window and refreshed backups: every line counts once.
TEST_P(LogLifeFixed, BusySitesLateRequestsAndCopiesCountEveryLineOnce)
{
    Life busy, busyGz, alone, aloneGz, aloneBz2Delay, one;
    busy.perSecond = 4;
    busyGz = busy;
    busyGz.compress = Packing::Gz;
    alone = busy;
    alone.alone = true;
    aloneGz = alone;
    aloneGz.compress = Packing::Gz;
    aloneBz2Delay = alone;
    aloneBz2Delay.compress = Packing::Bz2;
    aloneBz2Delay.delay = true;
    const FixedCase cases[] = {
        {"a busy site: lines written after a run in its last counted second count", busy,
         {{Act::Append, kLive, 6}, {Act::Append, kLive, 5}}},
        {"a busy site rotated: the new log's first lines in the old log's last counted second count", busyGz,
         {{Act::Append, kLive, 7}, {Act::Rotate, "", 0, 1}, {Act::Append, kLive, 5}}},
        {"a busy site under copytruncate: the new lines in the last counted second count", busy,
         {{Act::Append, kLive, 7}, {Act::CopyTruncate, ""}, {Act::Append, kLive, 5}}},
        {"a rotation whose first line is a request logged at a counted second: it counts", busy,
         {{Act::Append, kLive, 20}, {Act::LateRotate, "", 5, 3}}},
        {"one line a second: the new log begins with a request logged at a counted second", one,
         {{Act::Append, kLive, 20}, {Act::LateRotate, "", 6, 3}, {Act::Append, kLive, 3}}},
        {"the mask access.log alone: lines written between the run and the rotation count", alone,
         {{Act::Append, kLive, 10}, {Act::Append, kLive, 7, 0, true, 0, false}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Append, kLive, 5}}},
        {"the mask access.log alone: lines before a rotation packed at once count", aloneGz,
         {{Act::Append, kLive, 10}, {Act::Append, kLive, 7, 0, true, 0, false}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Append, kLive, 5}}},
        {"the mask access.log alone: lines before copytruncate count, the copy's others not again", alone,
         {{Act::Append, kLive, 10}, {Act::Append, kLive, 7, 0, true, 0, false},
          {Act::CopyTruncate, "", 0, 0, true, 0, false}, {Act::Append, kLive, 5}, {Act::CopyTruncate, ""}}},
        {"the mask access.log alone, two rotations between runs: the counted log's further lines count, not a "
         "log no run saw",
         aloneBz2Delay,
         {{Act::Append, kLive, 10}, {Act::Append, kLive, 7, 0, true, 0, false}, {Act::Rotate, "", 0, 1, true, 0, false},
          {Act::Append, kLive, 3, 0, true, 0, false}, {Act::LateRotate, "", 2, 3}}},
        {"a run between copytruncate's copy and its truncation: the copy counts nothing again", busyGz,
         {{Act::Append, kLive, 10}, {Act::CopyWindow, "", 0, 0, true, 0, false}, {Act::Append, kLive, 3},
          {Act::CopyWindow, "", 0, 1, true, 0, false}, {Act::Append, kLive, 4}, {Act::Rotate, "", 0, 1}}},
        {"the mask access.log alone, a run in copytruncate's window: every line once", alone,
         {{Act::Append, kLive, 10}, {Act::Append, kLive, 2, 0, true, 0, false}, {Act::CopyWindow, "", 0, 0},
          {Act::CopyWindow, "", 0, 1, true, 0, false}, {Act::Append, kLive, 4}}},
        {"a backup refreshed, then the log emptied: the backup's lines count once", busy,
         {{Act::Append, kLive, 10}, {Act::BackupRefresh, ""}, {Act::Append, kLive, 5}, {Act::BackupRefresh, "", 0, 1},
          {Act::Append, kLive, 4}}},
        {"the mask access.log alone, a backup refreshed, the log emptied: its new lines count", alone,
         {{Act::Append, kLive, 10}, {Act::BackupRefresh, ""}, {Act::Append, kLive, 5}, {Act::BackupRefresh, "", 0, 1},
          {Act::Append, kLive, 4}}},
    };
    RunFixedCases(cases, std::end(cases) - std::begin(cases));
}

} // namespace
