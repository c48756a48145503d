#include "settings/AgentRules.h"

#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "foundation/Wildcard.h"

#include <boost/regex.hpp>

#ifdef NVL_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

#include <algorithm>
#include <bit>
#include <optional>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view TrimView(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// At the '[' that opens a class: steps over a '^' and a ']' right after it,
// which is a member of the class, not its end.
void SkipClassOpening(std::string_view pattern, std::size_t& i)
{
    if (i + 1 < pattern.size() && pattern[i + 1] == '^')
        ++i;
    if (i + 1 < pattern.size() && pattern[i + 1] == ']')
        ++i;
}

} // namespace

// ---------------------------------------------------------------- COptionsAgentNode

COptionsAgentNode::COptionsAgentNode() = default;

COptionsAgentNode::~COptionsAgentNode()
{
    FreeRuleRegex();
}

void COptionsAgentNode::FreeRuleRegex()
{
    m_regex.reset();
}

std::string RequiredRegexText(std::string_view pattern)
{
    std::string best, run;
    auto endRun = [&] {
        if (run.size() > best.size())
            best = run;
        run.clear();
    };
    // Skips a group or a class from its opening byte to its closing one;
    // false when it does not close.
    auto skipNested = [&](std::size_t& i) {
        int depth = 0;
        bool inClass = false;
        for (; i < pattern.size(); ++i) {
            const char c = pattern[i];
            if (c == '\\') {
                ++i;
                continue;
            }
            if (inClass) {
                if (c == ']') {
                    inClass = false;
                    if (depth == 0)
                        return true;
                }
                continue;
            }
            if (c == '[') {
                inClass = true;
                SkipClassOpening(pattern, i);
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth <= 0) {
                return depth == 0;
            }
        }
        return false;
    };
    // A mode that ignores white space changes what a run means.
    for (std::size_t at = pattern.find("(?"); at != std::string_view::npos; at = pattern.find("(?", at + 2)) {
        for (std::size_t j = at + 2; j < pattern.size() && (std::isalpha(static_cast<unsigned char>(pattern[j])) || pattern[j] == '-'); ++j)
            if (pattern[j] == 'x')
                return {};
    }
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
        case '|':
            // An alternative at the top: no text is required.
            return {};
        case '(':
        case '[':
            endRun();
            if (!skipNested(i))
                return {};
            break;
        case '?':
        case '*':
        case '{':
            // The character before may be left out.
            if (!run.empty())
                run.pop_back();
            endRun();
            if (c == '{') {
                const std::size_t close = pattern.find('}', i);
                if (close == std::string_view::npos)
                    return {};
                i = close;
            }
            break;
        case '+':
            endRun();
            break;
        case '.':
        case '^':
        case '$':
        case ')':
        case ']':
        case '}':
            endRun();
            break;
        case '\\': {
            if (i + 1 >= pattern.size())
                return {};
            const unsigned char next = static_cast<unsigned char>(pattern[i + 1]);
            ++i;
            if (std::isalnum(next) || next >= 0x80) {
                // A class, an assertion, a reference or a coded character.
                if (next == 'Q')
                    return {};
                endRun();
            } else if (next == '<' || next == '>' || next == '`' || next == '\'') {
                // Boost's word start and end and buffer start and end:
                // zero-width, not the character.
                endRun();
            } else {
                run += static_cast<char>(next);
            }
            break;
        }
        default:
            if (static_cast<unsigned char>(c) >= 0x80)
                endRun();
            else
                run += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            break;
        }
    }
    endRun();
    return best;
}

bool COptionsAgentNode::SetPattern(std::string_view pattern, int32_t kind, bool negate, bool stop)
{
    FreeRuleRegex();
    m_negate = negate;
    m_stop = stop;
    m_kind = kind;
    m_key.assign(pattern);
    m_requiredText.clear();
    if (kind != Regex)
        return true;
    m_requiredText = RequiredRegexText(pattern);
    try {
        m_regex = std::make_unique<boost::regex>(pattern.begin(), pattern.end(),
                                                 boost::regex::perl | boost::regex::icase);
    } catch (const std::exception&) {
        m_regex.reset();
        return false;
    }
    return true;
}

