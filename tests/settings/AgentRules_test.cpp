#include <gtest/gtest.h>

#include "foundation/IniFile.h"
#include "settings/AgentRules.h"
#include "util/TempDir.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>


TEST(AgentRuleTable, RuleLineSyntax)
{
    struct Case {
        const char* line;
        bool accepted;
        const char* pattern;
        const char* result;
        int kind;
        bool negate;
        bool stop;
    };
    const Case cases[] = {
        {"mozilla=Firefox", true, "mozilla", "Firefox", 0, false, false},
        {"  windows nt 10.0  =  Windows 10  ", true, "windows nt 10.0", "Windows 10", 0, false, false},
        {"bot#!$=Human", true, "bot", "Human", 1, true, true},
        {"msie (\\d+)~=Internet Explorer \\1", true, "msie (\\d+)", "Internet Explorer \\1", 2, false, false},
        {"x!=Not x", true, "x", "Not x", 0, true, false},
        {"x#=Stop", true, "x", "Stop", 0, false, true},
        // markers only count in the order # ! ~
        {"x!#=r", true, "x!", "r", 0, false, true},
        {"a=b=c", true, "a", "b=c", 0, false, false},
        {"a=b = c", true, "a=b", "c", 0, false, false},
        {"empty result=", true, "empty result", "", 0, false, false},
        {"=Nothing", false, "", "", 0, false, false},
        {"no separator", false, "", "", 0, false, false},
        {"#!~=Only markers", false, "", "", 0, false, false},
        {"(unclosed~=Broken", false, "", "", 0, false, false},
    };
    for (const Case& c : cases) {
        CAgentRuleTable table;
        EXPECT_EQ(table.AddRuleLine(c.line), c.accepted) << c.line;
        if (!c.accepted) {
            EXPECT_EQ(table.GetRuleCount(), 0u) << c.line;
            continue;
        }
        ASSERT_EQ(table.GetRuleCount(), 1u) << c.line;
        const COptionsAgentNode* rule = table.GetRule(0);
        EXPECT_EQ(rule->GetKey(), c.pattern) << c.line;
        EXPECT_EQ(rule->GetValue(), c.result) << c.line;
        EXPECT_EQ(rule->GetKind(), c.kind) << c.line;
        EXPECT_EQ(rule->IsNegated(), c.negate) << c.line;
        EXPECT_EQ(rule->IsStop(), c.stop) << c.line;
    }
}

TEST(AgentRuleTable, MatchingKinds)
{
    struct Case {
        const char* rule;
        const char* input;
        const char* expected;  // empty: no result
    };
    const Case cases[] = {
        {"mozilla=Firefox", "MoZiLLa/5.0", "Firefox"},
        {"Mozilla=Firefox", "Mozilla/5.0", ""},  // kinds 0 and 1 see the lower-cased input
        {"msie (\\d+)~=Internet Explorer \\1", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
         "Internet Explorer 6"},
        {"msie (\\d+)~=Internet Explorer \\0", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)",
         "Internet Explorer MSIE 6"},
        {"msie (\\d+)(x)?~=IE \\2\\\\\\1\\q\\", "MSIE 7", "IE \\7\\q\\"},
        {"bot#!$=Human", "bot", ""},
        {"bot#!$=Human", "robot", "Human"},
        {"bot#!$=Human", "BOT", ""},
        {"*bot*$=Bot", "Googlebot/2.1", "Bot"},
        {"bot$=Bot", "Googlebot/2.1", ""},  // a mask covers the whole text
        {"crawler!~=Person \\1", "a crawler", ""},
        {"crawler!~=Person \\1", "a human", "Person \\1"},  // not expanded when negated
    };
    for (const Case& c : cases) {
        CAgentRuleTable table;
        ASSERT_TRUE(table.AddRuleLine(c.rule)) << c.rule;
        EXPECT_EQ(table.Lookup(c.input), c.expected) << c.rule << " / " << c.input;
    }
}

