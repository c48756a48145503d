#pragma once

// The lines a log counted, each known by its second and its content, and
// the judgement of a log by them.
//
// A log whose content no longer shows which of its lines were counted (its
// clients masked, lines cut at its head, other line ends, an older copy put
// back, a rotation its mask does not follow) is read whole, and a line is
// known by its second and its content less the client within its log's
// family: a line the family counted is not counted again, a line of other
// content is new even at a counted second (a rotation's first lines, a late
// request). The keys need no reading of logs that are gone.

#include "analysis/LogFamily.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A counted line's key: its second and a short hash of its content less
// the client address and the line end (LineContentHash). Sorted, keys go by
// second, then by hash. A line whose content is not known (counted before
// the hashes were kept) has the hash kNoHash: it stands for any line of its
// second.
using LineKey = uint64_t;
constexpr int kLineHashBits = 24;
constexpr uint32_t kNoHash = uint32_t{1} << kLineHashBits;
constexpr int kLineKeyShift = kLineHashBits + 1;
inline LineKey MakeLineKey(int64_t second, uint32_t hash = kNoHash)
{
    return (static_cast<uint64_t>(second > 0 ? second : 0) << kLineKeyShift) | (hash & (2 * kNoHash - 1));
}
inline int64_t SecondOfKey(LineKey key) { return static_cast<int64_t>(key >> kLineKeyShift); }
inline uint32_t HashOfKey(LineKey key) { return static_cast<uint32_t>(key & (2 * kNoHash - 1)); }

// One line key and how many lines of it were counted.
using KeyCount = std::pair<LineKey, uint32_t>;

struct LogHit;
// The hash of a hit's content as its key holds it: every field the line
// gave but its client (the usual privacy edit masks or hashes the address),
// so a line is known again whatever became of its address and line end.
uint32_t LineContentHash(const LogHit& hit);

// A short hash of a line's client as the line gives it (1 to 127; 0 stands
// for a client that cannot be told, which no line's matches): lines equal but for the address (health checks
// from a balancer's nodes) are told apart by it, at the last second a log
// counted from those of a new log that begins in that second, and in a log
// the server writes from a line counted at that second by a log now gone.
// A counted line's tag marks with kTakenClient a line that a judged log
// took for a counted one: the client as that log gives it, its address
// maybe masked since the line was counted.
using AddressTag = uint8_t;
constexpr AddressTag kTakenClient = 0x80;
AddressTag ClientAddressTag(std::string_view client);
// The client a tag names (1 to 127), less the mark; 0 for 0.
AddressTag ClientOfTag(AddressTag tag);
// One line and its client's tag.
using AddressedLine = std::pair<LineKey, AddressTag>;

// The encoded form, as an entry keeps it: a varint mark (kKeyedMark), then
// sections, each a varint tag and its data: the lines it holds that another
// log counted (copied), runs of its own lines, each maybe followed by the
// clients of its hashed lines (a varint count of them, then a tag a line in
// the run's order, a key's lines by their tags), and a span of
// lines whose seconds are not known (a varint count, first and last second;
// 0 and 0: anywhere). Forms written before every line's client was kept
// hold instead the lines of the last counted second with their clients (a
// varint second, a varint count, then for each line its hash in three bytes
// and its client's tag in one; of several such sections the latest
// second's lines are the log's, those of one second together): they are
// read as the clients of those lines. A run is a varint number of seconds, then for each second in
// ascending order the varint distance from the second before (the first from
// 0) shifted left by one, its low bit set when counts follow (else the
// second holds one hashed line): a varint of the hashed lines there shifted
// left by one, its low bit set when lines of no known content follow as a
// varint count. Then the hashes, three bytes each, ascending. Under the mark
// written before lone lines were told (kKeyedMark less one) the distance has
// no low bit and the counts always follow. A log's later lines are appended as a run of
// their own; the runs together are its lines. The form written before the
// hashes were kept (no mark: a span count, its seconds and counts per
// second, copied seconds before behind a mark of their own) is read as lines
// of no known content. Entries written before the seconds were kept know
// only how many lines they counted between their first and last hit: that
// span stands for them.
struct LineTimes {
    std::vector<KeyCount> lines;       // ascending, counts above 0
    int64_t spanLines = 0;             // lines somewhere between spanFirst and spanLast
    int64_t spanFirst = 0;             // 0 and 0: at any time
    int64_t spanLast = 0;
    // Lines the log holds that another log counted: not its own, but its
    // lines, edited, are no new ones.
    std::vector<KeyCount> copied;
    // The clients of its own lines, ascending, as many of a key at most as
    // its lines: 0 for a line a judged log took for a counted one (its
    // address may have been masked since); none for a line counted before
    // they were kept.
    std::vector<AddressedLine> clients;