bool COptionsAgentNode::Match(std::string_view input, std::string_view lower, std::string& result) const
{
    // The result is only copied for a rule that applies: most rules of a
    // long table do not, and the walk stays cheap.
    if (m_kind == Regex) {
        if (!m_regex) {
            if (m_negate)
                result = m_value;
            return m_negate;
        }
        bool found = false;
        boost::match_results<std::string_view::const_iterator> match;
        try {
            found = boost::regex_search(input.begin(), input.end(), match, *m_regex);
        } catch (const std::exception&) {
            // The engine gives up on expressions that would take too long
            // (its complexity limit): that is no match.
            found = false;
        }
        if (found == m_negate)
            return false;
        if (found && m_value.find('\\') != std::string::npos) {
            std::vector<std::string_view> groups;
            groups.reserve(match.size());
            for (std::size_t i = 0; i < match.size(); ++i) {
                if (match[i].matched)
                    groups.emplace_back(&*match[i].first,
                                        static_cast<std::size_t>(match[i].second - match[i].first));
                else
                    groups.emplace_back();
            }
            result = ExpandRegexGroups(m_value, groups);
        } else {
            result = m_value;
        }
        return true;
    }
    if (m_key.empty())
        return false;
    bool found;
    if (m_kind == Wildcard)
        found = WildcardMatch(std::string_view(m_key), lower, true);
    else
        found = lower.find(m_key) != std::string_view::npos;
    if (found == m_negate)
        return false;
    result = m_value;
    return true;
}

std::string ExpandRegexGroups(std::string_view result, std::span<const std::string_view> groups)
{
    if (result.find('\\') == std::string_view::npos)
        return std::string(result);
    std::string out;
    out.reserve(result.size() + 32);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const char c = result[i];
        if (c != '\\' || i + 1 >= result.size()) {
            out += c;
            continue;
        }
        const char n = result[i + 1];
        if (n == '\\') {
            out += '\\';
            ++i;
        } else if (n >= '0' && n <= '9') {
            const auto group = static_cast<std::size_t>(n - '0');
            if (group < groups.size())
                out.append(groups[group]);
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// ---------------------------------------------------------------- CAgentRuleTable

CAgentRuleTable::CAgentRuleTable() = default;

CAgentRuleTable::~CAgentRuleTable()
{
    FlushCache();
}

void CAgentRuleTable::EnableMemo(bool on)
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    m_memoOn = on;
    m_memoValid = false;
    m_memo.clear();
}

void CAgentRuleTable::FlushCache()
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    m_cache.Clear();
    m_memoValid = false;
    m_memo.clear();
    m_lastResult.clear();
}

void CAgentRuleTable::Clear()
{
    FlushCache();
    m_rules.clear();
    std::lock_guard<std::mutex> guard(m_prefilterLock);
    m_prefilter.reset();
}

std::size_t CAgentRuleTable::GetCacheSize() const
{
    std::lock_guard<std::mutex> guard(m_cacheLock);
    return m_cache.Size();
}