TEST(AgentRuleTable, FirstMatchWinsAndKeepInput)
{
    CAgentRuleTable table;
    ASSERT_TRUE(table.LoadText("edg/=Edge\r\nchrome/=Chrome\r\nsafari/=Safari\r\nblank=\r\n"));
    EXPECT_EQ(table.GetRuleCount(), 4u);
    EXPECT_EQ(table.Lookup("Mozilla/5.0 Chrome/120.0 Safari/537.36 Edg/120.0"), "Edge");
    EXPECT_EQ(table.Lookup("Mozilla/5.0 Chrome/120.0 Safari/537.36"), "Chrome");
    EXPECT_EQ(table.Lookup("Unknown"), "");
    EXPECT_EQ(table.Lookup(static_cast<const char*>(nullptr)), "");

    table.SetKeepInput(true);
    table.FlushCache();
    EXPECT_EQ(table.Lookup("Unknown"), "Unknown");
    EXPECT_EQ(table.Lookup("a blank one"), "");  // the applying rule's result is empty
}

TEST(AgentRuleTable, CollectAll)
{
    CAgentRuleTable table;
    table.SetCollectAll(true);
    table.SetSeparator('\x02');
    ASSERT_TRUE(table.LoadText("a=A\r\nb=B\r\nc=A\r\nd=x\x02y\r\ne#=E\r\nf=F"));
    EXPECT_EQ(table.Lookup("abcdef"), std::string("A\x02" "B\x02" "x\x03y\x02" "E"));
    EXPECT_EQ(table.Lookup("fc"), "A\x02" "F");
    EXPECT_EQ(table.Lookup("zzz"), "");
}

TEST(AgentRuleTable, ResultsSurviveEvictionAndTheCacheIsBounded)
{
    CAgentRuleTable table;
    table.SetKeepInput(true);
    ASSERT_TRUE(table.AddRuleLine("zz=ZZ"));
    const std::string first = table.Lookup("input 0");
    // Many more distinct inputs than the cache holds, with one input asked
    // for again and again in between: it must stay cached throughout.
    for (std::size_t i = 1; i <= 3 * CAgentRuleTable::kCacheLimit; ++i) {
        EXPECT_EQ(table.Lookup("input " + std::to_string(i)), "input " + std::to_string(i));
        if (i % 1000 == 0) {
            EXPECT_EQ(table.Lookup("kept zz"), "ZZ");
        }
        ASSERT_LE(table.GetCacheSize(), CAgentRuleTable::kCacheLimit + 1);
    }
    // Past the limit only part of the cache goes: at least half stays.
    EXPECT_GE(table.GetCacheSize(), CAgentRuleTable::kCacheLimit / 2);
    const std::size_t before = table.GetCacheSize();
    EXPECT_EQ(table.Lookup("kept zz"), "ZZ");
    EXPECT_EQ(table.GetCacheSize(), before);  // answered from the cache, nothing added
    EXPECT_EQ(first, "input 0");
}

// Substring rules are passed over when the input lacks their first bytes;
// the answers must be those of the full rule walk, negated rules included.
TEST(AgentRuleTable, PrefilteredWalkAnswersAsTheFullWalk)
{
    struct Case {
        const char* rules;
        const char* input;
        const char* expected;
        bool collectAll;
    };
    const Case cases[] = {
        {"xy=A\nbot=B", "Some Bot/1.0", "B", false},
        {"x=A\nb=B", "ABC", "B", false},                // one-byte patterns
        {"zq!=NotZq\nbot=B", "mybot", "NotZq", false},   // negated rule with absent bytes applies
        {"qqq=A\nq=Q\nzz!=Z", "aq", "Q\x02Z", true},
        {"Bot=Upper\nbot=Lower", "BOT", "Lower", false}, // patterns compare against the lower-cased input
        {"ot=OT\nbo$=W", "robot", "OT", false},
        {"abc=A", "xxab", "", false},                     // the pair is there, the pattern is not
    };
    for (const Case& c : cases) {
        CAgentRuleTable table;
        table.SetCollectAll(c.collectAll);
        table.SetSeparator('\x02');
        std::string text = c.rules;
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            ASSERT_TRUE(table.AddRuleLine(text.substr(at, end - at)));
        ASSERT_TRUE(table.AddRuleLine(text.substr(at)));
        EXPECT_EQ(table.Lookup(c.input), c.expected) << c.rules << " / " << c.input;
    }
}