    bool Empty() const { return lines.empty() && spanLines == 0 && copied.empty(); }
    int64_t Lines() const;
};

std::string EncodeLineTimes(const LineTimes& times);
// False for bytes that are no encoding (the times are then empty).
bool DecodeLineTimes(std::string_view bytes, LineTimes& times);
// Whether the bytes are an encoding, read without keeping what they hold.
bool ValidLineTimes(std::string_view bytes);

// Adds the keys of lines (in any order) to an encoded form, with their
// clients' tags when given (one a key, in the same order; 0: cannot be told).
// `percentRead`: the share of the log read so far (100: all of it), by
// which the room it takes is reserved.
void AddLineTimes(std::string& encoded, std::vector<LineKey> keys, int percentRead = 100,
                  const std::vector<AddressTag>* clients = nullptr);
// Adds lines of one second, with their clients, as the form written before
// every line's client was kept did (its lines of its last counted second).
void AddAddressedLines(std::string& encoded, int64_t second, const std::vector<AddressedLine>& lines);
// The lines of an encoded form's last counted second with their clients
// (those whose client was kept), and that second.
std::vector<AddressedLine> AddressedLinesOf(std::string_view encoded, int64_t& second);
// The lines of one second whose clients were kept, with them.
std::vector<AddressedLine> ClientsAt(const LineTimes& times, int64_t second);
// Adds the keys of lines another log counted to an encoded form.
void AddCopiedLineTimes(std::string& encoded, std::vector<LineKey> keys);
// The times of a log as a copy of it holds them: all its lines, none its own.
std::string CopiedLineTimes(const std::string& encoded);
// Whether an encoded form holds lines another log counted.
bool HoldsCopiedLines(std::string_view encoded);
// Adds counts to an encoded form: per key the larger of the two when
// `larger` (the same lines known twice), else their sum.
void MergeLineTimes(std::string& encoded, const std::string& other, bool larger);