bool CAgentRuleTable::AddRuleLine(std::string_view rawLine)
{
    const std::string_view line = TrimView(rawLine);
    std::size_t sep = line.find('=');
    if (sep == std::string_view::npos || sep == 0)
        return false;
    if (line.find('=', sep + 1) != std::string_view::npos) {
        // A pattern holding '=' is told from its result by writing "= ".
        const std::size_t spaced = line.find("= ");
        if (spaced != std::string_view::npos && spaced > 0)
            sep = spaced;
    }

    std::size_t end = sep; // markers are read backwards from here
    int32_t kind = COptionsAgentNode::Substring;
    bool negate = false;
    bool stop = false;
    if (end > 0 && line[end - 1] == '~') {
        kind = COptionsAgentNode::Regex;
        --end;
    } else if (end > 0 && line[end - 1] == '$') {
        kind = COptionsAgentNode::Wildcard;
        --end;
    }
    if (end > 0 && line[end - 1] == '!') {
        negate = true;
        --end;
    }
    if (end > 0 && line[end - 1] == '#') {
        stop = true;
        --end;
    }
    std::string_view pattern = line.substr(0, end);
    while (!pattern.empty() && IsBlank(pattern.back()))
        pattern.remove_suffix(1);
    if (pattern.empty())
        return false;
    std::string_view result = line.substr(sep + 1);
    while (!result.empty() && IsBlank(result.front()))
        result.remove_prefix(1);

    auto node = std::make_unique<COptionsAgentNode>();
    if (!node->SetPattern(pattern, kind, negate, stop))
        return false;
    node->SetValue(result);
    if (!m_rules.empty())
        m_rules.back()->next = node.get();
    m_rules.push_back(std::move(node));
    std::lock_guard<std::mutex> guard(m_prefilterLock);
    m_prefilter.reset();
    return true;
}

bool CAgentRuleTable::LoadFile(const std::string& path)
{
    FlushCache();
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line))
        AddRuleLine(line);
    return !m_rules.empty();
}

bool CAgentRuleTable::LoadText(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = TrimView(text.substr(start, end - start));
        if (!piece.empty())
            AddRuleLine(piece);
        start = end + 1;
    }
    return !m_rules.empty();
}

namespace {

// Which byte pairs (hashed into 4096 bits) and single bytes a text holds. A
// substring rule whose first pair, or only byte, the text lacks cannot match,
// so most of a long rule table is passed over without a search.
class BytePairSet {
public:
    explicit BytePairSet(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char a = static_cast<unsigned char>(text[i]);
            m_bytes[a >> 6] |= uint64_t{1} << (a & 63);
            if (i + 1 < text.size())
                SetPair(a, static_cast<unsigned char>(text[i + 1]));
        }
    }

    // False only when the pattern cannot occur in the text.
    bool MayHold(std::string_view pattern) const
    {
        if (pattern.empty())
            return true;
        const unsigned char a = static_cast<unsigned char>(pattern[0]);
        if (!(m_bytes[a >> 6] & (uint64_t{1} << (a & 63))))
            return false;
        if (pattern.size() == 1)
            return true;
        const unsigned h = Hash(a, static_cast<unsigned char>(pattern[1]));
        return (m_pairs[h >> 6] & (uint64_t{1} << (h & 63))) != 0;
    }

private:
    static unsigned Hash(unsigned char a, unsigned char b) { return ((a * 67u) ^ b) & 4095u; }
    void SetPair(unsigned char a, unsigned char b)
    {
        const unsigned h = Hash(a, b);
        m_pairs[h >> 6] |= uint64_t{1} << (h & 63);
    }

    uint64_t m_bytes[4] = {};
    uint64_t m_pairs[64] = {};
};

// A plain substring rule that is not negated applies only when its pattern
// is in the lower-cased input.
bool CannotApply(const COptionsAgentNode& rule, const BytePairSet& present, std::string_view lower)
{
    if (rule.IsNegated())
        return false;
    if (rule.GetKind() == COptionsAgentNode::Substring)
        return !present.MayHold(rule.GetKey());
    // An expression needs its required text: far cheaper to look for than
    // running the expression, which most rules of a table fail.
    const std::string& required = rule.GetRequiredText();
    return rule.GetKind() == COptionsAgentNode::Regex && !required.empty() &&
           (!present.MayHold(required) || lower.find(required) == std::string_view::npos);
}