TEST(AgentRuleTable, RequiredTextOfAnExpression)
{
    struct Case {
        const char* pattern;
        const char* required;
    };
    const Case cases[] = {
        {"fbav/(\\d+)", "fbav/"},
        {"\\bline/(\\d+)", "line/"},
        {"Telegram-Android/(\\d+)", "telegram-android/"},     // lower-cased
        {"uc ?browser ?/?(\\d+)", "browser"},                 // a character before '?' may be missing
        {"\\[pinterest/", "[pinterest/"},                     // escaped punctuation is itself
        {"(?:twitter for|twitterandroid)", ""},                // everything inside a group
        {"tiktok|musical_ly", ""},                             // an alternative at the top
        {"ab+c", "ab"},
        {"x{2}yz", "yz"},
        {"[abc]def.g", "def"},
        {"a[]x]bcd", "bcd"},                                   // ']' first in a class is a member
        {"(a(b)c)?longer", "longer"},
        {"\\QA.B\\E", ""},
        {"\\<bot\\>", "bot"},                                 // word start and end are zero-width
        {"ab\\`cd\\'e", "ab"},                               // so are buffer start and end
        {"\\bx\\Byz\\Aw\\z\\Z", "yz"},                    // and the letter assertions
        {"a\\db\\wcd\\se", "cd"},                            // a class adds no character
        {"(?x) a b c d", ""},                                  // spaces do not count in that mode
        {"caf\xc3\xa9 au lait", " au lait"},                 // bytes above ASCII end a run
        {"", ""},
        {"(unclosed", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequiredRegexText(c.pattern), c.required) << c.pattern;
}

TEST(AgentRuleTable, ShippedRulesAnswerAsEveryRuleTriedInTurn)
{
    // Substring rules are skipped by their byte pairs and expressions by
    // their required text; the answers must be those of trying every rule.
    const std::vector<std::string> agents = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        "Safari/537.36 Edg/120.0.2210.91",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Mobile/15E148 [FBAN/FBIOS;FBAV/444.0.0.29.110;FBBV/1]",
        "Mozilla/5.0 (Linux; Android 13; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.6099.144 Mobile Safari/537.36 Instagram 312.0.0.32.112 Android",
        "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
        "Opera/9.80 (J2ME/MIDP; Opera Mini/9.80 (S60; SymbOS; Opera Mobi/23.348; U; en) Presto/2.5.25 Version/10.54",
        "Mozilla/5.0 (Linux; U; Android 8.1.0; en-US; Nexus 6P Build/OPM7.181205.001) AppleWebKit/537.36 (KHTML, "
        "like Gecko) Version/4.0 Chrome/57.0.2987.108 UCBrowser/12.11.1.1197 Mobile Safari/537.36",
        "Mozilla/5.0 (Nintendo Switch; WifiWebAuthApplet) AppleWebKit/606.4 (KHTML, like Gecko) NF/6.0.1.15.4 "
        "NintendoBrowser/5.1.0.20393",
        "curl/8.4.0",
        "Wget/1.21.4",
        "python-requests/2.31.0",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 "
        "Safari/605.1.15",
        "Mozilla/5.0 (PlayStation; PlayStation 5/2.26) AppleWebKit/605.1.15 (KHTML, like Gecko)",
        "Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0) AppleWebKit/538.1 (KHTML, like Gecko) Version/6.0 TV Safari/538.1",
        "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Trident/4.0)",
        "",
        "-",
    };
    const std::string config = std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/";
    for (const char* file : {"Browsers.cfg", "OperatingSystems.cfg", "Spiders.cfg", "DeviceTypes.cfg"}) {
        CAgentRuleTable table;
        ASSERT_TRUE(table.LoadFile(config + file)) << file;
        std::size_t skippable = 0;
        for (std::size_t r = 0; r < table.GetRuleCount(); ++r)
            skippable += table.GetRule(r)->GetKind() == COptionsAgentNode::Regex &&
                         !table.GetRule(r)->GetRequiredText().empty();
        EXPECT_GT(skippable, 0u) << file;
        for (const std::string& agent : agents) {
            std::string lower = agent;
            for (char& c : lower)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            std::string expected, result;
            for (std::size_t r = 0; r < table.GetRuleCount(); ++r) {
                if (table.GetRule(r)->Match(agent, lower, result)) {
                    expected = result;
                    break;
                }
            }
            EXPECT_EQ(table.LookupUncached(agent), expected) << file << " / " << agent;
        }
    }
}

namespace {

// The same rules in two tables: one answers through the one pass over the
// rules, the other walks every rule.
struct PassAndWalk {
    CAgentRuleTable pass;
    CAgentRuleTable walk;
    explicit PassAndWalk(bool collectAll = false)
    {
        pass.SetCollectAll(collectAll);
        walk.SetCollectAll(collectAll);
        pass.EnableRegexPrefilter(true);
        walk.EnableRegexPrefilter(false);
    }
};

} // namespace

