#pragma once

// Rule tables that turn a text (as a rule a user-agent string) into a
// classification: the operating system, the browser, the device type or the
// spider name of a visitor. A table is an ordered list of rules read from a
// rule file or from the rule text of a custom report table; every input it has
// answered is remembered, since the same agent string comes back for thousands
// of hits.
//
// Rule line syntax: pattern[#][!][~|$]=result
//   kind 0 (no marker)  the pattern is a substring of the lower-cased input
//   kind 1 ('$')        the pattern is a wildcard mask over the whole lower-cased input
//   kind 2 ('~')        the pattern is a case-insensitive Perl regular expression
//                       searched in the input as it came; \0-\9 in the result
//                       are replaced by the groups of the match
//   '!'                 negates the test
//   '#'                 ends a collect-all walk after this rule
// When the pattern itself holds '=', the separator is written "= ".

#include "foundation/BoundedTextCache.h"

#include <boost/regex_fwd.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CIniFile;

// Key/value node of rule lists, domain lists and language tables.
class CStrToStrNode {
public:
    CStrToStrNode() = default;
    CStrToStrNode(std::string_view key, std::string_view value) : m_key(key), m_value(value) {}
    virtual ~CStrToStrNode() = default;
    CStrToStrNode(const CStrToStrNode&) = delete;
    CStrToStrNode& operator=(const CStrToStrNode&) = delete;

    void SetKey(std::string_view key) { m_key.assign(key); }
    void SetValue(std::string_view value) { m_value.assign(value); }
    const std::string& GetKey() const { return m_key; }
    const std::string& GetValue() const { return m_value; }

    CStrToStrNode* next = nullptr;

protected:
    std::string m_key;
    std::string m_value;
};

// One rule: the key is the pattern, the value the result.
class COptionsAgentNode : public CStrToStrNode {
public:
    enum Kind : int32_t { Substring = 0, Wildcard = 1, Regex = 2 };

    COptionsAgentNode();
    ~COptionsAgentNode() override;

    // Stores the flags and the pattern; a regular expression is compiled here.
    // False (and no compiled expression) when it does not compile.
    bool SetPattern(std::string_view pattern, int32_t kind, bool negate, bool stop);

    // Whether the rule applies to the input (lower = the input with 'A'-'Z'
    // lower-cased); result receives the rule's result, with the groups of a
    // regular expression filled in. A search that fails (as by the regex
    // engine's complexity limit) counts as no match.
    bool Match(std::string_view input, std::string_view lower, std::string& result) const;

    int32_t GetKind() const { return m_kind; }
    // Of a regular expression: a text (lower-cased) every match contains,
    // empty when none is known. Lets a table skip the expression for an
    // input that lacks the text.
    const std::string& GetRequiredText() const { return m_requiredText; }
    bool IsNegated() const { return m_negate; }
    bool IsStop() const { return m_stop; }
    bool HasRegex() const { return m_regex != nullptr; }

private:
    void FreeRuleRegex();

    std::unique_ptr<boost::regex> m_regex;
    std::string m_requiredText;
    bool m_negate = false;
    bool m_stop = false;
    int32_t m_kind = Substring;
};

// The longest run of plain characters (ASCII, lower-cased) that every match
// of the regular expression must contain, from its top level only: groups,
// classes, escapes of letters and digits, the word and buffer assertions
// "\<", "\>", "\`" and "\'", '.', anchors and characters a
// quantifier makes optional end a run; an alternation outside any group
// gives none. Empty when none is found.
std::string RequiredRegexText(std::string_view pattern);

// The result with "\\" turned into '\' and "\N" (N a digit) into group N of the
// match (groups[0] = the whole match; a group beyond the list or one that took
// no part gives nothing).
std::string ExpandRegexGroups(std::string_view result, std::span<const std::string_view> groups);

class CAgentRuleTable {
public:
    CAgentRuleTable();
    ~CAgentRuleTable();
    CAgentRuleTable(const CAgentRuleTable&) = delete;
    CAgentRuleTable& operator=(const CAgentRuleTable&) = delete;

    // The most inputs the cache holds; past it a new one takes the place of
    // one not asked for lately.
    static constexpr std::size_t kCacheLimit = 16004;

    void SetSeparator(char separator) { m_separator = separator; }
    char GetSeparator() const { return m_separator; }
    void SetCollectAll(bool on) { m_collectAll = on; }
    bool GetCollectAll() const { return m_collectAll; }
    void SetKeepInput(bool on) { m_keepInput = on; }
    bool GetKeepInput() const { return m_keepInput; }
    // The memo answers back-to-back lookups of the same input without hashing
    // (custom report tables turn it on; the four global tables do without).
    void EnableMemo(bool on);

    // Forgets every cached input and result and the memo.
    void FlushCache();
    // Deletes every rule (and the cache).
    void Clear();