// Whether the multi-pattern engine reads the expression as the rule's own
// engine does, or more widely: only then may its pass rule the expression
// out (case may be switched with "(?i" and "(?-i"). The two differ on
// Boost's own escapes (\< \> \` \' \l \u \h \v
// ...), "{,n}", references, "(?" forms beyond groups, look-arounds and
// case, and on backspace in a class; such an expression is always run.
// (Inputs holding control characters, where the two also differ on line
// ends and white space, are never passed through the engine.)
bool EngineReadsAlike(std::string_view pattern)
{
    if (pattern.find("{,") != std::string_view::npos)
        return false;
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
        if (c == '\\') {
            if (++i >= pattern.size())
                return false;
            const char e = pattern[i];
            if (e == '<' || e == '>' || e == '`' || e == '\'')
                return false;  // Boost's word and buffer edges
            if (!std::isalnum(static_cast<unsigned char>(e)))
                continue;  // an escaped sign is that sign in both
            switch (e) {
            case 'd': case 'D': case 'w': case 'W': case 's': case 'S': case 'n': case 't': case 'r':
                continue;
            case 'b': case 'B': case 'A': case 'z': case 'Z':
                if (inClass)
                    return false;
                continue;
            case 'x':
                continue;
            default:
                return false;
            }
        }
        if (inClass) {
            if (c == '[' && i + 1 < pattern.size() && (pattern[i + 1] == '.' || pattern[i + 1] == '='))
                return false;  // collating elements
            if (c == '[' && i + 1 < pattern.size() && pattern[i + 1] == ':') {
                const std::size_t close = pattern.find(":]", i + 2);
                if (close == std::string_view::npos)
                    return false;
                i = close + 1;
                continue;
            }
            if (c == ']')
                inClass = false;
            continue;
        }
        if (c == '[') {
            inClass = true;
            SkipClassOpening(pattern, i);
        } else if (c == '(' && i + 1 < pattern.size() && pattern[i + 1] == '?') {
            const std::string_view rest = pattern.substr(i + 2);
            if (!(rest.starts_with(":") || rest.starts_with("=") || rest.starts_with("!") ||
                  rest.starts_with("<=") || rest.starts_with("<!") || rest.starts_with("i)") ||
                  rest.starts_with("i:") || rest.starts_with("-i)") || rest.starts_with("-i:")))
                return false;
        }
    }
    return !inClass;
}

[[maybe_unused]] bool HasBit(const std::vector<uint64_t>& bits, std::size_t index)
{
    return (bits[index >> 6] >> (index & 63)) & 1;
}

[[maybe_unused]] void SetBit(std::vector<uint64_t>& bits, std::size_t index)
{
    bits[index >> 6] |= uint64_t{1} << (index & 63);
}

// What one pass over the rules found, by bits of rule indexes: the
// substring patterns present, the expressions that may match, and the
// rules to look at (those and the rules tried for every input).
struct PassBits {
    std::vector<uint64_t> found;
    std::vector<uint64_t> mayMatch;
    std::vector<uint64_t> candidates;
};

} // namespace

#ifdef NVL_HAVE_HYPERSCAN

// The pass over all rules at once: the substring patterns exactly, over the
// lower-cased input, and the expressions the engine reads alike as a
// superset, over the input as it came. Pattern ids are rule indexes.
struct CAgentRuleTable::RegexPrefilter {
    hs_database_t* database = nullptr;  // the expressions
    hs_database_t* literals = nullptr;  // the substring patterns
    // The rule count the pass was made for.
    std::size_t rules = 0;
    // Bits by rule index: the rules of each database, and the rules tried for
    // every input (wildcards, negated rules, rules neither database takes).
    std::vector<uint64_t> inRegexPass;
    std::vector<uint64_t> inLiteralPass;
    std::vector<uint64_t> alwaysTry;
    std::vector<std::size_t> outside;

    RegexPrefilter() = default;
    RegexPrefilter(const RegexPrefilter&) = delete;
    RegexPrefilter& operator=(const RegexPrefilter&) = delete;
    ~RegexPrefilter()
    {
        hs_free_database(database);
        hs_free_database(literals);
    }

    // Sets a bit by rule index for each pattern of the database found in the
    // text (none for a null database); false when the text was not scanned.
    // The expressions are not scanned over a text with control characters,
    // where the two engines differ on line ends and white space.
    bool Scan(const hs_database_t* db, std::string_view text, bool expressions, std::vector<uint64_t>& bits) const;