// The one-pass engine reads Boost's own syntax differently (or not at all):
// such expressions stay outside its pass and are run, and an input with
// control characters (where line ends and white space differ) is never
// ruled on by it. Every answer is that of the walk without the pass.
TEST(AgentRuleTable, PassOverTheExpressionsAnswersAsTheWalk)
{
    struct Case {
        const char* rule;
        const char* input;
        const char* expected;
        bool outside;  // the pass cannot take the expression
    };
    const Case cases[] = {
        {"\\<bot\\>~=Word", "a <bot> here", "Word", true},    // Boost word start and end
        {"\\<bot\\>~=Word", "robots", "", true},
        {"\\<bot\\>~=Word", "a bot here", "Word", true},
        {"ab{,2}c~=Upto", "xabbc", "", true},               // "{,n}"
        {"\\l+bot~=Lower", "xbot", "Lower", true},          // Boost class escape
        {"(\\w+)\\1bot~=Twice", "xxbot", "Twice", true},    // reference
        {"(?x) b o t ~=Spaced", "mybot", "Spaced", true},   // white space ignored
        {"[\\b]x~=Backspace", "a\bx", "Backspace", true},
        {"^bot~=Start", "x\rbot", "Start", false},         // a line start after CR for Boost only
        {"bot$~=End", "bot\fx", "End", false},
        {"x\\sy~=Space", "x\vy", "Space", false},
        {"fbav/(\\d+)~=App \\1", "[FBAN;FBAV/444.0]", "App 444", false},
        {"\\bgsa/(\\d+)~=Google \\1", "GSA/200 Mobile", "Google 200", false},
        {"tiktok(?!spider)~=TikTok", "TikTokSpider tiktok/1", "TikTok", false},
        {"[[:digit:]]{3}x~=Digits", "ab123X", "Digits", false},
        {"(?-i)Bot~=Exact", "xBot", "Exact", false},
        {"(?-i)Bot~=Exact", "xbot", "", false},
        {"(?m)bot~=Mode", "bot", "Mode", true},
        {"zzz!~=Negated", "no such text", "Negated", false}, // ruled out, negated: applies
        {"no(?i:such)!~=Negated", "NOSUCH text", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " / " + c.input);
        PassAndWalk tables;
        CAgentRuleTable& table = tables.pass;
        CAgentRuleTable& walk = tables.walk;
        ASSERT_TRUE(table.AddRuleLine(c.rule));
        ASSERT_TRUE(walk.AddRuleLine(c.rule));
        EXPECT_EQ(table.LookupUncached(c.input), c.expected);
        EXPECT_EQ(walk.LookupUncached(c.input), c.expected);
        if (CAgentRuleTable::HasRegexEngine()) {
            EXPECT_EQ(table.RulesOutsidePrefilter().size(), c.outside ? 1u : 0u);
        }
        EXPECT_EQ(walk.RulesOutsidePrefilter().size(), 1u);
    }

    // The shipped rules over agents made of their own words, with and
    // without the pass, in first-match and collect-all mode.
    const std::string config = std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/";
    const char* parts[] = {"Mozilla/5.0 (", "Windows NT 10.0; Win64; x64", "Linux; Android 13; SM-S918B",
                           "iPhone; CPU iPhone OS 17_2 like Mac OS X", ") AppleWebKit/537.36 (KHTML, like Gecko) ",
                           "Chrome/120.0.6099.144 ", "Mobile Safari/537.36", " Edg/120.0", " OPR/105.0.0.0",
                           "[FBAN/FBIOS;FBAV/444.0.0.29.110;]", "Instagram 312.0.0.32.112", " GSA/300.1",
                           "compatible; Googlebot/2.1; +http://www.google.com/bot.html", "bingbot/2.0",
                           "Firefox/121.0", "UCBrowser/13.4.0.1306", "SamsungBrowser/23.0", "CriOS/120.0",
                           "tiktok", "Version/17.2", "Tizen 6.0", "SMART-TV", "curl/8.4.0", "\xC3\x85 ", " ; "};
    std::vector<std::string> agents;
    uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        std::string agent;
        for (int p = 0; p < 5; ++p) {
            seed = seed * 1103515245u + 12345u;
            agent += parts[(seed >> 16) % (sizeof parts / sizeof parts[0])];
        }
        agents.push_back(agent);
    }
    for (const char* file : {"Browsers.cfg", "OperatingSystems.cfg", "Spiders.cfg", "DeviceTypes.cfg"}) {
        for (const bool collectAll : {false, true}) {
            PassAndWalk tables(collectAll);
            CAgentRuleTable& table = tables.pass;
            CAgentRuleTable& walk = tables.walk;
            ASSERT_TRUE(table.LoadFile(config + file));
            ASSERT_TRUE(walk.LoadFile(config + file));
            for (const std::string& agent : agents)
                ASSERT_EQ(table.LookupUncached(agent), walk.LookupUncached(agent)) << file << " / " << agent;
        }
    }
}

