/*
 * Follows a referrer through the search engine list: configuration lines become nodes, the list
 * finds the node that fits a referrer and returns the raw phrase text, and ExtractSearchPhrase
 * decodes that text with the flags of the same node. One engine may have several lines, one for
 * referrers with a phrase and one for bare origins. The tests go from single lines over a small
 * list to the shipped configuration file, whose entries the last table pins down, so editing that
 * file can break it.
 */
#include <gtest/gtest.h>

#include "settings/Referrer.h"
#include "settings/SearchEngines.h"

#include <string>

TEST(SearchEngineList, LineParsing)
{
    SearchEngineList list;
    // A line reads name=host;parameter;options. Blanks around the parts are dropped, host and
    // parameter are put in lower case and options are matched in any case. Q is stored as &q= and
    // CD as &cd=, ready to be searched for in a query. The unknown option [other] is ignored.
    EXPECT_TRUE(list.AddLine(" Google = Google ; Q ; [Position=CD] ; [non-UTF-8] ; [other]"));
    // A parameter that ends in a slash selects path style. It gets a leading slash instead of &
    // and =, so search/ becomes /search/.
    EXPECT_TRUE(list.AddLine("Path=example;search/"));
    // This option makes the query parameter unnecessary, since a bare origin carries no phrase.
    // The same holds for [allreferrers] in the next line.
    EXPECT_TRUE(list.AddLine("Origin=duckduckgo;[originsslreferrer]"));
    EXPECT_TRUE(list.AddLine("All=example.org;[allreferrers];[position=x]"));
    EXPECT_FALSE(list.AddLine("=host;q"));
    EXPECT_FALSE(list.AddLine("NoHost=;q"));
    EXPECT_FALSE(list.AddLine("Blank=   ;q"));  // would be found anywhere
    // The remaining lines lack a part that matching depends on. A blank parameter counts as
    // missing even when an option follows, because [non-utf-8] doesn't replace it.
    EXPECT_FALSE(list.AddLine("NoSemicolon=host"));
    EXPECT_FALSE(list.AddLine("NoParam=host;"));
    EXPECT_FALSE(list.AddLine("NoParam=host; ;[non-utf-8]"));
    // Rejected lines must leave no node behind, so indexes 0 to 3 are the accepted lines in their
    // order. The pointers fetched below rely on this count.
    ASSERT_EQ(list.GetCount(), 4u);

    const CSearchEngineNode* google = list.GetEngine(0);
    EXPECT_EQ(google->name, "Google");
    EXPECT_EQ(google->hostPattern, "google");
    EXPECT_EQ(google->queryParam, "&q=");
    EXPECT_EQ(google->positionParam, "&cd=");
    EXPECT_TRUE(google->notUtf8);
    EXPECT_EQ(google->pathStyle, 0);

    const CSearchEngineNode* path = list.GetEngine(1);
    EXPECT_EQ(path->queryParam, "/search/");
    EXPECT_EQ(path->pathStyle, 1);

    const CSearchEngineNode* origin = list.GetEngine(2);
    EXPECT_TRUE(origin->originOnly);
    EXPECT_EQ(origin->queryParam, "");

    const CSearchEngineNode* all = list.GetEngine(3);
    EXPECT_TRUE(all->anyReferrer);
    // The line had [position=x], yet an engine that accepts any referrer keeps no position
    // parameter.
    EXPECT_EQ(all->positionParam, "");
    // The pattern example.org has no slash, so it is compared with the host alone. Patterns such
    // as portal.example/find/ cover part of the path too.
    EXPECT_EQ(all->hostPatternHasPath, 0);
    // The nodes are also chained through next, in the same order as their indexes.
    EXPECT_EQ(google->next, path);
}