    // The rules that may apply to the input, in bits; false when the input
    // could not be scanned (the rules are then walked).
    bool Candidates(std::string_view input, std::string_view lower, PassBits& bits) const
    {
        if (!Scan(literals, lower, false, bits.found))
            return false;
        if (!Scan(database, input, true, bits.mayMatch))
            bits.mayMatch = inRegexPass;  // every expression is run
        bits.candidates.resize(bits.found.size());
        for (std::size_t w = 0; w < bits.candidates.size(); ++w)
            bits.candidates[w] = alwaysTry[w] | bits.found[w] | bits.mayMatch[w];
        return true;
    }

    // Whether a candidate rule applies, as its Match answers.
    bool Applies(const COptionsAgentNode& rule, std::size_t index, const PassBits& bits, std::string_view input,
                 std::string_view lower, std::string& result) const
    {
        bool applies;
        if (HasBit(inLiteralPass, index)) {
            applies = HasBit(bits.found, index) != rule.IsNegated();
        } else if (HasBit(inRegexPass, index) && !HasBit(bits.mayMatch, index)) {
            // Ruled out: a negated expression applies with its plain result.
            applies = rule.IsNegated();
        } else {
            const std::string& required = rule.GetRequiredText();
            if (!rule.IsNegated() && rule.GetKind() == COptionsAgentNode::Regex && !required.empty() &&
                lower.find(required) == std::string_view::npos)
                return false;
            return rule.Match(input, lower, result);
        }
        if (applies)
            result = rule.GetValue();
        return applies;
    }
};

namespace {

// Superset matching, as the rule's engine reads it: case-insensitive, '.'
// any byte, '^' and '$' at line ends too (there are none in a scanned input).
constexpr unsigned kPrefilterFlags = HS_FLAG_CASELESS | HS_FLAG_DOTALL | HS_FLAG_MULTILINE | HS_FLAG_SINGLEMATCH |
                                     HS_FLAG_PREFILTER | HS_FLAG_ALLOWEMPTY;

// The engine's working memory, one per thread, grown for every database
// the thread scans with.
struct ThreadScratch {
    hs_scratch_t* scratch = nullptr;
    ~ThreadScratch() { hs_free_scratch(scratch); }
};

int NoteMatch(unsigned int id, unsigned long long, unsigned long long, unsigned int, void* context)
{
    auto& bits = *static_cast<std::vector<uint64_t>*>(context);
    bits[id >> 6] |= uint64_t{1} << (id & 63);
    return 0;
}

// Compiles the patterns of the rules in `taken` into one database, ids being
// rule indexes; a pattern the engine refuses moves to `refused` and the rest
// are compiled again. Null when none is left.
template <typename Compile>
hs_database_t* CompileRules(std::vector<std::size_t>& taken, std::vector<std::size_t>& refused, Compile compile)
{
    while (!taken.empty()) {
        hs_database_t* database = nullptr;
        hs_compile_error_t* error = nullptr;
        if (compile(taken, &database, &error) == HS_SUCCESS)
            return database;
        const int bad = error ? error->expression : -1;
        hs_free_compile_error(error);
        if (bad < 0 || static_cast<std::size_t>(bad) >= taken.size()) {
            // Not the fault of one pattern: every one is tried in turn.
            refused.insert(refused.end(), taken.begin(), taken.end());
            taken.clear();
            break;
        }
        refused.push_back(taken[static_cast<std::size_t>(bad)]);
        taken.erase(taken.begin() + bad);
    }
    return nullptr;
}

} // namespace