// One pass over every rule picks the rules that may apply; the answer is
// still the first of them in file order (or all of them up to a stop), as
// the walk over every rule gives it.
TEST(AgentRuleTable, PassOverAllRulesAnswersAsTheWalk)
{
    struct Case {
        const char* rules;
        std::string_view input;
        bool collectAll;
        const char* expected;
    };
    const Case cases[] = {
        {"Bot=Upper\nbot=Lower", "a BOT", false, "Lower"},  // patterns are not lower-cased
        {"abc!=NotAbc\nx=X", "xabcx", false, "X"},
        {"abc!=NotAbc\nx=X", "zzz", false, "NotAbc"},
        {"b*t$=Wild\nbot=Plain", "BOT", false, "Wild"},
        {"b*t$=Wild\nbot=Plain", "a bot", false, "Plain"},
        {"(?:edg)/(\\d+)~=Edge \\1\nchrome=C", "Chrome Edg/12", false, "Edge 12"},
        {"chrome=C\n(?:edg)/(\\d+)~=Edge \\1", "Chrome Edg/12", false, "C"},
        {"chrome=C\n(?:edg)/(\\d+)~=Edge \\1", "Chrome Edg/12", true, "C\x01" "Edge 12"},
        {"edg#=E\nchrome=C", "chrome edg", true, "E"},
        {"edg=E\nchrome=C", "chrome edg", true, "E\x01" "C"},
        {"a=R\nb=R\nc=S", "abc", true, "R\x01" "S"},
        {"zzz!~=NoZ\nzzz!=NoZ2", "abc", true, "NoZ\x01" "NoZ2"},
        {"a\tb=Tab\n\\sb~=Space", "a\tb", false, "Tab"},
        {"x\\sb~=Space\na=A", "x\tb", false, "Space"},  // control characters: expressions are run
        {"bot=B", std::string_view("x\0bot", 5), false, "B"},
        {"googlebot-image=Image\ngooglebot=Google", "Googlebot-Image/1.0", false, "Image"},
        {"googlebot-image=Image\ngooglebot=Google", "Googlebot/2.1", false, "Google"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rules) + " / " + std::string(c.input));
        PassAndWalk tables(c.collectAll);
        CAgentRuleTable& table = tables.pass;
        CAgentRuleTable& walk = tables.walk;
        ASSERT_TRUE(table.LoadText(c.rules));
        ASSERT_TRUE(walk.LoadText(c.rules));
        EXPECT_EQ(table.LookupUncached(c.input), c.expected);
        EXPECT_EQ(walk.LookupUncached(c.input), c.expected);
    }
}

TEST(AgentRuleTable, MemoAnswersRepeatedInput)
{
    CAgentRuleTable table;
    table.EnableMemo(true);
    ASSERT_TRUE(table.AddRuleLine("abc=Alpha"));
    EXPECT_EQ(table.Lookup("xabcx"), "Alpha");
    EXPECT_EQ(table.Lookup("xabcx"), "Alpha");
    // The memo compares the whole input, not a prefix.
    EXPECT_EQ(table.Lookup("xabcxy"), "Alpha");
    EXPECT_EQ(table.Lookup("xab"), "");
    EXPECT_EQ(table.Lookup(std::string_view("xab\0cx", 6)), "");
}

TEST(AgentRuleTable, PathologicalExpressionEndsQuickly)
{
    CAgentRuleTable table;
    ASSERT_TRUE(table.AddRuleLine("^(a+)+$~=Catastrophic"));
    ASSERT_TRUE(table.AddRuleLine("aaa=Fallback"));
    const std::string input = std::string(4000, 'a') + "!";
    // The engine's complexity limit turns this into "no match" instead of a
    // search that never ends; the next rule still answers.
    EXPECT_EQ(table.Lookup(input), "Fallback");
}