TEST(SearchEngineList, OriginReferrers)
{
    struct Case {
        const char* referrer;
        bool expected;
    };
    // An origin referrer is https, an optional www or www2, the engine's name and a short domain
    // ending such as com or co.uk. One closing slash, trailing blanks and capitals are tolerated.
    // A path, port, fragment, other subdomain, longer ending or missing ending is refused, and so
    // is plain http.
    const Case cases[] = {
        {"https://www.google.co.uk/", true},
        {"https://google.com", true},
        {"HTTPS://WWW2.Google.de/  ", true},
        {"https://www.google.com/search?q=x", false},
        {"https://www.google.com/url", false},
        {"http://www.google.co.uk/", false},
        {"https://www.google.com:443/", false},
        {"https://www.google.com#top", false},
        {"https://images.google.com/", false},
        {"https://www.google.info/", false},
        {"https://www.google.a.b.c/", false},
        {"https://www.google/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSearchEngineOriginReferrer(c.referrer, "google"), c.expected) << c.referrer;
}

TEST(SearchEngineList, FindsEnginesAndPhrases)
{
    SearchEngineList list;
    list.LoadText("Google Images=images.google;q\n"
                  "Google=google;q;[position=cd]\n"
                  "Google=google;[originsslreferrer]\n"
                  "Path=pathsearch;search/\n"
                  "Legacy=legacy;q;[non-utf-8]\n"
                  "Portal=portal.example/find/;q\n"
                  "All=allref;[allreferrers]\n");
    struct Case {
        const char* referrer;
        const char* engine;  // null: none
        // Raw text as the list returns it: in lower case, still encoded, and in query style with
        // the parameters that follow. ExtractSearchPhrase cuts those off later.
        const char* phraseText;
        int position;
        const char* phrase;
    };
    // A negative position such as cd=-4 is reported as 0. For cache:abc.example/page+word the
    // cached address is skipped up to the first plus, leaving +word. In path style the text ends
    // at a question mark, so red+shoes?x=1 gives red+shoes. The pattern google must fill a whole
    // part of the host name, which rules out notgoogle and google-fan.
    const Case cases[] = {
        {"https://www.google.com/search?q=cheap+flights&cd=3", "Google", "cheap+flights&cd=3", 3, "cheap flights"},
        {"https://www.google.com/url?sa=t&q=Shoes&cd=-4", "Google", "shoes&cd=-4", 0, "shoes"},
        {"https://images.google.de/images?q=cats", "Google Images", "cats", 0, "cats"},
        {"https://www.google.co.uk/", "Google", "", 0, ""},
        {"https://www.google.co.uk/maps", nullptr, "", 0, ""},
        {"http://www.google.co.uk/", nullptr, "", 0, ""},
        {"https://www.notgoogle.com/?q=x", nullptr, "", 0, ""},
        {"https://www.google-fan.com/?q=x", nullptr, "", 0, ""},
        {"https://www.google.com/search?hl=en", nullptr, "", 0, ""},
        {"https://www.google.com/search?q=cache:abc.example/page+word", "Google", "+word", 0, "word"},
        {"https://www.pathsearch.net/search/red+shoes/page2", "Path", "red+shoes/page2", 0, "red shoes"},
        {"https://www.pathsearch.net/search/red+shoes?x=1", "Path", "red+shoes", 0, "red shoes"},
        {"https://legacy.example/?q=%E9t%E9", "Legacy", "%e9t%e9", 0, "\xc3\xa9t\xc3\xa9"},
        {"https://www.portal.example/find/?q=x", "Portal", "x", 0, "x"},
        {"https://www.other.example/find/?q=x", nullptr, "", 0, ""},
        {"https://allref.org/anything", "All", "", 0, ""},
        {"", nullptr, "", 0, ""},
        {"?q=x", nullptr, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string phraseText;
        // Starts at -1, a value no row expects, so a 0 proves that a successful search sets the
        // position even when the referrer has none.
        int32_t position = -1;
        const CSearchEngineNode* engine = list.FindSearchEngine(c.referrer, phraseText, &position);
        if (!c.engine) {
            EXPECT_EQ(engine, nullptr) << c.referrer;
            // Without an engine the other outputs carry no meaning, and the dereferences below
            // would use a null pointer.
            continue;
        }
        ASSERT_NE(engine, nullptr) << c.referrer;
        EXPECT_EQ(engine->name, c.engine) << c.referrer;
        EXPECT_EQ(phraseText, c.phraseText) << c.referrer;
        EXPECT_EQ(position, c.position) << c.referrer;
        std::string phrase;
        // The text must be decoded with the node that was found. Its flags decide, for example,
        // that %e9 from Legacy is read as Windows-1252 and that a slash ends a phrase from Path.
        EXPECT_TRUE(ExtractSearchPhrase(phraseText, *engine, phrase)) << c.referrer;
        EXPECT_EQ(phrase, c.phrase) << c.referrer;
    }
}

TEST(SearchEngineList, ShippedFile)
{
    SearchEngineList list;
    // The directory is a macro set by the build, so the test doesn't depend on the working
    // directory. Without the file no row could match, hence the ASSERT.
    ASSERT_TRUE(list.LoadFile(std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/SearchEngines.cfg"));
    // A lower bound, so engines can be added to the file without touching this test.
    EXPECT_GE(list.GetCount(), 60u);
    struct Case {
        const char* referrer;
        // Set in each row here; referrers that must not match are kept in a separate list further
        // down.
        const char* engine;
        // UTF-8 bytes after decoding, empty when the engine is known but the referrer reveals no
        // words. One literal is split behind \xbc because a hex escape takes in all hex digits
        // that follow, and the b and e of bersicht are such digits.
        const char* phrase;
    };
    // Some rows cover less obvious forms. A present but empty q or wd still identifies the engine.
    // App referrers with the android-app scheme count as Google. Yahoo may put a ;_ylt= part
    // between path and query, and Baidu sends its phrase in wd or word. The phrase comes out in
    // lower case, so Upper+Case is expected as upper case.
    const Case cases[] = {
        {"https://www.google.com/search?q=norvale+log+analyzer&oq=norvale", "Google", "norvale log analyzer"},
        {"https://www.google.co.jp/", "Google", ""},
        {"https://www.google.com.br/", "Google", ""},
        {"https://www.bing.com/search?q=web+statistics&form=QBLH", "Bing", "web statistics"},
        {"https://www.bing.com/", "Bing", ""},
        {"https://search.yahoo.com/search?p=access+logs&fr=yfp", "Yahoo!", "access logs"},
        {"https://search.yahoo.co.jp/search?p=%E3%83%AD%E3%82%B0", "Yahoo! Japan", "\xe3\x83\xad\xe3\x82\xb0"},
        {"https://duckduckgo.com/", "DuckDuckGo", ""},
        {"https://html.duckduckgo.com/html/?q=privacy", "DuckDuckGo", "privacy"},
        {"https://www.baidu.com/s?ie=utf-8&wd=%E6%97%A5%E5%BF%97", "Baidu", "\xe6\x97\xa5\xe5\xbf\x97"},
        {"https://yandex.ru/search/?text=%D0%BB%D0%BE%D0%B3&lr=213", "Yandex", "\xd0\xbb\xd0\xbe\xd0\xb3"},
        {"https://yandex.ru/", "Yandex", ""},
        {"https://search.naver.com/search.naver?where=nexearch&query=log", "Naver", "log"},
        {"https://search.seznam.cz/?q=statistiky", "Seznam", "statistiky"},
        {"https://www.sogou.com/web?query=test", "Sogou", "test"},
        {"https://www.ecosia.org/search?q=trees", "Ecosia", "trees"},
        {"https://www.ecosia.org/", "Ecosia", ""},
        {"https://www.qwant.com/?q=recherche&t=web", "Qwant", "recherche"},
        {"https://search.brave.com/search?q=brave", "Brave Search", "brave"},
        {"https://search.brave.com/", "Brave Search", ""},
        {"https://www.startpage.com/", "Startpage", ""},
        {"https://coccoc.com/search?query=tim+kiem", "Coc Coc", "tim kiem"},
        {"https://chatgpt.com/", "ChatGPT", ""},
        {"https://gemini.google.com/", "Gemini", ""},
        // Referrers as current engines send them.
        {"https://www.google.com/search?q=apache+log+viewer&sca_esv=5d1f&source=hp&ei=Zx&oq=apache+log&gs_lp=Egdn", "Google", "apache log viewer"},
        {"https://www.google.com/search?client=firefox-b-d&q=log+analyzer+linux", "Google", "log analyzer linux"},
        {"https://www.google.de/search?q=%C3%BCbersicht&sourceid=chrome&ie=UTF-8", "Google", "\xc3\xbc" "bersicht"},
        {"https://www.google.com/url?sa=t&rct=j&q=&esrc=s&source=web&cd=1&url=https%3A%2F%2Fexample.com%2F", "Google", ""},
        {"https://www.google.co.in/", "Google", ""},
        // Links in Google's documents and mail pass its redirector with the
        // target in q: that is no search phrase.
        {"https://www.google.com/url?q=https://example.com/page&sa=D&source=docs&ust=1&usg=AOv", "Google", ""},
        {"https://www.google.com/search?q=cache:example.com+stats", "Google", "stats"},
        {"android-app://com.google.android.googlequicksearchbox/", "Google", ""},
        {"android-app://com.google.android.googlequicksearchbox/https/www.google.com", "Google", ""},
        {"https://www.bing.com/search?q=web+log+analysis&qs=n&form=QBRE&sp=-1&pq=web+log&sc=10-7&sk=&cvid=3A&first=11", "Bing", "web log analysis"},
        {"https://cn.bing.com/search?q=%E6%97%A5%E5%BF%97&form=ANNTH1", "Bing", "\xe6\x97\xa5\xe5\xbf\x97"},
        {"https://www.bing.com/images/search?q=log+chart&form=HDRSC2", "Bing Images", "log chart"},
        {"https://duckduckgo.com/?t=h_&q=visitor+statistics&ia=web", "DuckDuckGo", "visitor statistics"},
        {"https://lite.duckduckgo.com/lite/?q=tracker", "DuckDuckGo", "tracker"},
        {"https://yandex.ru/search/?text=%D0%BB%D0%BE%D0%B3%D0%B8&lr=2&clid=1", "Yandex", "\xd0\xbb\xd0\xbe\xd0\xb3\xd0\xb8"},
        {"https://yandex.com.tr/search/?text=istatistik&lr=11508", "Yandex", "istatistik"},
        {"https://ya.ru/search/?text=logs&lr=213", "Yandex", "logs"},
        {"https://m.baidu.com/s?word=%E7%BB%9F%E8%AE%A1&sa=tb", "Baidu", "\xe7\xbb\x9f\xe8\xae\xa1"},
        {"https://www.baidu.com/link?url=abc&wd=&eqid=9f", "Baidu", ""},
        {"https://m.search.naver.com/search.naver?sm=mtp_hty.top&where=m&query=%EB%A1%9C%EA%B7%B8", "Naver", "\xeb\xa1\x9c\xea\xb7\xb8"},
        {"https://search.seznam.cz/?q=n%C3%A1v%C5%A1t%C4%9Bvnost&oq=n&sourceid=szn-HP", "Seznam", "n\xc3\xa1v\xc5\xa1t\xc4\x9bvnost"},
        {"https://www.ecosia.org/search?method=index&q=server+logs", "Ecosia", "server logs"},
        {"https://search.yahoo.com/search;_ylt=AwrE?p=log+tool&fr=yfp-t", "Yahoo!", "log tool"},
        {"https://uk.search.yahoo.com/search?p=log+tool&fr=yfp-t", "Yahoo!", "log tool"},
        {"https://www.yahoo.com/search?p=weather", "Yahoo!", "weather"},
        {"https://www.so.com/s?q=%E6%97%A5%E5%BF%97&src=srp", "360 Search", "\xe6\x97\xa5\xe5\xbf\x97"},
        {"https://kagi.com/search?q=web+analytics", "Kagi", "web analytics"},
        {"https://www.perplexity.ai/search?q=log+analyzer", "Perplexity", "log analyzer"},
        {"https://www.perplexity.ai/", "Perplexity", ""},
        {"https://search.yahoo.com/", "Yahoo!", ""},
        {"https://yandex.com.tr/", "Yandex", ""},
        {"https://www.qwant.com/", "Qwant", ""},
        {"https://www.google.com.au/", "Google", ""},
        {"https://copilot.microsoft.com/", "Microsoft Copilot", ""},
        {"https://chatgpt.com/c/67a1b2c3", "ChatGPT", ""},
        {"https://chat.openai.com/", "ChatGPT", ""},
        {"https://claude.ai/", "Claude", ""},
        {"https://chat.deepseek.com/", "DeepSeek", ""},
        {"https://www.google.com/search?q=caf%E9+cr%E8me", "Google", "caf\xc3\xa9 cr\xc3\xa8me"},
        {"https://www.google.com/search?q=c%2B%2B+log%20parser&hl=en", "Google", "c++ log parser"},
        {"https://www.bing.com/search?q=%22exact+phrase%22", "Bing", "\"exact phrase\""},
        {"https://www.google.com/search?hl=en&q=Upper+Case", "Google", "upper case"},
    };
    for (const Case& c : cases) {
        std::string phraseText;
        // The position argument is left out here, as it is optional.
        const CSearchEngineNode* engine = list.FindSearchEngine(c.referrer, phraseText);
        ASSERT_NE(engine, nullptr) << c.referrer;
        EXPECT_EQ(engine->name, c.engine) << c.referrer;
        std::string phrase;
        // True even for an empty phrase: a visit from an engine that hides its words is still a
        // valid result, not a failure.
        EXPECT_TRUE(ExtractSearchPhrase(phraseText, *engine, phrase));
        EXPECT_EQ(phrase, c.phrase) << c.referrer;
    }
    std::string phraseText;
    // A q parameter alone isn't enough, the host has to match as well. In the next line the host
    // begins with google, but the name goes on before the dot.
    EXPECT_EQ(list.FindSearchEngine("https://www.example.com/page?q=x", phraseText), nullptr);
    EXPECT_EQ(list.FindSearchEngine("https://www.googleusercontent.com/x?q=y", phraseText), nullptr);
    // Sites whose names begin like an engine's pattern are not engines.
    const char* notEngines[] = {
        "https://www.youtube.com/results?search_query=logs&q=x",
        "https://www.googleadservices.com/pagead/aclk?sa=L&q=&adurl=",
        "https://www.askubuntu.com/search?q=logs",
        "https://www.example-ya.com/?text=hello",
        "http://www.google.com/",
        "https://www.bing.com/ck/a?!&&p=3f&u=a1aHR0",
        "https://finance.yahoo.com/quote/AAPL/?p=AAPL",
        "https://sports.yahoo.com/nba/players/3704/?p=lebron",
    };
    // The list also holds real engine hosts that must not count: Google over http without a
    // phrase, a Bing click link without q, and Yahoo's finance and sports pages, where p names a
    // share or a player. The Yahoo entry must therefore stay narrower than any yahoo.com host with
    // a p parameter.
    for (const char* referrer : notEngines)
        EXPECT_EQ(list.FindSearchEngine(referrer, phraseText), nullptr) << referrer;
}