bool CAgentRuleTable::RegexPrefilter::Scan(const hs_database_t* db, std::string_view text, bool expressions,
                                           std::vector<uint64_t>& bits) const
{
    bits.assign((rules + 63) / 64, 0);
    if (!db)
        return true;
    if (text.size() > 0xFFFFFFFFu)
        return false;
    if (expressions) {
        for (const char c : text) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return false;
        }
    }
    // The scratch was last made fit for this database: no need to ask.
    thread_local ThreadScratch local;
    thread_local const hs_database_t* fitted[16] = {};
    bool fits = false;
    for (const hs_database_t* known : fitted)
        fits = fits || known == db;
    if (!fits) {
        if (hs_alloc_scratch(db, &local.scratch) != HS_SUCCESS)
            return false;
        std::copy(fitted, fitted + 15, fitted + 1);
        fitted[0] = db;
    }
    hs_error_t scanned =
        hs_scan(db, text.data(), static_cast<unsigned int>(text.size()), 0, local.scratch, NoteMatch, &bits);
    if (scanned == HS_INVALID && hs_alloc_scratch(db, &local.scratch) == HS_SUCCESS) {
        // A new database where an old one was: the scratch is made fit again.
        bits.assign(bits.size(), 0);
        scanned = hs_scan(db, text.data(), static_cast<unsigned int>(text.size()), 0, local.scratch, NoteMatch, &bits);
    }
    return scanned == HS_SUCCESS;
}

std::shared_ptr<const CAgentRuleTable::RegexPrefilter> CAgentRuleTable::Prefilter() const
{
    std::lock_guard<std::mutex> guard(m_prefilterLock);
    if (!m_prefilterOn)
        return nullptr;
    if (m_prefilter && m_prefilter->rules == m_rules.size())
        return m_prefilter;
    auto made = std::make_shared<RegexPrefilter>();
    made->rules = m_rules.size();
    const std::size_t words = (m_rules.size() + 63) / 64;
    made->inRegexPass.assign(words, 0);
    made->inLiteralPass.assign(words, 0);
    made->alwaysTry.assign(words, 0);
    std::vector<std::size_t> expressions, literals, refusedLiterals;
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const COptionsAgentNode& rule = *m_rules[i];
        const bool expression = rule.GetKind() == COptionsAgentNode::Regex && rule.HasRegex();
        if (rule.GetKind() == COptionsAgentNode::Substring && !rule.GetKey().empty()) {
            literals.push_back(i);
        } else if (expression && EngineReadsAlike(rule.GetKey()) && rule.GetKey().find('\0') == std::string::npos) {
            expressions.push_back(i);
        } else {
            SetBit(made->alwaysTry, i);
            if (expression)
                made->outside.push_back(i);
        }
        // A negated rule applies when its pattern is not found: it is
        // looked at for every input.
        if (rule.IsNegated())
            SetBit(made->alwaysTry, i);
    }
    made->database = CompileRules(expressions, made->outside, [&](const std::vector<std::size_t>& taken,
                                                                  hs_database_t** out, hs_compile_error_t** error) {
        std::vector<const char*> patterns;
        std::vector<unsigned> flags, ids;
        for (const std::size_t rule : taken) {
            patterns.push_back(m_rules[rule]->GetKey().c_str());
            flags.push_back(kPrefilterFlags);
            ids.push_back(static_cast<unsigned>(rule));
        }
        return hs_compile_multi(patterns.data(), flags.data(), ids.data(), static_cast<unsigned>(taken.size()),
                                HS_MODE_BLOCK, nullptr, out, error);
    });
    // The patterns are matched exactly as written, over the lower-cased
    // input, as the walk looks for them.
    made->literals = CompileRules(literals, refusedLiterals, [&](const std::vector<std::size_t>& taken,
                                                                hs_database_t** out, hs_compile_error_t** error) {
        std::vector<const char*> patterns;
        std::vector<std::size_t> lengths;
        std::vector<unsigned> flags, ids;
        for (const std::size_t rule : taken) {
            patterns.push_back(m_rules[rule]->GetKey().data());
            lengths.push_back(m_rules[rule]->GetKey().size());
            flags.push_back(HS_FLAG_SINGLEMATCH);
            ids.push_back(static_cast<unsigned>(rule));
        }
        return hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(),
                                    static_cast<unsigned>(taken.size()), HS_MODE_BLOCK, nullptr, out, error);
    });
    for (const std::size_t rule : expressions)
        SetBit(made->inRegexPass, rule);
    for (const std::size_t rule : literals)
        SetBit(made->inLiteralPass, rule);
    for (const std::size_t rule : refusedLiterals)
        SetBit(made->alwaysTry, rule);
    for (const std::size_t rule : made->outside)
        SetBit(made->alwaysTry, rule);
    std::sort(made->outside.begin(), made->outside.end());
    made->outside.erase(std::unique(made->outside.begin(), made->outside.end()), made->outside.end());
    m_prefilter = made;
    return m_prefilter;
}