TEST(AgentRuleTable, LoadFile)
{
    nvltest::TempDir dir;
    CAgentRuleTable table;
    EXPECT_FALSE(table.LoadFile(dir / "missing.cfg"));
    ASSERT_TRUE(nvltest::WriteFileBytes(dir / "rules.cfg",
                                        "not a rule\nwindows nt 10.0=Windows 10\r\n(bad~=x\n\nlinux=Linux"));
    EXPECT_TRUE(table.LoadFile(dir / "rules.cfg"));
    EXPECT_EQ(table.GetRuleCount(), 2u);
    EXPECT_EQ(table.Lookup("X11; Linux x86_64"), "Linux");
}

TEST(AgentRuleTable, WriteSignature)
{
    CAgentRuleTable table;
    ASSERT_TRUE(table.LoadText("a=A\r\nb#!~=B"));
    CIniFile ini;
    table.WriteSignature(ini, "Browsers");
    EXPECT_EQ(ini.GetValue("Browsers", "Agent0"), std::string("a\x01" "A\x01" "0\x01" "0\x01" "0"));
    EXPECT_EQ(ini.GetValue("Browsers", "Agent1"), std::string("b\x01" "B\x01" "1\x01" "1\x01" "2"));
}

TEST(AgentRuleTable, LookupsFromSeveralThreads)
{
    CAgentRuleTable table;
    table.EnableMemo(true);
    table.SetKeepInput(true);
    ASSERT_TRUE(table.LoadText("even=Even\r\n(\\d)$~=Digit \\1"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&table, &wrong, t] {
            for (int i = 0; i < 3000; ++i) {
                const int n = (i * 7 + t) % 500;
                const std::string input = (n % 2 ? "odd " : "even ") + std::to_string(n);
                const std::string expected = n % 2 ? "Digit " + std::to_string(n % 10) : "Even";
                if (table.Lookup(input) != expected)
                    ++wrong;
                if (i % 1000 == 999)
                    table.FlushCache();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Answers by number: only for the owner and round they were stored in, per
// table; past the bound of distinct answers, earlier numbers are forgotten,
// never answered wrongly.
TEST(AgentAnswerMemo, AnswersOnlyInTheirOwnerAndRound)
{
    AgentAnswerMemo memo;
    memo.Store(1, 7, 3, 0, "Bot");
    memo.Store(1, 7, 3, 2, "");
    memo.Store(1, 7, 300000, 0, "Far");  // past the number bound: not kept
    struct Case {
        uint64_t owner;
        uint32_t round;
        uint32_t number;
        std::size_t table;
        const char* expected;  // null: not remembered
    };
    const Case cases[] = {
        {1, 7, 3, 0, "Bot"},     {1, 7, 3, 2, ""},        {1, 7, 3, 1, nullptr},      {1, 7, 4, 0, nullptr},
        {1, 8, 3, 0, nullptr},   {2, 7, 3, 0, nullptr},   {1, 7, 300000, 0, nullptr}, {1, 7, 3, 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + "/" + std::to_string(c.round) + "/" + std::to_string(c.number) + "/" +
                     std::to_string(c.table));
        const std::string* found = memo.Find(c.owner, c.round, c.number, c.table);
        if (!c.expected) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, c.expected);
        }
    }

    // A new round forgets the old one's numbers.
    memo.Store(1, 8, 5, 1, "Linux");
    EXPECT_EQ(memo.Find(1, 7, 3, 0), nullptr);
    ASSERT_NE(memo.Find(1, 8, 5, 1), nullptr);
    EXPECT_EQ(*memo.Find(1, 8, 5, 1), "Linux");

    // More distinct answers than are kept (as with rules that keep the input).
    for (uint32_t n = 0; n < 100000; ++n)
        memo.Store(1, 9, n, 3, "agent " + std::to_string(n));
    for (uint32_t n = 0; n < 100000; ++n) {
        const std::string* found = memo.Find(1, 9, n, 3);
        if (found) {
            ASSERT_EQ(*found, "agent " + std::to_string(n));
        }
    }
    ASSERT_NE(memo.Find(1, 9, 99999, 3), nullptr);
}