// What a family counted, line key by line key, by the retired entries that
// counted it, and what its logs continuing hold of it: what a judged log may
// hold without adding. A line of a judged log is the same line as one of its
// key that a log of the family held when it was counted last and holds no
// more (masked, cut, rotated and then masked); else it was counted when the
// family counted more lines of its key than its logs continuing still hold
// (the rest are other lines: copies of one line count once). A log
// continuing counted its own lines itself, so they stand on both sides and
// drop out: what it holds of the retired entries' count is what it holds as
// copies. Lines of no known content (counted before the hashes were kept)
// stand for any line of their second. Each line judged takes one, or is new.
class FamilyAllowance {
public:
    // `times` of a retired entry (its name) of the family; `lastHeld`: what a
    // log held when it was counted last, retired by this run.
    void Add(const std::string& entry, const LineTimes& times, bool lastHeld);
    // The encoded times of a retired entry (not retired by this run) whose
    // lines lie between the seconds `first` and `last`: read only when a
    // line judged lies near them, as a family's counted lines can be many.
    void AddLater(const std::string& entry, const std::string& encoded, int64_t first, int64_t last);
    // The encoded times of an entry whose log continues (its lines between
    // `first` and `last`, 0 and 0: not known): the lines it counted and
    // still holds, which a judged log holding the family's lines holds as
    // copies of them, and the lines it holds as copies (AddHeld). Read when
    // a line of their days is judged.
    void AddContinuing(const std::string& entry, const std::string& encoded, int64_t first, int64_t last);
    // `times` of an entry whose log continues: the lines it holds as a copy
    // of what another entry counted, still there unchanged.
    void AddHeld(const LineTimes& times);
    // The encoded times of an entry of another family whose log continues
    // and holds copies of lines (a backup beside the log, access.log.bak):
    // a line it holds is still there, so no line of this family was edited
    // into another where it stood. Read when a line of their days is judged.
    void AddHeldElsewhere(const std::string& entry, const std::string& encoded, int64_t first, int64_t last);
    // Sorts what was added; call once before Take.
    void Seal();
    // `times` of an entry of the family that holds as copies lines a log
    // read on counted (a retired entry, or one whose log continues): the
    // two hold one log's lines, an older copy of it put back or the log
    // itself cut short and whole again. What it counted at a second is that
    // log's first, and for no other log. Returns the number Take knows it by.
    uint32_t AddKin(const std::string& entry, const LineTimes& times);
    bool Empty() const { return m_rows.empty() && m_spans.empty() && m_copied.empty() && m_later.empty(); }
    // Whether a line of this key was counted already; if so it is taken.
    // `Copied`: a line another log counted and still holds, which a log
    // retired by this run held too (it holds it edited): no entry gives it up.
    // `kin`: the judged log's kin (AddKin). `own`: the entries of the judged
    // log itself as it was counted last, retired by this run because it was
    // edited where it lies: only where no line of the same content is left
    // at that second does a line there take one of its lines of other
    // content (a line edited beyond its address), and a line of that content
    // found later takes its line back, the edited one taking another.
    enum class Took { New, Counted, Copied };
    // `holdsFamilyLines`: the judged log holds lines the family counted (its
    // first lines are such): it is a log of them, masked, cut or copied,
    // and a line of theirs is not counted again. A log that does not is
    // another log (a rotation's new log): a line equal to one counted (a
    // monitor's check at the rotation's second) is its own.
    // `self`: the judged log's own entry among the logs continuing (none:
    // kNoSource), whose lines are no copies of its own.
    // `ahead`: how many lines of a key the judged log holds after the one
    // judged (asked only before a line takes one of its own lines of other
    // content): a line still to come was not edited away.
    // `held`: how many lines the judged log holds in all (asked with
    // `ahead`). Where it holds as many as an entry of its own counted, none
    // was cut away: a line of that entry that it no longer holds was edited
    // in it, even where a copy beside it (a backup) still holds the line.
    static constexpr uint32_t kNoSource = UINT32_MAX;
    using LinesAhead = std::function<uint32_t(LineKey)>;
    using LinesHeld = std::function<int64_t()>;
    Took Take(LineKey key, const std::vector<uint32_t>& kin = {}, const std::vector<uint32_t>& own = {},
              bool holdsFamilyLines = true, uint32_t self = kNoSource, const LinesAhead& ahead = {},
              const LinesHeld& held = {});
    // Whether the family counted a line of this key (other than `self`), or
    // holds it as a copy. Call after Seal.
    bool Holds(LineKey key, uint32_t self = kNoSource);
    // Whether `source` itself counted a line of this key (or one of no known
    // content at its second). Call after Seal.
    bool CountedBy(LineKey key, uint32_t source);
    // How many lines of this key the family's entries counted or its logs
    // hold as copies (of those not taken yet). Call after Seal.
    uint64_t LinesOf(LineKey key);
    // Whether `source` counted a line of this key or held it as a copy of
    // another log's. Call after Seal.
    bool HeldBy(LineKey key, uint32_t source);
    // Whether the lines of `head` (a judged log's first lines) lie, second
    // by second, where the first lines `source` counted and still gives lie,
    // over more than one second: the log it counted, every line of its head
    // edited beyond the address. Call after Seal.
    bool BeginsWhere(const std::vector<LineKey>& head, uint32_t source);
    // The number Take knows a source by, if it was added (`continuing`: one
    // added by AddContinuing).
    bool SourceNumber(const std::string& entry, uint32_t& number, bool continuing = false) const;
    // What was taken since the last call, per entry it came from: the
    // keys taken of entries that know them and the lines of spans. The
    // entries give them up to the judged log.
    struct Taken {
        std::map<std::string, std::vector<LineKey>> keys;
        std::map<std::string, int64_t> spanLines;
    };
    Taken TakeTaken();
    // How many lines Take took for lines of other content so far (a line
    // edited beyond its address taking the counted line it stands for).
    uint64_t EditedLinesTaken() const { return m_editedTaken; }

private:
    struct Row {
        LineKey key;
        uint32_t source;
        uint32_t left;
        uint32_t takenByOther = 0;  // taken by lines of other content (edited ones)
    };
    struct Span {
        uint32_t source;
        int64_t first;
        int64_t last;
        int64_t left;
    };
    std::vector<std::string> m_sources;  // entry names
    std::vector<bool> m_lastHeld;
    std::vector<bool> m_kinOnly;         // lines given to its kin alone
    std::vector<bool> m_continuing;      // a log continuing: its lines are copied, never given up
    std::vector<bool> m_elsewhere;       // a log of another family continuing: only what it holds as copies
    std::vector<int64_t> m_counted;      // lines a source held, its own and copies (of those added whole)
    bool m_heldSummed = true;
    bool m_sorted = false;
    std::vector<Row> m_rows;             // by key
    std::vector<KeyCount> m_held;        // by key, summed
    std::vector<KeyCount> m_heldElsewhere;  // by key, summed as m_held is: copies held by other families' logs
    std::vector<KeyCount> m_copied;      // by key, summed: copied lines of lastHeld sources
    std::vector<std::pair<LineKey, uint32_t>> m_copiedBy;  // by key: which lastHeld source held each
    std::vector<Span> m_spans;
    Taken m_taken;
    uint64_t m_editedTaken = 0;
    uint32_t SourceOf(const std::string& entry, bool lastHeld, bool continuing = false);
    void AddContinuingTimes(uint32_t source, const LineTimes& times);
    // A continuing source's times, read when a line of their days is judged
    // (now when the days are not known).
    void AddContinuingLater(uint32_t source, const std::string& encoded, int64_t first, int64_t last);
    // Entries read when a line of a day near theirs is judged.
    struct Later {
        uint32_t source;
        int64_t firstDay;
        int64_t lastDay;
        std::string encoded;
        bool loaded = false;
    };
    std::vector<Later> m_later;
    std::set<int64_t> m_daysLoaded;
    void LoadDayOf(int64_t second);
    void Sort();
    // A line of `source` at this second of other content than `key` that no
    // log holds now: a row it counted (returned), or a line it held as a
    // copy (taken from m_copied: `copy` set).
    Row* TakeOfOtherContent(int64_t second, uint32_t source, LineKey key, const LinesAhead& ahead,
                            const LinesHeld& held, bool* copy = nullptr);
    // Whether a row of the key (or of no known content at its second) is of
    // a source `wanted` accepts. Call after LoadDayOf and Sort.
    template <class Wanted>
    bool AnyRowOf(LineKey key, Wanted wanted) const;
};

// Takes `keys` (counts) away from the entries' times, in the order given,
// each giving as many as it has: the lines counted there went to another log.
// An entry keeps what it gave up as copied lines.
// Returns what no entry had.
std::vector<KeyCount> GiveUpLineTimes(std::vector<std::string*> encodedOfEntries, std::vector<KeyCount> keys);
// Keys in any order as counts per key, ascending.
std::vector<KeyCount> CountKeys(std::vector<LineKey> keys);
// The count of a key in counts sorted by key; null when it is not there.
KeyCount* AtKey(std::vector<KeyCount>& counts, LineKey key);