#else

struct CAgentRuleTable::RegexPrefilter {
    std::vector<std::size_t> outside;
    bool Candidates(std::string_view, std::string_view, PassBits&) const { return false; }
    bool Applies(const COptionsAgentNode&, std::size_t, const PassBits&, std::string_view, std::string_view,
                 std::string&) const
    {
        return false;
    }
};

std::shared_ptr<const CAgentRuleTable::RegexPrefilter> CAgentRuleTable::Prefilter() const
{
    return nullptr;
}

#endif

bool CAgentRuleTable::HasRegexEngine()
{
#ifdef NVL_HAVE_HYPERSCAN
    return true;
#else
    return false;
#endif
}

void CAgentRuleTable::EnableRegexPrefilter(bool on)
{
    std::lock_guard<std::mutex> guard(m_prefilterLock);
    m_prefilterOn = on;
    m_prefilter.reset();
    m_walksBeforePrefilter.store(0, std::memory_order_relaxed);
}

std::vector<std::size_t> CAgentRuleTable::RulesOutsidePrefilter() const
{
    if (const auto prefilter = Prefilter())
        return prefilter->outside;
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        if (m_rules[i]->GetKind() == COptionsAgentNode::Regex && m_rules[i]->HasRegex())
            all.push_back(i);
    }
    return all;
}

std::string CAgentRuleTable::Evaluate(std::string_view input, bool& anyApplied) const
{
    anyApplied = false;
    const std::string lower = LowerAsciiCopy(input);
    std::string result;
    // Once the pass is made, one scan tells which rules may apply and only
    // those are looked at, in file order; before (and when the input cannot
    // be scanned) every rule is walked.
    const auto pass = m_walksBeforePrefilter.load(std::memory_order_relaxed) > 0 &&
                              m_walksBeforePrefilter.fetch_sub(1, std::memory_order_relaxed) > 0
                          ? nullptr
                          : Prefilter();
    thread_local PassBits bits;
    const bool onePass = pass && pass->Candidates(input, lower, bits);
    std::optional<BytePairSet> present;
    if (!onePass)
        present.emplace(lower);
    auto applies = [&](std::size_t index) {
        const COptionsAgentNode& rule = *m_rules[index];
        if (onePass)
            return pass->Applies(rule, index, bits, input, lower, result);
        if (CannotApply(rule, *present, lower))
            return false;
        return rule.Match(input, lower, result);
    };
    // Calls visit(index) on the rules to look at, in order, until it asks to stop.
    auto forEachRule = [&](auto&& visit) {
        if (!onePass) {
            for (std::size_t i = 0; i < m_rules.size(); ++i) {
                if (visit(i))
                    return;
            }
            return;
        }
        for (std::size_t w = 0; w < bits.candidates.size(); ++w) {
            for (uint64_t word = bits.candidates[w]; word != 0; word &= word - 1) {
                if (visit(w * 64 + static_cast<std::size_t>(std::countr_zero(word))))
                    return;
            }
        }
    };
    if (!m_collectAll) {
        forEachRule([&](std::size_t i) { return anyApplied = applies(i); });
        return anyApplied ? result : std::string();
    }

    const char sep = m_separator;
    std::string collected(1, sep);
    std::string probe;
    forEachRule([&](std::size_t i) {
        if (!applies(i))
            return false;
        anyApplied = true;
        for (char& c : result) {
            if (c == sep)
                c = static_cast<char>(sep + 1);
        }
        probe.assign(1, sep);
        probe += result;
        probe += sep;
        if (collected.find(probe) == std::string::npos) {
            collected += result;
            collected += sep;
        }
        return m_rules[i]->IsStop();
    });
    // Drop the separators at both ends.
    if (collected.size() < 2)
        return {};
    return collected.substr(1, collected.size() - 2);
}