    // Parses one rule line and appends the rule; false when the line is not a
    // rule or its expression does not compile (nothing is added).
    bool AddRuleLine(std::string_view line);
    // Flushes the cache and appends the rules of a file; true when the table
    // then holds a rule, false when the file cannot be read.
    bool LoadFile(const std::string& path);
    // Appends the rules of a text whose lines end in CR LF (or LF); true when
    // the table then holds a rule. Does not flush.
    bool LoadText(std::string_view text);

    // The classification of the input; empty when no rule gives one (or the
    // input itself in keep-input mode when no rule applied). Results are
    // returned by value, so a later flush never invalidates them.
    std::string Lookup(std::string_view input);
    // Null gives the empty result.
    std::string Lookup(const char* input);
    // What Lookup would answer, worked out from the rules without the cache
    // (for measurements and tools).
    std::string LookupUncached(std::string_view input) const;

    // Whether one pass of a multi-pattern engine over the input first tells
    // which rules may apply, so that only those are looked at, in file order
    // (on by default where the engine is built in). The substring patterns
    // are found exactly; the expressions the engine reads as the rules' own
    // engine does are ruled out when they cannot match and run when they
    // may; wildcard masks, negated rules and the other expressions are
    // looked at for every input. The answers are the same as the walk over
    // every rule. Making the pass costs about as much as ten thousand walks,
    // so by default it is made only after the table has walked that many
    // inputs (a log of few distinct agents never needs it); asking for it
    // here makes it at the next walk, and turning it off walks every rule.
    void EnableRegexPrefilter(bool on);
    // The expression rules (indexes) that the pass does not take, run for
    // every input; every expression rule when the engine is not built in or
    // the pass is off.
    std::vector<std::size_t> RulesOutsidePrefilter() const;
    // Whether the engine of that pass is built in.
    static bool HasRegexEngine();

    // One value per rule, "Agent<index>" = pattern, result, stop, negate and
    // kind joined by the byte 0x01.
    void WriteSignature(CIniFile& ini, std::string_view section) const;

    std::size_t GetRuleCount() const { return m_rules.size(); }
    const COptionsAgentNode* GetRule(std::size_t index) const { return m_rules[index].get(); }
    std::size_t GetCacheSize() const;

private:
    struct RegexPrefilter;
    // The pass over the rules as they are now, made on first use after a
    // change; null when it is off or not built in.
    std::shared_ptr<const RegexPrefilter> Prefilter() const;
    std::string Evaluate(std::string_view input, bool& anyApplied) const;
    void RememberLast(std::string_view input, const std::string& result);

    char m_separator = '\x01';
    bool m_collectAll = false;
    bool m_keepInput = false;

    std::vector<std::unique_ptr<COptionsAgentNode>> m_rules;

    bool m_prefilterOn = true;
    // Walks still to come before the pass is made (see EnableRegexPrefilter).
    mutable std::atomic<int32_t> m_walksBeforePrefilter{8192};
    // Made by the first walk after the rules change, shared by the threads
    // that walk at the same time.
    mutable std::mutex m_prefilterLock;
    mutable std::shared_ptr<const RegexPrefilter> m_prefilter;

    // Held only around the cache and the memo: lookups from several worker
    // threads share one table.
    mutable std::mutex m_cacheLock;
    // Answers by input, up to the limit; when full, a new answer replaces
    // one not asked for lately, so agents still in use stay and a log with
    // fewer distinct agents than the limit costs one rule walk per agent.
    BoundedTextCache m_cache{kCacheLimit};
    bool m_memoOn = false;
    bool m_memoValid = false;
    std::string m_memo;
    std::string m_lastResult;
};

// Answers of the four agent rule tables (spider, operating system, browser,
// device type) by the agent's number in a round of a text numbering, for
// one thread: an agent asked about again in the round is neither hashed nor
// walked. Numbers are only valid in their round, so a new round (or a new
// owner, whose rules may differ) forgets every number. Holds agents up to
// kNumberLimit; the distinct answers are kept once each.
class AgentAnswerMemo {
public:
    static constexpr std::size_t kTables = 4;
    static constexpr uint32_t kNumberLimit = 1u << 17;

    // The answer of the table for the agent of that number, null when not
    // remembered. Valid until the next Store.
    const std::string* Find(uint64_t owner, uint32_t round, uint32_t number, std::size_t table) const;
    // Remembers the answer (numbers from kNumberLimit on are not kept).
    void Store(uint64_t owner, uint32_t round, uint32_t number, std::size_t table, const std::string& answer);

private:
    // Distinct answers kept before all are forgotten.
    static constexpr std::size_t kAnswerLimit = 1u << 16;
    static constexpr std::size_t kAnswerByteLimit = std::size_t{4} << 20;

    uint64_t m_owner = 0;
    uint32_t m_round = 0;
    // By number, per table: the answer's index + 1, 0 when not known.
    std::vector<std::array<uint32_t, kTables>> m_byNumber;
    std::vector<std::string> m_answers;
    std::unordered_map<std::string, uint32_t> m_answerIndex;
    std::size_t m_answerBytes = 0;
};