std::string CAgentRuleTable::LookupUncached(std::string_view input) const
{
    bool anyApplied = false;
    std::string result = Evaluate(input, anyApplied);
    if (result.empty() && !anyApplied && m_keepInput)
        result.assign(input);
    return result;
}

std::string CAgentRuleTable::Lookup(const char* input)
{
    if (!input)
        return {};
    return Lookup(std::string_view(input));
}

std::string CAgentRuleTable::Lookup(std::string_view input)
{
    {
        std::lock_guard<std::mutex> guard(m_cacheLock);
        if (m_memoOn && m_memoValid && m_memo == input)
            return m_lastResult;
        if (const std::string* found = m_cache.Find(input)) {
            RememberLast(input, *found);
            return *found;
        }
    }

    // The rules do not change while lookups run, so they are walked without the lock.
    std::string result = LookupUncached(input);

    std::lock_guard<std::mutex> guard(m_cacheLock);
    // Another thread may have walked the same input meanwhile.
    if (!m_cache.Find(input))
        m_cache.Store(input, result);
    RememberLast(input, result);
    return result;
}

void CAgentRuleTable::RememberLast(std::string_view input, const std::string& result)
{
    // The memo and the last result are set together, under the lock, so they
    // always belong to each other.
    m_lastResult = result;
    if (m_memoOn) {
        m_memo.assign(input);
        m_memoValid = true;
    }
}

void CAgentRuleTable::WriteSignature(CIniFile& ini, std::string_view section) const
{
    std::size_t index = 0;
    for (const auto& rule : m_rules) {
        std::string value = rule->GetKey();
        value += '\x01';
        value += rule->GetValue();
        value += '\x01';
        value += rule->IsStop() ? '1' : '0';
        value += '\x01';
        value += rule->IsNegated() ? '1' : '0';
        value += '\x01';
        value += std::to_string(rule->GetKind());
        ini.SetValue(section, "Agent" + std::to_string(index), value);
        ++index;
    }
}

// ---------------------------------------------------------------- AgentAnswerMemo

const std::string* AgentAnswerMemo::Find(uint64_t owner, uint32_t round, uint32_t number, std::size_t table) const
{
    if (owner != m_owner || round != m_round || number >= m_byNumber.size() || table >= kTables)
        return nullptr;
    const uint32_t answer = m_byNumber[number][table];
    return answer == 0 ? nullptr : &m_answers[answer - 1];
}

void AgentAnswerMemo::Store(uint64_t owner, uint32_t round, uint32_t number, std::size_t table,
                            const std::string& answer)
{
    if (number >= kNumberLimit || table >= kTables)
        return;
    if (owner != m_owner || m_answers.size() >= kAnswerLimit || m_answerBytes + answer.size() > kAnswerByteLimit) {
        m_answers.clear();
        m_answerIndex.clear();
        m_answerBytes = 0;
        m_byNumber.clear();
    }
    if (owner != m_owner || round != m_round) {
        m_owner = owner;
        m_round = round;
        m_byNumber.clear();
    }
    if (number >= m_byNumber.size()) {
        std::size_t size = m_byNumber.size() < 256 ? 256 : m_byNumber.size() * 2;
        while (size <= number)
            size *= 2;
        m_byNumber.resize(size < kNumberLimit ? size : kNumberLimit, std::array<uint32_t, kTables>{});
    }
    uint32_t index;
    if (const auto found = m_answerIndex.find(answer); found != m_answerIndex.end()) {
        index = found->second;
    } else {
        index = static_cast<uint32_t>(m_answers.size());
        m_answers.push_back(answer);
        try {
            m_answerIndex.emplace(answer, index);
        } catch (...) {
            m_answers.pop_back();
            throw;
        }
        m_answerBytes += answer.size();
    }
    m_byNumber[number][table] = index + 1;
}
