/*
 * These tests run the shipped rule files against a fixed list of user-agent strings and compare
 * the results with the expected system, browser, device type and spider. The fixture loads four
 * rule tables once for the suite, and the tests read them by index: 0 systems, 1 browsers, 2
 * device types, 3 spiders. One test feeds the files line by line to check that each rule is
 * accepted, and two check the lookups and the version marker. The last takes the filters of the
 * built-in report tables and looks for a sample agent whose result satisfies each one that
 * concerns agents.
 */
#include <gtest/gtest.h>

#include "foundation/Wildcard.h"
#include "settings/AgentRules.h"
#include "settings/BuiltinTables.h"
#include "settings/Filter.h"
#include "settings/Referrer.h"

#include <string>
#include <vector>

// Real user-agent strings and how the shipped rule files classify them. The
// system and browser columns show the results with their versions (the
// version marker read as a blank).
namespace {

// One row of the sample list: the agent string, then the expected result of each rule table in the
// order of the table indexes 0 to 3. The rows are filled by position and the fields share one
// type, so swapping two fields here would still compile and would make the rows compare against
// the wrong table. The pointers refer to string literals, so nothing has to be freed.
struct AgentCase {
    // The agent text is passed to the lookups unchanged and is also printed when a comparison
    // fails, so it identifies the failing row. Rows may repeat an agent: nothing here uses it as a
    // key, and a repeated row is simply checked again.
    const char* agent;
    // Expected result of table 0. Versions keep at most two parts, and underscores come out as
    // dots: "Mac OS X 10_15_7" is expected as "macOS 10.15" and "CPU iPhone OS 16_6_1" as "iOS
    // 16.6". The more specific system has to win over a general one in the same string: an agent
    // with "Linux; Android 13" is expected as "Android 13", not "Linux", and one with both
    // "Windows NT 10.0" and "Xbox" as "Xbox OS".
    const char* os;
    const char* browser;
    // Expected result of table 2. It doesn't follow from the system alone: "Android 13; SM-S918B"
    // with "Mobile" in the string is expected as "Mobile", "Android 13; SM-X700" without it as
    // "Tablet". The word "Mobile" doesn't settle it either, since the "SM-R960" row carries it and
    // is expected as "Wearable", and the "AFTMM" rows carry it and are expected as "TV".
    const char* device;
    // Expected result of table 3. It is checked independently of the device type: the
    // "SkypeUriPreview" row expects a spider name together with "Desktop", and the
    // "Chrome-Lighthouse" row one together with "Mobile". Names come out without a version, so
    // "curl/8.4.0" is expected as "curl". The "GenomeCrawlerd" row expects the general name
    // "Unknown robot", while "FooCrawler/1.0" is expected under its own name "FooCrawler".
    const char* spider;
};

// The list serves two purposes: it holds the expected classifications, and it is the pool of
// results that the built-in report filters are matched against. Removing a row can therefore fail
// the filter test as well, if that row was the one that satisfied a filter. The first row has a
// fixed role, because the version marker test takes its agent by index 0. Other rows may stand in
// any order. The raw string delimiter "ua" lets the agents hold parentheses and quotes without
// escapes.
const AgentCase kAgents[] = {
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(Windows 10/11)ua", R"ua(Google Chrome 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.91)ua",
     R"ua(Windows 10/11)ua", R"ua(Microsoft Edge 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0)ua",
     R"ua(Windows 10/11)ua", R"ua(Firefox 121)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0)ua",
     R"ua(Windows 10/11)ua", R"ua(Opera 106)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/118.0.0.0 YaBrowser/23.11.0.0 Safari/537.36)ua",
     R"ua(Windows 10/11)ua", R"ua(Yandex Browser 23)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Vivaldi/6.5.3206.48)ua",
     R"ua(Windows 10/11)ua", R"ua(Vivaldi 6)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/70.0.3538.102 Safari/537.36 Edge/18.19045)ua",
     R"ua(Windows 10/11)ua", R"ua(Microsoft Edge 18)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko)ua",
     R"ua(Windows 10/11)ua", R"ua(Internet Explorer 11)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 6.1; WOW64; Trident/7.0; rv:11.0) like Gecko)ua",
     R"ua(Windows 7)ua", R"ua(Internet Explorer 11)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; Trident/6.0))ua",
     R"ua(Windows 8)ua", R"ua(Internet Explorer 10)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0))ua",
     R"ua(Windows 7)ua", R"ua(Internet Explorer 9)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.0; Trident/4.0))ua",
     R"ua(Windows Vista)ua", R"ua(Internet Explorer 8)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1))ua",
     R"ua(Windows XP)ua", R"ua(Internet Explorer 7)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1))ua",
     R"ua(Windows XP)ua", R"ua(Internet Explorer 6)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0))ua",
     R"ua(Windows 2000)ua", R"ua(Internet Explorer 6)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 5.5; Windows 98; Win 9x 4.90))ua",
     R"ua(Windows ME)ua", R"ua(Internet Explorer 5)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 5.01; Windows 98))ua",
     R"ua(Windows 98)ua", R"ua(Internet Explorer 5)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/4.0 (compatible; MSIE 5.0; Windows 95))ua",
     R"ua(Windows 95)ua", R"ua(Internet Explorer 5)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 6.3; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/109.0.0.0 Safari/537.36)ua",
     R"ua(Windows 8.1)ua", R"ua(Google Chrome 109)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/109.0.0.0 Safari/537.36)ua",
     R"ua(Windows 7)ua", R"ua(Google Chrome 109)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 5.1; rv:52.0) Gecko/20100101 Firefox/52.0)ua",
     R"ua(Windows XP)ua", R"ua(Firefox 52)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 6.1; WOW64; rv:68.0) Gecko/20100101 Goanna/4.8 Firefox/68.0 PaleMoon/28.10.0)ua",
     R"ua(Windows 7)ua", R"ua(Pale Moon 28)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:109.0) Gecko/20100101 Firefox/115.0 Waterfox/G5.1.12)ua",
     R"ua(Windows 10/11)ua", R"ua(Waterfox 5)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Safari/537.36 Brave/119)ua",
     R"ua(Windows 10/11)ua", R"ua(Brave 119)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.0.0 Safari/537.36 Whale/3.23.214.10)ua",
     R"ua(Windows 10/11)ua", R"ua(Naver Whale 3)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) coc_coc_browser/117.0.230 Chrome/111.0.5563.230 Safari/537.36)ua",
     R"ua(Windows 10/11)ua", R"ua(Coc Coc 117)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/55.0.2883.87 UBrowser/6.2.4098.3 Safari/537.36)ua",
     R"ua(Windows 10/11)ua", R"ua(UC Browser 6)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Thunderbird/115.6.0)ua",
     R"ua(Windows 10/11)ua", R"ua(Thunderbird 115)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:102.0) Gecko/20100101 Thunderbird/102.13.0)ua",
     R"ua(Windows 10/11)ua", R"ua(Thunderbird 102)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Slack/4.35.126 Chrome/118.0.5993.159 Electron/27.1.2 Safari/537.36 Sonic Slack_SSB/4.35.126)ua",
     R"ua(Windows 10/11)ua", R"ua(Electron 27)ua", R"ua(Desktop)ua", ""},
    {R"ua(Opera/9.80 (Windows NT 6.1; WOW64) Presto/2.12.388 Version/12.18)ua",
     R"ua(Windows 7)ua", R"ua(Opera 12)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.8.1.20) Gecko/20081217 Firefox/2.0.0.20)ua",
     R"ua(Windows XP)ua", R"ua(Firefox 2)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US) AppleWebKit/533.20.25 (KHTML, like Gecko) Version/5.0.4 Safari/533.20.27)ua",
     R"ua(Windows XP)ua", R"ua(Safari 5)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Safari/605.1.15)ua",
     R"ua(macOS 10.15)ua", R"ua(Safari 17)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(macOS 10.15)ua", R"ua(Google Chrome 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:121.0) Gecko/20100101 Firefox/121.0)ua",
     R"ua(macOS 10.15)ua", R"ua(Firefox 121)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.2210.77)ua",
     R"ua(macOS 10.15)ua", R"ua(Microsoft Edge 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_13_6) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.1.2 Safari/605.1.15)ua",
     R"ua(macOS 10.13)ua", R"ua(Safari 13)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_5) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/49.0.2623.112 Safari/537.36)ua",
     R"ua(macOS 10.9)ua", R"ua(Google Chrome 49)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; U; PPC Mac OS X 10_4_11; en) AppleWebKit/525.27.1 (KHTML, like Gecko) Version/3.2.3 Safari/525.28.3)ua",
     R"ua(macOS 10.4)ua", R"ua(Safari 3)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2_1) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Safari/605.1.15)ua",
     R"ua(macOS 14.2)ua", R"ua(Safari 17)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0)ua",
     R"ua(macOS 10.15)ua", R"ua(Opera 106)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(Linux)ua", R"ua(Google Chrome 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0)ua",
     R"ua(Linux Ubuntu)ua", R"ua(Firefox 121)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Fedora; Linux x86_64; rv:120.0) Gecko/20100101 Firefox/120.0)ua",
     R"ua(Linux Fedora)ua", R"ua(Firefox 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0)ua",
     R"ua(Linux)ua", R"ua(Firefox 115)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chromium/120.0.6099.71 Chrome/120.0.6099.71 Safari/537.36)ua",
     R"ua(Linux)ua", R"ua(Chromium 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Ubuntu; Linux i686; rv:52.0) Gecko/20100101 Firefox/52.0)ua",
     R"ua(Linux Ubuntu)ua", R"ua(Firefox 52)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15 Epiphany/45.1)ua",
     R"ua(Linux)ua", R"ua(GNOME Web 45)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64) KHTML/5.112.0 (like Gecko) Konqueror/5 KIO/5.112)ua",
     R"ua(Linux)ua", R"ua(Konqueror 5)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(ChromeOS)ua", R"ua(Google Chrome 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; FreeBSD amd64; rv:120.0) Gecko/20100101 Firefox/120.0)ua",
     R"ua(FreeBSD)ua", R"ua(Firefox 120)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; OpenBSD amd64; rv:109.0) Gecko/20100101 Firefox/115.0)ua",
     R"ua(OpenBSD)ua", R"ua(Firefox 115)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; SunOS i86pc; rv:45.0) Gecko/20100101 Firefox/45.0)ua",
     R"ua(Solaris)ua", R"ua(Firefox 45)ua", R"ua(Desktop)ua", ""},
    {R"ua(Lynx/2.9.0dev.10 libwww-FM/2.14 SSL-MM/1.4.1 GNUTLS/3.7.1)ua",
     "", R"ua(Lynx 2)ua", "", ""},
    {R"ua(w3m/0.5.3+git20230121)ua",
     "", R"ua(w3m 0)ua", "", ""},
    {R"ua(Links (2.29; Linux 6.1.0-13-amd64 x86_64; GNU C 12.2; text))ua",
     R"ua(Linux)ua", R"ua(Links)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0 SeaMonkey/2.53.18)ua",
     R"ua(Linux)ua", R"ua(SeaMonkey 2)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36)ua",
     R"ua(Android 10)ua", R"ua(Google Chrome 120)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 13; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.144 Mobile Safari/537.36)ua",
     R"ua(Android 13)ua", R"ua(Google Chrome 120)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; Pixel 8 Pro) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.144 Mobile Safari/537.36)ua",
     R"ua(Android 14)ua", R"ua(Google Chrome 120)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 13; SAMSUNG SM-A536B) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/23.0 Chrome/115.0.0.0 Mobile Safari/537.36)ua",
     R"ua(Android 13)ua", R"ua(Samsung Internet 23)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Android 14; Mobile; rv:121.0) Gecko/121.0 Firefox/121.0)ua",
     R"ua(Android 14)ua", R"ua(Firefox 121)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Android 13; Tablet; rv:121.0) Gecko/121.0 Firefox/121.0)ua",
     R"ua(Android 13)ua", R"ua(Firefox 121)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36 EdgA/120.0.2210.115)ua",
     R"ua(Android 10)ua", R"ua(Microsoft Edge 120)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Mobile Safari/537.36 OPR/79.2.4195.76529)ua",
     R"ua(Android 10)ua", R"ua(Opera 79)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; U; Android 10; en-US; RMX2030 Build/QKQ1.200209.002) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/78.0.3904.108 UCBrowser/13.4.0.1306 Mobile Safari/537.36)ua",
     R"ua(Android 10)ua", R"ua(UC Browser 13)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 12; M2101K6G) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/112.0.5615.136 Mobile Safari/537.36 XiaoMi/MiuiBrowser/14.3.0-gn)ua",
     R"ua(Android 12)ua", R"ua(MIUI Browser 14)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 11; Redmi Note 8 Pro) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 YaBrowser/23.11.4.86.00 SA/3 Mobile Safari/537.36)ua",
     R"ua(Android 11)ua", R"ua(Yandex Browser 23)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 13; Pixel 7 Build/TQ3A.230901.001; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/119.0.6045.193 Mobile Safari/537.36)ua",
     R"ua(Android 13)ua", R"ua(Android WebView 119)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 12; SM-G991B Build/SP1A.210812.016; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/120.0.6099.144 Mobile Safari/537.36 [FB_IAB/FB4A;FBAV/444.0.0.35.116;])ua",
     R"ua(Android 12)ua", R"ua(Facebook App 444)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 13; SM-A325F Build/TP1A.220624.014; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/120.0.6099.144 Mobile Safari/537.36 Instagram 312.1.0.34.111 Android (33/13; 420dpi; 1080x2177; samsung; SM-A325F; a32; mt6769t; en_GB; 548323757))ua",
     R"ua(Android 13)ua", R"ua(Instagram App 312)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36 DuckDuckGo/5)ua",
     R"ua(Android 10)ua", R"ua(DuckDuckGo Browser 5)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 4.4.2; GT-I9505 Build/KOT49H) AppleWebKit/534.30 (KHTML, like Gecko) Version/4.0 Mobile Safari/534.30)ua",
     R"ua(Android 4.4)ua", R"ua(Android Browser)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; U; Android 2.3.6; en-us; GT-S5830 Build/GINGERBREAD) AppleWebKit/533.1 (KHTML, like Gecko) Version/4.0 Mobile Safari/533.1)ua",
     R"ua(Android 2.3)ua", R"ua(Android Browser)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 13; SM-X700) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(Android 13)ua", R"ua(Google Chrome 120)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 9; KFTRWI) AppleWebKit/537.36 (KHTML, like Gecko) Silk/120.3.1 like Chrome/120.0.6099.144 Safari/537.36)ua",
     R"ua(Android 9)ua", R"ua(Amazon Silk 120)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 12; HarmonyOS; NOH-AN00; HMSCore 6.11.0.302) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/99.0.4844.88 HuaweiBrowser/14.0.1.301 Mobile Safari/537.36)ua",
     R"ua(HarmonyOS)ua", R"ua(Huawei Browser 14)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 9; CUBOT P30) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Mobile Safari/537.36)ua",
     R"ua(Android 9)ua", R"ua(Google Chrome 119)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 11; SM-T500) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(Android 11)ua", R"ua(Google Chrome 120)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 17.2)ua", R"ua(Mobile Safari 17)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 16_6_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.6 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 16.6)ua", R"ua(Mobile Safari 16)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/120.0.6099.119 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 17.2)ua", R"ua(Google Chrome 120)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) FxiOS/121.0 Mobile/15E148 Safari/605.1.15)ua",
     R"ua(iOS 17.2)ua", R"ua(Firefox 121)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 EdgiOS/120.2210.126 Mobile/15E148 Safari/605.1.15)ua",
     R"ua(iOS 17.2)ua", R"ua(Microsoft Edge 120)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_1_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 [FBAN/FBIOS;FBAV/443.0.0.32.108;FBBV/543335394;FBDV/iPhone14,5;FBMD/iPhone;FBSN/iOS;FBSV/17.1.2;FBSS/3;FBID/phone;FBLC/en_US;FBOP/5])ua",
     R"ua(iOS 17.1)ua", R"ua(Facebook App 443)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Instagram 312.0.2.17.118 (iPhone15,3; iOS 17_2; en_US; en; scale=3.00; 1290x2796; 546795426))ua",
     R"ua(iOS 17.2)ua", R"ua(Instagram App 312)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) GSA/297.0.595495287 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 17.2)ua", R"ua(Google App 297)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 16_7_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 MicroMessenger/8.0.43(0x18002b2c) NetType/WIFI Language/zh_CN)ua",
     R"ua(iOS 16.7)ua", R"ua(WeChat 8)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Line/13.21.0)ua",
     R"ua(iOS 17.2)ua", R"ua(LINE App 13)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148)ua",
     R"ua(iOS 17.1)ua", R"ua(iOS WebView)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 12_5_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/12.1.2 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 12.5)ua", R"ua(Mobile Safari 12)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 9_3_5 like Mac OS X) AppleWebKit/601.1.46 (KHTML, like Gecko) Version/9.0 Mobile/13G36 Safari/601.1)ua",
     R"ua(iOS 9.3)ua", R"ua(Mobile Safari 9)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPad; CPU OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Mobile/15E148 Safari/604.1)ua",
     R"ua(iPadOS 17.2)ua", R"ua(Mobile Safari 17)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/119.0.6045.169 Mobile/15E148 Safari/604.1)ua",
     R"ua(iPadOS 16.6)ua", R"ua(Google Chrome 119)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (iPod touch; CPU iPhone OS 12_5_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/12.1.2 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 12.5)ua", R"ua(Mobile Safari 12)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Windows Phone 10.0; Android 6.0.1; Microsoft; Lumia 950) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/52.0.2743.116 Mobile Safari/537.36 Edge/15.15063)ua",
     R"ua(Windows Phone 10.0)ua", R"ua(Microsoft Edge 15)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (compatible; MSIE 10.0; Windows Phone 8.0; Trident/6.0; IEMobile/10.0; ARM; Touch; NOKIA; Lumia 920))ua",
     R"ua(Windows Phone 8.0)ua", R"ua(Internet Explorer 10)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (BlackBerry; U; BlackBerry 9900; en) AppleWebKit/534.11+ (KHTML, like Gecko) Version/7.1.0.346 Mobile Safari/534.11+)ua",
     R"ua(BlackBerry OS)ua", R"ua(BlackBerry Browser)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (BB10; Touch) AppleWebKit/537.35+ (KHTML, like Gecko) Version/10.3.3.3216 Mobile Safari/537.35+)ua",
     R"ua(BlackBerry OS)ua", R"ua(BlackBerry Browser)ua", R"ua(Mobile)ua", ""},
    {R"ua(Opera/9.80 (J2ME/MIDP; Opera Mini/9.80 (S60; SymbOS; Opera Mobi/23.348; U; en) Presto/2.5.25 Version/10.54)ua",
     R"ua(Symbian)ua", R"ua(Opera Mini 9)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Mobile; LYF/F300B/LYF-F300B-001-01-15-130718-i;Android; rv:48.0) Gecko/48.0 Firefox/48.0 KAIOS/2.5)ua",
     R"ua(KaiOS)ua", R"ua(Firefox 48)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (SymbianOS/9.4; Series60/5.0 NokiaN97-1/12.0.024; Profile/MIDP-2.1 Configuration/CLDC-1.1; en-us) AppleWebKit/525 (KHTML, like Gecko) BrowserNG/7.1.18124)ua",
     R"ua(Symbian)ua", R"ua(Nokia Browser)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0) AppleWebKit/537.36 (KHTML, like Gecko) 76.0.3809.146/6.0 TV Safari/537.36)ua",
     R"ua(Tizen)ua", "", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Web0S; Linux/SmartTV) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/79.0.3945.79 Safari/537.36 WebAppManager)ua",
     R"ua(webOS)ua", R"ua(Google Chrome 79)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 9; AFTMM Build/PS7633.3445N; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/120.0.6099.144 Mobile Safari/537.36)ua",
     R"ua(Android 9)ua", R"ua(Android WebView 120)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux armv7l) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/98.0.4758.102 Safari/537.36 CrKey/1.56.500000)ua",
     R"ua(Linux)ua", R"ua(Google Chrome 98)ua", R"ua(TV)ua", ""},
    {R"ua(Roku/DVP-12.0 (12.0.0.4182-88))ua",
     R"ua(Roku OS)ua", "", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64; Xbox; Xbox One) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edge/44.18363.8131)ua",
     R"ua(Xbox OS)ua", R"ua(Microsoft Edge 44)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (PlayStation; PlayStation 5/2.26) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.0 Safari/605.1.15)ua",
     R"ua(PlayStation 5)ua", R"ua(Safari 13)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (PlayStation 4 10.50) AppleWebKit/605.1.15 (KHTML, like Gecko))ua",
     R"ua(PlayStation 4)ua", "", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (Nintendo Switch; WifiWebAuthApplet) AppleWebKit/606.4 (KHTML, like Gecko) NF/6.0.1.15.4 NintendoBrowser/5.1.0.20389)ua",
     R"ua(Nintendo Switch)ua", R"ua(Nintendo Browser 5)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.199 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html))ua",
     R"ua(Android 6.0)ua", R"ua(Google Chrome 120)ua", R"ua(Bot)ua", R"ua(Googlebot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Googlebot/2.1; +http://www.google.com/bot.html) Chrome/120.0.6099.199 Safari/537.36)ua",
     "", R"ua(Google Chrome 120)ua", R"ua(Bot)ua", R"ua(Googlebot)ua"},
    {R"ua(Googlebot/2.1 (+http://www.google.com/bot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(Googlebot)ua"},
    {R"ua(Googlebot-Image/1.0)ua",
     "", "", R"ua(Bot)ua", R"ua(Googlebot-Image)ua"},
    {R"ua(Mozilla/5.0 (compatible; Google-InspectionTool/1.0))ua",
     "", "", R"ua(Bot)ua", R"ua(Google-InspectionTool)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36 (compatible; AdsBot-Google-Mobile; +http://www.google.com/mobile/adsbot.html))ua",
     R"ua(Android 6.0)ua", R"ua(Google Chrome 120)ua", R"ua(Bot)ua", R"ua(AdsBot-Google-Mobile)ua"},
    {R"ua(Mediapartners-Google)ua",
     "", "", R"ua(Bot)ua", R"ua(Mediapartners-Google)ua"},
    {R"ua(FeedFetcher-Google; (+http://www.google.com/feedfetcher.html))ua",
     "", "", R"ua(Bot)ua", R"ua(Feedfetcher-Google)ua"},
    {R"ua(GoogleOther)ua",
     "", "", R"ua(Bot)ua", R"ua(GoogleOther)ua"},
    {R"ua(Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm))ua",
     "", "", R"ua(Bot)ua", R"ua(Bingbot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm) Chrome/116.0.1938.76 Safari/537.36)ua",
     "", R"ua(Google Chrome 116)ua", R"ua(Bot)ua", R"ua(Bingbot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp))ua",
     "", "", R"ua(Bot)ua", R"ua(Yahoo! Slurp)ua"},
    {R"ua(DuckDuckBot/1.1; (+http://duckduckgo.com/duckduckbot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(DuckDuckBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html))ua",
     "", "", R"ua(Bot)ua", R"ua(Baiduspider)ua"},
    {R"ua(Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots))ua",
     "", "", R"ua(Bot)ua", R"ua(YandexBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; YandexImages/3.0; +http://yandex.com/bots))ua",
     "", "", R"ua(Bot)ua", R"ua(YandexImages)ua"},
    {R"ua(Mozilla/5.0 (compatible; YandexMetrika/2.0; +http://yandex.com/bots yabs01))ua",
     "", "", R"ua(Bot)ua", R"ua(YandexMetrika)ua"},
    {R"ua(Sogou web spider/4.0(+http://www.sogou.com/docs/help/webmasters.htm#07))ua",
     "", "", R"ua(Bot)ua", R"ua(Sogou Web Spider)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 5.0) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36 (compatible; Bytespider; spider-feedback@bytedance.com))ua",
     R"ua(Android 5.0)ua", R"ua(Android Browser)ua", R"ua(Bot)ua", R"ua(Bytespider)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 7.0;) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36 (compatible; PetalBot;+https://webmaster.petalsearch.com/site/petalbot))ua",
     R"ua(Android 7.0)ua", R"ua(Android Browser)ua", R"ua(Bot)ua", R"ua(PetalBot)ua"},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.1.1 Safari/605.1.15 (Applebot/0.1; +http://www.apple.com/go/applebot))ua",
     R"ua(macOS 10.15)ua", R"ua(Safari 13)ua", R"ua(Bot)ua", R"ua(Applebot)ua"},
    {R"ua(Mozilla/5.0 (compatible; SeznamBot/4.0; +https://o-seznam.cz/napoveda/vyhledavani/en/seznambot-crawler/))ua",
     "", "", R"ua(Bot)ua", R"ua(SeznamBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Yeti/1.1; +http://naver.me/spd))ua",
     "", "", R"ua(Bot)ua", R"ua(Naver Yeti)ua"},
    {R"ua(Mozilla/5.0 (compatible; coccocbot-web/1.0; +http://help.coccoc.com/searchengine))ua",
     "", "", R"ua(Bot)ua", R"ua(coccocbot-web)ua"},
    {R"ua(Mozilla/5.0 (compatible; MojeekBot/0.11; +https://www.mojeek.com/bot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(MojeekBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Qwantify/Bleriot/1.1; +https://help.qwant.com/bot))ua",
     "", "", R"ua(Bot)ua", R"ua(Qwantify)ua"},
    {R"ua(Mozilla/5.0 (compatible; Exabot/3.0; +http://www.exabot.com/go/robot))ua",
     "", "", R"ua(Bot)ua", R"ua(Exabot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.0; +https://openai.com/gptbot))ua",
     "", "", R"ua(Bot)ua", R"ua(GPTBot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; ChatGPT-User/1.0; +https://openai.com/bot)ua",
     "", "", R"ua(Bot)ua", R"ua(ChatGPT-User)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; OAI-SearchBot/1.0; +https://openai.com/searchbot))ua",
     "", "", R"ua(Bot)ua", R"ua(OAI-SearchBot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; ClaudeBot/1.0; +claudebot@anthropic.com))ua",
     "", "", R"ua(Bot)ua", R"ua(ClaudeBot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; PerplexityBot/1.0; +https://perplexity.ai/perplexitybot))ua",
     "", "", R"ua(Bot)ua", R"ua(PerplexityBot)ua"},
    {R"ua(CCBot/2.0 (https://commoncrawl.org/faq/))ua",
     "", "", R"ua(Bot)ua", R"ua(CCBot)ua"},
    {R"ua(meta-externalagent/1.1 (+https://developers.facebook.com/docs/sharing/webmasters/crawler))ua",
     "", "", R"ua(Bot)ua", R"ua(Meta-ExternalAgent)ua"},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/119.0.0.0 Safari/537.36; compatible; Diffbot/0.1; +http://www.diffbot.com)ua",
     R"ua(macOS 10.15)ua", R"ua(Google Chrome 119)ua", R"ua(Bot)ua", R"ua(Diffbot)ua"},
    {R"ua(Mozilla/5.0 (compatible) Ai2Bot-Dolma (+https://www.allenai.org/crawler))ua",
     "", "", R"ua(Bot)ua", R"ua(AI2Bot-Dolma)ua"},
    {R"ua(Mozilla/5.0 (compatible; Amazonbot/0.1; +https://developer.amazon.com/support/amazonbot) Chrome/119.0.6045.214 Safari/537.36)ua",
     "", R"ua(Google Chrome 119)ua", R"ua(Bot)ua", R"ua(Amazonbot)ua"},
    {R"ua(Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/))ua",
     "", "", R"ua(Bot)ua", R"ua(AhrefsBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(SemrushBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/))ua",
     "", "", R"ua(Bot)ua", R"ua(MJ12bot)ua"},
    {R"ua(Mozilla/5.0 (compatible; DotBot/1.2; +https://opensiteexplorer.org/dotbot; help@moz.com))ua",
     "", "", R"ua(Bot)ua", R"ua(DotBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; BLEXBot/1.0; +http://webmeup-crawler.com/))ua",
     "", "", R"ua(Bot)ua", R"ua(BLEXBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; DataForSeoBot/1.0; +https://dataforseo.com/dataforseo-bot))ua",
     "", "", R"ua(Bot)ua", R"ua(DataForSeoBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Barkrowler/0.9; +https://babbar.tech/crawler))ua",
     "", "", R"ua(Bot)ua", R"ua(Barkrowler)ua"},
    {R"ua(Mozilla/5.0 (compatible; SeekportBot; +https://bot.seekport.com))ua",
     "", "", R"ua(Bot)ua", R"ua(SeekportBot)ua"},
    {R"ua(Screaming Frog SEO Spider/19.4)ua",
     "", "", R"ua(Bot)ua", R"ua(Screaming Frog SEO Spider)ua"},
    {R"ua(Mozilla/5.0 (compatible; serpstatbot/2.1; +https://serpstatbot.com/))ua",
     "", "", R"ua(Bot)ua", R"ua(serpstatbot)ua"},
    {R"ua(facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php))ua",
     "", "", R"ua(Bot)ua", R"ua(Facebook External Hit)ua"},
    {R"ua(Twitterbot/1.0)ua",
     "", "", R"ua(Bot)ua", R"ua(Twitterbot)ua"},
    {R"ua(LinkedInBot/1.0 (compatible; Mozilla/5.0; Apache-HttpClient +http://www.linkedin.com))ua",
     "", "", R"ua(Bot)ua", R"ua(LinkedInBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Pinterestbot/1.0; +http://www.pinterest.com/bot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(Pinterestbot)ua"},
    {R"ua(WhatsApp/2.23.20.0)ua",
     "", "", R"ua(Bot)ua", R"ua(WhatsApp)ua"},
    {R"ua(TelegramBot (like TwitterBot))ua",
     "", "", R"ua(Bot)ua", R"ua(TelegramBot)ua"},
    {R"ua(Slackbot-LinkExpanding 1.0 (+https://api.slack.com/robots))ua",
     "", "", R"ua(Bot)ua", R"ua(Slackbot-LinkExpanding)ua"},
    {R"ua(Mozilla/5.0 (compatible; Discordbot/2.0; +https://discordapp.com))ua",
     "", "", R"ua(Bot)ua", R"ua(Discordbot)ua"},
    {R"ua(Mozilla/5.0 (Windows NT 6.1; WOW64) SkypeUriPreview Preview/0.5 skype-url-preview@microsoft.com)ua",
     R"ua(Windows 7)ua", "", R"ua(Desktop)ua", R"ua(Skype URI Preview)ua"},
    {R"ua(Mozilla/5.0 (compatible; redditbot/1.0; +http://www.reddit.com/feedback))ua",
     "", "", R"ua(Bot)ua", R"ua(redditbot)ua"},
    {R"ua(http.rb/5.1.1 (Mastodon/4.2.3; +https://mastodon.social/))ua",
     "", "", R"ua(Bot)ua", R"ua(Mastodon)ua"},
    {R"ua(Mozilla/5.0 (compatible; UptimeRobot/2.0; http://www.uptimerobot.com/))ua",
     "", "", R"ua(Bot)ua", R"ua(UptimeRobot)ua"},
    {R"ua(Pingdom.com_bot_version_1.4_(http://www.pingdom.com/))ua",
     "", "", R"ua(Bot)ua", R"ua(Pingdom)ua"},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/89.0.4389.82 Safari/537.36 (StatusCake))ua",
     R"ua(Windows 10/11)ua", R"ua(Google Chrome 89)ua", R"ua(Bot)ua", R"ua(StatusCake)ua"},
    {R"ua(Site24x7)ua",
     "", "", R"ua(Bot)ua", R"ua(Site24x7)ua"},
    {R"ua(check_http/v2.3.3 (monitoring-plugins 2.3.3))ua",
     "", "", R"ua(Bot)ua", R"ua(Nagios check_http)ua"},
    {R"ua(ELB-HealthChecker/2.0)ua",
     "", "", R"ua(Bot)ua", R"ua(AWS ELB Health Checker)ua"},
    {R"ua(kube-probe/1.28)ua",
     "", "", R"ua(Bot)ua", R"ua(Kubernetes Probe)ua"},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/120.0.6099.28 Safari/537.36)ua",
     R"ua(Windows 10/11)ua", R"ua(Headless Chrome 120)ua", R"ua(Bot)ua", R"ua(Headless Chrome)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 11; moto g power (2022)) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.0.0 Mobile Safari/537.36 Chrome-Lighthouse)ua",
     R"ua(Android 11)ua", R"ua(Google Chrome 114)ua", R"ua(Mobile)ua", R"ua(Lighthouse)ua"},
    {R"ua(W3C_Validator/1.3 http://validator.w3.org/services)ua",
     "", "", R"ua(Bot)ua", R"ua(W3C Validator)ua"},
    {R"ua(W3C-checklink/5.0.0 libwww-perl/6.67)ua",
     "", "", R"ua(Bot)ua", R"ua(W3C Link Checker)ua"},
    {R"ua(Feedly/1.0 (+http://www.feedly.com/fetcher.html; 16 subscribers; like FeedFetcher-Google))ua",
     "", "", R"ua(Bot)ua", R"ua(Feedly)ua"},
    {R"ua(Feedbin feed-id:1234 - 5 subscribers)ua",
     "", "", R"ua(Bot)ua", R"ua(Feedbin)ua"},
    {R"ua(Mozilla/5.0 (compatible; inoreader.com; 3 subscribers))ua",
     "", "", R"ua(Bot)ua", R"ua(Inoreader)ua"},
    {R"ua(NewsBlur Feed Fetcher - 12 subscribers - https://www.newsblur.com/site/1234/example (Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/118.0.0.0 Safari/537.36))ua",
     R"ua(macOS 10.15)ua", R"ua(Google Chrome 118)ua", R"ua(Bot)ua", R"ua(NewsBlur)ua"},
    {R"ua(FreshRSS/1.22.1 (Linux; https://freshrss.org))ua",
     R"ua(Linux)ua", "", R"ua(Bot)ua", R"ua(FreshRSS)ua"},
    {R"ua(Miniflux/2.0.50 (https://miniflux.app))ua",
     "", "", R"ua(Bot)ua", R"ua(Miniflux)ua"},
    {R"ua(Tiny Tiny RSS/23.04 (https://tt-rss.org/))ua",
     "", "", R"ua(Bot)ua", R"ua(Tiny Tiny RSS)ua"},
    {R"ua(NetNewsWire (RSS Reader; https://netnewswire.com/))ua",
     "", "", R"ua(Bot)ua", R"ua(NetNewsWire)ua"},
    {R"ua(curl/8.4.0)ua",
     "", "", R"ua(Bot)ua", R"ua(curl)ua"},
    {R"ua(Wget/1.21.4)ua",
     "", "", R"ua(Bot)ua", R"ua(Wget)ua"},
    {R"ua(python-requests/2.31.0)ua",
     "", "", R"ua(Bot)ua", R"ua(Python Requests)ua"},
    {R"ua(Python-urllib/3.11)ua",
     "", "", R"ua(Bot)ua", R"ua(Python urllib)ua"},
    {R"ua(Python/3.11 aiohttp/3.9.1)ua",
     "", "", R"ua(Bot)ua", R"ua(Python aiohttp)ua"},
    {R"ua(python-httpx/0.25.2)ua",
     "", "", R"ua(Bot)ua", R"ua(Python HTTPX)ua"},
    {R"ua(Go-http-client/2.0)ua",
     "", "", R"ua(Bot)ua", R"ua(Go HTTP Client)ua"},
    {R"ua(Go-http-client/1.1)ua",
     "", "", R"ua(Bot)ua", R"ua(Go HTTP Client)ua"},
    {R"ua(Java/17.0.9)ua",
     "", "", R"ua(Bot)ua", R"ua(Java)ua"},
    {R"ua(Apache-HttpClient/4.5.14 (Java/17.0.9))ua",
     "", "", R"ua(Bot)ua", R"ua(Apache HttpClient)ua"},
    {R"ua(okhttp/4.12.0)ua",
     "", "", R"ua(Bot)ua", R"ua(OkHttp)ua"},
    {R"ua(axios/1.6.2)ua",
     "", "", R"ua(Bot)ua", R"ua(axios)ua"},
    {R"ua(node-fetch/1.0 (+https://github.com/bitinn/node-fetch))ua",
     "", "", R"ua(Bot)ua", R"ua(node-fetch)ua"},
    {R"ua(libwww-perl/6.72)ua",
     "", "", R"ua(Bot)ua", R"ua(libwww-perl)ua"},
    {R"ua(Scrapy/2.11.0 (+https://scrapy.org))ua",
     "", "", R"ua(Bot)ua", R"ua(Scrapy)ua"},
    {R"ua(PostmanRuntime/7.36.0)ua",
     "", "", R"ua(Bot)ua", R"ua(Postman)ua"},
    {R"ua(GuzzleHttp/7)ua",
     "", "", R"ua(Bot)ua", R"ua(Guzzle)ua"},
    {R"ua(Dart/3.2 (dart:io))ua",
     "", "", R"ua(Bot)ua", R"ua(Dart)ua"},
    {R"ua(Mozilla/5.0 (compatible; Nmap Scripting Engine; https://nmap.org/book/nse.html))ua",
     "", "", R"ua(Bot)ua", R"ua(Nmap)ua"},
    {R"ua(Mozilla/5.0 (compatible; CensysInspect/1.1; +https://about.censys.io/))ua",
     "", "", R"ua(Bot)ua", R"ua(CensysInspect)ua"},
    {R"ua(Expanse, a Palo Alto Networks company, searches across the global IPv4 space multiple times per day to identify customers' presences on the Internet. If you would like to be excluded from our scans, please send IP addresses/domains to: scaninfo@paloaltonetworks.com)ua",
     "", "", R"ua(Bot)ua", R"ua(Expanse)ua"},
    {R"ua(Mozilla/5.0 (compatible; NetcraftSurveyAgent/1.0; +info@netcraft.com))ua",
     "", "", R"ua(Bot)ua", R"ua(Netcraft Survey Agent)ua"},
    {R"ua(sqlmap/1.7.11#stable (https://sqlmap.org))ua",
     "", "", R"ua(Bot)ua", R"ua(sqlmap)ua"},
    {R"ua(WordPress/6.4.2; https://example.com)ua",
     "", "", R"ua(Bot)ua", R"ua(WordPress)ua"},
    {R"ua(Mozilla/5.0 (compatible; archive.org_bot +http://archive.org/details/archive.org_bot))ua",
     "", "", R"ua(Bot)ua", R"ua(Internet Archive)ua"},
    {R"ua(ia_archiver (+http://www.alexa.com/site/help/webmasters; crawler@alexa.com))ua",
     "", "", R"ua(Bot)ua", R"ua(Alexa (ia_archiver))ua"},
    {R"ua(Mozilla/5.0 (compatible; FooCrawler/1.0))ua",
     "", "", R"ua(Bot)ua", R"ua(FooCrawler)ua"},
    {R"ua(Mozilla/5.0 (compatible; SuperNewBot/3.1; +https://example.net/bot))ua",
     "", "", R"ua(Bot)ua", R"ua(SuperNewBot)ua"},
    {R"ua(Microsoft Office/16.0 (Windows NT 10.0; Microsoft Outlook 16.0.17126; Pro))ua",
     R"ua(Windows 10/11)ua", "", R"ua(Desktop)ua", ""},
    {R"ua(Microsoft-CryptoAPI/10.0)ua",
     "", "", "", R"ua(Microsoft CryptoAPI)ua"},
    {R"ua(PycURL/7.45.2 libcurl/7.88.1 OpenSSL/3.0.11 zlib/1.2.13 brotli/1.0.9 libidn2/2.3.3 libpsl/0.21.2 (+libidn2/2.3.3) libssh2/1.10.0 nghttp2/1.52.0 librtmp/2.3 OpenLDAP/2.5.13)ua",
     "", "", R"ua(Bot)ua", R"ua(PycURL)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 14; SM-X910) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/23.0 Chrome/115.0.0.0 Safari/537.36)ua",
     R"ua(Android 14)ua", R"ua(Samsung Internet 23)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 OPR/106.0.0.0 (Edition Yx GX))ua",
     R"ua(Windows 10/11)ua", R"ua(Opera 106)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_7 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 [FBAN/FBIOS;FBAV/489.0.0.49.99;FBBV/670000000;FBDV/iPhone15,2;FBMD/iPhone;FBSN/iOS;FBSV/17.7;FBSS/3;FBID/phone;FBLC/en_US;FBOP/5;FBRV/0])ua",
     R"ua(iOS 17.7)ua", R"ua(Facebook App 489)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Instagram 356.0.0.25.109 (iPhone16,2; iOS 18_1; en_US; en; scale=3.00; 1290x2796; 657880110))ua",
     R"ua(iOS 18.1)ua", R"ua(Instagram App 356)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_1_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.1.1 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 18.1)ua", R"ua(Mobile Safari 18)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/131.0.6778.73 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 18.1)ua", R"ua(Google Chrome 131)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) EdgiOS/130.0.2849.80 Version/17.0 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 17.5)ua", R"ua(Microsoft Edge 130)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) GSA/343.0.695551749 Mobile/15E148 Safari/604.1)ua",
     R"ua(iOS 18.0)ua", R"ua(Google App 343)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPad; CPU OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/131.0.6778.73 Mobile/15E148 Safari/604.1)ua",
     R"ua(iPadOS 18.1)ua", R"ua(Google Chrome 131)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.1 Safari/605.1.15)ua",
     R"ua(macOS 10.15)ua", R"ua(Safari 18)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0)ua",
     R"ua(Windows 10/11)ua", R"ua(Microsoft Edge 131)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 15; Pixel 9 Pro) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.6778.81 Mobile Safari/537.36)ua",
     R"ua(Android 15)ua", R"ua(Google Chrome 131)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; SM-A546B Build/UP1A.231005.007; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/130.0.6723.107 Mobile Safari/537.36 [FB_IAB/FB4A;FBAV/489.0.0.66.81;])ua",
     R"ua(Android 14)ua", R"ua(Facebook App 489)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 12; HarmonyOS; NOH-AN00; HMSCore 6.14.0.302) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/114.0.5735.196 HuaweiBrowser/15.0.4.312 Mobile Safari/537.36)ua",
     R"ua(HarmonyOS)ua", R"ua(Huawei Browser 15)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; SM-S911B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36 Brave/131)ua",
     R"ua(Android 14)ua", R"ua(Brave 131)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 13; KFRAWI) AppleWebKit/537.36 (KHTML, like Gecko) Silk/131.2.1 like Chrome/131.0.6778.39 Safari/537.36)ua",
     R"ua(Android 13)ua", R"ua(Amazon Silk 131)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; Pixel Tablet) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36)ua",
     R"ua(Android 14)ua", R"ua(Google Chrome 131)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; Quest 3) AppleWebKit/537.36 (KHTML, like Gecko) OculusBrowser/35.4.0.5.54 SamsungBrowser/4.0 Chrome/130.0.6723.117 VR Safari/537.36)ua",
     R"ua(Android 14)ua", R"ua(Oculus Browser 35)ua", R"ua(VR Headset)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 12; Chromecast Build/STTE.230615.005; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/116.0.5845.114 Mobile Safari/537.36)ua",
     R"ua(Android 12)ua", R"ua(Android WebView 116)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 9; AFTMM Build/PS7633) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.6723.102 Mobile Safari/537.36)ua",
     R"ua(Android 9)ua", R"ua(Google Chrome 130)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (SMART-TV; Linux; Tizen 6.5) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/4.0 Chrome/85.0.4183.93 TV Safari/537.36)ua",
     R"ua(Tizen)ua", R"ua(Samsung Internet 4)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Web0S; Linux/SmartTV) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/108.0.5359.211 Safari/537.36 WebAppManager)ua",
     R"ua(webOS)ua", R"ua(Google Chrome 108)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (PlayStation; PlayStation 5/2.26) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.0 Safari/605.1.15)ua",
     R"ua(PlayStation 5)ua", R"ua(Safari 13)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64; Xbox; Xbox Series X) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edge/20.02)ua",
     R"ua(Xbox OS)ua", R"ua(Microsoft Edge 20)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (Nintendo Switch; WifiWebAuthApplet) AppleWebKit/606.4 (KHTML, like Gecko) NF/6.0.1.15.4 NintendoBrowser/5.1.0.20393)ua",
     R"ua(Nintendo Switch)ua", R"ua(Nintendo Browser 5)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (compatible; Bravebot/1.0; +https://search.brave.com/help/brave-search-crawler))ua",
     "", "", R"ua(Bot)ua", R"ua(Bravebot)ua"},
    {R"ua(Mozilla/5.0 (compatible; GoogleOther-Image/1.0))ua",
     "", "", R"ua(Bot)ua", R"ua(GoogleOther-Image)ua"},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Google-Read-Aloud)ua",
     R"ua(Windows 10/11)ua", R"ua(Google Chrome 131)ua", R"ua(Bot)ua", R"ua(Google-Read-Aloud)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36 (compatible; Google-Site-Verification/1.0))ua",
     R"ua(Android 10)ua", R"ua(Google Chrome 131)ua", R"ua(Bot)ua", R"ua(Google-Site-Verification)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.6778.69 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html))ua",
     R"ua(Android 6.0)ua", R"ua(Google Chrome 131)ua", R"ua(Bot)ua", R"ua(Googlebot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm) Chrome/131.0.0.0 Safari/537.36)ua",
     "", R"ua(Google Chrome 131)ua", R"ua(Bot)ua", R"ua(Bingbot)ua"},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1 (Applebot/0.1; +http://www.apple.com/go/applebot))ua",
     R"ua(iOS 17.0)ua", R"ua(Mobile Safari 17)ua", R"ua(Bot)ua", R"ua(Applebot)ua"},
    {R"ua(Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Claude-User/1.0; +Claude-User@anthropic.com))ua",
     "", "", R"ua(Bot)ua", R"ua(Claude-User)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 5.0) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36 (compatible; Bytespider; spider-feedback@bytedance.com))ua",
     R"ua(Android 5.0)ua", R"ua(Android Browser)ua", R"ua(Bot)ua", R"ua(Bytespider)ua"},
    {R"ua(Mozilla/5.0 (compatible; SemrushBot-SA/0.97; +http://www.semrush.com/bot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(SemrushBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Uptime-Kuma/1.23.13))ua",
     "", "", R"ua(Bot)ua", R"ua(Uptime Kuma)ua"},
    {R"ua(Mozilla/5.0 (compatible; StatusCake))ua",
     "", "", R"ua(Bot)ua", R"ua(StatusCake)ua"},
    {R"ua(Mozilla/5.0 (compatible; NodePing))ua",
     "", "", R"ua(Bot)ua", R"ua(NodePing)ua"},
    {R"ua(Datadog Agent/7.58.0)ua",
     "", "", R"ua(Bot)ua", R"ua(Datadog Agent)ua"},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Datadog/Synthetics)ua",
     R"ua(Windows 10/11)ua", R"ua(Google Chrome 131)ua", R"ua(Bot)ua", R"ua(Datadog Synthetics)ua"},
    {R"ua(Mozilla/5.0 (compatible; Nuclei - Open-source project (github.com/projectdiscovery/nuclei)))ua",
     "", "", R"ua(Bot)ua", R"ua(Nuclei)ua"},
    {R"ua(Mozilla/5.0 zgrab/0.x)ua",
     "", "", R"ua(Bot)ua", R"ua(ZGrab)ua"},
    {R"ua(NetSystemsResearch studies the availability of various services across the internet. Our website is netsystemsresearch.com)ua",
     "", "", R"ua(Bot)ua", R"ua(NetSystemsResearch)ua"},
    {R"ua(node)ua",
     "", "", R"ua(Bot)ua", R"ua(Node.js)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 14; Pixel 8 Pro Build/AP2A.240805.005; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/131.0.6778.39 Mobile Safari/537.36 Instagram 355.0.0.42.103 Android (34/14; 420dpi; 1080x2400; Google/google; Pixel 8 Pro; husky; husky; en_US; 658612345))ua",
     R"ua(Android 14)ua", R"ua(Instagram App 355)ua", R"ua(Mobile)ua", ""},
    {R"ua(Opera/9.80 (Android; Opera Mini/69.0.2254/191.303; U; en) Presto/2.12.423 Version/12.16)ua",
     R"ua(Android)ua", R"ua(Opera Mini 69)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 17_6 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 Mobile/15E148 Safari/604.1 OPX/2.5.0)ua",
     R"ua(iOS 17.6)ua", R"ua(Opera 2)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Threads 345.0.0.21.95)ua",
     R"ua(iOS 18.1)ua", R"ua(Threads App)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 KAKAOTALK 10.9.1)ua",
     R"ua(iOS 18.1)ua", R"ua(KakaoTalk App 10)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36 Telegram-Android/11.5.0)ua",
     R"ua(Android 10)ua", R"ua(Telegram App 11)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (iPhone; CPU iPhone OS 18_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Reddit/Version 2024.46.0/Build 1891845/iOS Version 18.1 (Balance))ua",
     R"ua(iOS 18.1)ua", R"ua(Reddit App)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; 2201116SG Build/UKQ1.231003.002; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/131.0.6778.81 Mobile Safari/537.36 [Pinterest/Android])ua",
     R"ua(Android 14)ua", R"ua(Pinterest App)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 9; Mi Box 4 Build/PI; wv) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/108.0.5359.128 Mobile Safari/537.36)ua",
     R"ua(Android 9)ua", R"ua(Android WebView 108)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 9; Smart TV Box) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36)ua",
     R"ua(Android 9)ua", R"ua(Google Chrome 120)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; VIDAA 6; Hisense TV) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/106.0.5249.126 Safari/537.36)ua",
     R"ua(Linux)ua", R"ua(Google Chrome 106)ua", R"ua(TV)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 14; SM-R960) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36)ua",
     R"ua(Android 14)ua", R"ua(Google Chrome 131)ua", R"ua(Wearable)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 11; Pixel Watch) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36)ua",
     R"ua(Android 11)ua", R"ua(Google Chrome 131)ua", R"ua(Wearable)ua", ""},
    {R"ua(Mozilla/5.0 (compatible; Dataprovider.com))ua",
     "", "", R"ua(Bot)ua", R"ua(Dataprovider.com)ua"},
    {R"ua(Mozilla/5.0 (Linux; Android 12; 21051182G) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36)ua",
     R"ua(Android 12)ua", R"ua(Google Chrome 131)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Linux; Android 11; KFTRWI) AppleWebKit/537.36 (KHTML, like Gecko) Silk/130.4.1 like Chrome/130.0.6723.102 Safari/537.36)ua",
     R"ua(Android 11)ua", R"ua(Amazon Silk 130)ua", R"ua(Tablet)ua", ""},
    {R"ua(Mozilla/5.0 (Mobile; LYF/F300B/LYF-F300B-001-01-15-130718-i;Android; rv:48.0) Gecko/48.0 Firefox/48.0 KAIOS/2.5)ua",
     R"ua(KaiOS)ua", R"ua(Firefox 48)ua", R"ua(Mobile)ua", ""},
    {R"ua(Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/26.0 Chrome/122.0.0.0 Safari/537.36)ua",
     R"ua(Linux)ua", R"ua(Samsung Internet 26)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (Windows NT 10.0; Win64; x64; Xbox; Xbox One) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Safari/537.36 Edg/131.0.0.0)ua",
     R"ua(Xbox OS)ua", R"ua(Microsoft Edge 131)ua", R"ua(Console)ua", ""},
    {R"ua(Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15 Ddg/17.4)ua",
     R"ua(macOS 10.15)ua", R"ua(DuckDuckGo Browser 17)ua", R"ua(Desktop)ua", ""},
    {R"ua(Mozilla/5.0 (compatible; IbouBot/1.0; +bot@ibou.io; +https://ibou.io/iboubot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(IbouBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; ExampleBot/2.0; +http://www.example.com/bot.html))ua",
     "", "", R"ua(Bot)ua", R"ua(ExampleBot)ua"},
    {R"ua(Mozilla/5.0 (compatible; TikTokSpider; ttspider-feedback@tiktok.com))ua",
     "", "", R"ua(Bot)ua", R"ua(TikTokSpider)ua"},
    {R"ua(Mozilla/5.0 (compatible; GenomeCrawlerd/1.0; +https://www.nokia.com/genomecrawler))ua",
     "", "", R"ua(Bot)ua", R"ua(Unknown robot)ua"},
    {R"ua(Mozilla/5.0 (compatible; Go-http-client/1.1))ua",
     "", "", R"ua(Bot)ua", R"ua(Go HTTP Client)ua"},
    {R"ua(Java-http-client/17.0.2)ua",
     "", "", R"ua(Bot)ua", R"ua(Java HTTP Client)ua"},
    {R"ua(Apache-HttpAsyncClient/4.1.4 (Java/1.8.0_312))ua",
     "", "", R"ua(Bot)ua", R"ua(Apache HttpAsyncClient)ua"},
    {R"ua(ReactorNetty/1.1.13)ua",
     "", "", R"ua(Bot)ua", R"ua(Reactor Netty)ua"},
    {R"ua(libcurl/8.4.0 r-curl/5.1.0 httr/1.4.7)ua",
     "", "", R"ua(Bot)ua", R"ua(libcurl)ua"},
    {R"ua(RestSharp/110.2.0.0)ua",
     "", "", R"ua(Bot)ua", R"ua(RestSharp)ua"},
    {R"ua(Owler (ows.eu/owler))ua",
     "", "", R"ua(Bot)ua", R"ua(Owler)ua"},
};

// Shares four loaded rule tables among the tests of the suite. The framework builds a new fixture
// object for each test, so the tables live in static members and are loaded and freed by the
// suite-level hooks. The tests read them through lookups and rule counts and add no rules to them,
// so they give the same results in any order or when one is run alone.
class ShippedRuleFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the rule files are read and parsed one time
    // rather than once per test. It must stay static and keep this exact name, or the framework
    // would not call it and the table pointers would still be null when the tests use them.
    static void SetUpTestSuite()
    {
        // The path is built from a macro for the source folder, so the tests read the rule files
        // in the source tree and don't depend on the working directory. Wrapping the macro in a
        // string makes the additions string concatenation; two plain literals could not be added.
        // The trailing '/' lets a file name be appended directly.
        const std::string folder = std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/";
        // The position in this array becomes the table index used throughout: 0, 1, 2 and 3 are
        // also what the classification test and the filter test pass. Reordering the names here
        // would send, for example, browser checks to the device rules. The load test has the same
        // list in the same order, because it pairs each name with the load result at the same
        // index.
        const char* files[4] = {"OperatingSystems.cfg", "Browsers.cfg", "DeviceTypes.cfg", "Spiders.cfg"};
        for (int i = 0; i < 4; ++i) {
            // The table is created before the load is tried and stays in place whatever the load
            // returns. After a failed load the other tests therefore still have an object to call
            // and report wrong results, rather than going through a null pointer. The fixture owns
            // the table until the suite is torn down.
            s_tables[i] = new CAgentRuleTable;
            // The result is kept instead of being asserted here, so that one file failing to load
            // doesn't stop the loop and the remaining tables are still filled. The load test reads
            // it later and names the file concerned.
            s_loaded[i] = s_tables[i]->LoadFile(folder + files[i]);
        }
    }
    // Runs once after the last test of the suite and releases what the matching setup created. No
    // test may keep a pointer into a table beyond this point.
    static void TearDownTestSuite()
    {
        // The loop variable is a reference to the pointer, so the null written below goes into the
        // array itself. With a plain copy the array would keep addresses of deleted tables.
        // Cleared slots also mean that a repeated run in the same process starts from the same
        // state as the first one. Deleting a slot that is still null does nothing.
        for (CAgentRuleTable*& table : s_tables) {
            delete table;
            table = nullptr;
        }
    }
    // Looks an agent up in one table and returns the text in the form used by the expected
    // columns, with the version shown. The table argument is an index from 0 to 3 and isn't range
    // checked. The setup must have run, since the pointer is used directly.
    static std::string Classify(int table, const char* agent)
    {
        // The lookup result goes into a local string because the next call rewrites it in place.
        // At this stage it can still hold the version marker: for the first sample agent and table
        // 1 it is "Google Chrome%VersionSep%120".
        std::string result = s_tables[table]->Lookup(agent);
        // Passing true keeps the version and turns the marker into a blank, so "Google
        // Chrome%VersionSep%120" becomes "Google Chrome 120". Without this step the rows with
        // versions would fail, as their expected text holds a blank where the raw result holds the
        // marker. The call is made for all four tables, so they share one path.
        ApplyVersionSep(result, true);
        return result;
    }

    // Static because the suite-level hooks are static and have no fixture object to work on, and
    // because the contents must outlast the object of a single test. The array owns the tables:
    // they are created in the setup and deleted in the teardown, and a slot is null outside that
    // span.
    static CAgentRuleTable* s_tables[4];
    // Load result per file, at the same index as its table. It carries the outcome from the setup,
    // where it is recorded, to the load test, where it is checked.
    static bool s_loaded[4];
};

// Static data members that are only declared inside the class need one definition outside it, or
// the program would not link. The empty braces set the four pointers to null, which is the state
// before the setup has run.
CAgentRuleTable* ShippedRuleFiles::s_tables[4] = {};
// Starts as four false values, so a file counts as not loaded until the setup has stored a true
// result for it.
bool ShippedRuleFiles::s_loaded[4] = {};

} // namespace

// Checks each file in two ways. The result stored by the setup tells whether the whole file
// loaded, and a second pass over the raw lines shows which line is refused, as the load result is
// a single flag and names no line. The second pass fills a fresh table per file and leaves the
// shared tables untouched.
TEST_F(ShippedRuleFiles, EveryFileLoadsEveryLine)
{
    const std::string folder = std::string(NVL_TEST_SOURCE_DIR) + "/data/Config/";
    // Must keep the order used by the setup, because the index pairs a name here with the load
    // result stored there. In a different order the message would blame the wrong file.
    const char* files[4] = {"OperatingSystems.cfg", "Browsers.cfg", "DeviceTypes.cfg", "Spiders.cfg"};
    for (int i = 0; i < 4; ++i) {
        // A failure here is recorded and the test goes on, so the line-by-line pass below still
        // runs and can point to the line that caused it. The name is printed because the index
        // alone says little in a test log.
        EXPECT_TRUE(s_loaded[i]) << files[i];
        // Every line of a shipped file is a rule: none may be dropped for a
        // typo or an expression that does not compile.
        CAgentRuleTable probe;
        // Counts the lines that should be rules, meaning those that are neither empty nor start
        // with '#'. The count is raised before the line is offered to the table, so it doesn't
        // depend on whether the line is accepted. That independence is what makes the comparison
        // after the loop meaningful.
        std::size_t lines = 0;
        // Opened in binary mode so that line endings arrive as they are stored on each platform. A
        // file with Windows endings then delivers "\r\n", and the loop below removes both
        // characters.
        FILE* file = std::fopen((folder + files[i]).c_str(), "rb");
        // This one is fatal, since reading from a null stream would crash. It leaves the whole
        // test at once, so the files after this one and the rule count at the end are not checked
        // in that run.
        ASSERT_NE(file, nullptr) << files[i];
        char buffer[4096];
        // Reads one line per pass, up to 4095 characters plus the terminating zero. A longer line
        // would arrive in several pieces, and each piece would be counted and offered as a rule of
        // its own. The lines of the rule files therefore have to stay within that length, or the
        // buffer has to grow with them. The loop ends at the end of the file or on a read error.
        while (std::fgets(buffer, sizeof buffer, file)) {
            std::string line(buffer);
            // Removes the line ending before the text is judged, since the read keeps it. A loop
            // is needed because a Windows ending has two characters: "rule\r\n" loses '\n' first,
            // then '\r'. A last line without any ending passes through unchanged. The check for
            // empty comes first, because asking an empty string for its last character is
            // undefined.
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            // Blank lines are allowed and count as neither a rule nor a comment. This test also
            // protects the next one, which looks at the first character. A line of nothing but
            // spaces isn't empty here, so it goes on and is expected to be accepted as a rule.
            if (line.empty())
                continue;
            // A comment line starts with '#' and holds no '=', so that it can
            // never turn into a rule.
            if (line[0] == '#') {
                // The file name and the full line are part of the message, so a stray '=' in a
                // comment can be found without searching the file. For instance, "# old=new" would
                // fail here, while "# systems" passes. Only a '#' in the first column makes a
                // comment; with a blank before it the line is treated as a rule.
                EXPECT_EQ(line.find('='), std::string::npos) << files[i] << ": " << line;
                // Confirms from the other side that the parser refuses the comment as well. If it
                // were accepted, the table would also hold one rule more than the lines counted,
                // and the comparison after the loop would fail too.
                EXPECT_FALSE(probe.AddRuleLine(line)) << files[i] << ": " << line;
                continue;
            }
            // Counted before the attempt on the next line. If one of 50 rule lines is refused, the
            // counter still reaches 50 while the table holds 49.
            ++lines;
            // Not fatal, so one run lists each refused line of the file instead of stopping at the
            // first.
            EXPECT_TRUE(probe.AddRuleLine(line)) << files[i] << ": " << line;
        }
        // Reached in normal runs because the checks inside the loop are non-fatal and none of them
        // leaves the test. If one is made fatal later, it would return before this line and leave
        // the file open.
        std::fclose(file);
        // Accepting a line isn't enough: each accepted line must also add exactly one rule. This
        // catches a parser that reports success but stores nothing, stores one line twice, or
        // merges lines that look alike. A line refused above lowers the table's count and fails
        // here as well.
        EXPECT_EQ(probe.GetRuleCount(), lines) << files[i];
    }
    // Sets a floor under the number of spider rules, taken from the shared table and so from the
    // real file load rather than from the line pass. A file that was cut short but holds only
    // valid lines would pass the checks above and fail here. The floor lets the file grow without
    // a change to the test.
    EXPECT_GE(s_tables[3]->GetRuleCount(), 300u);
}

// Runs each sample agent through the four tables. The columns are compared one by one with
// non-fatal checks, so one run shows each column of each row that went wrong, which helps when a
// single rule change affects several agents.
TEST_F(ShippedRuleFiles, RealAgents)
{
    // Dividing the size of the array by the size of one element gives the number of rows at
    // compile time. The floor stops the test from passing on a list that has been cut down to a
    // few rows. It is well below a full count, so rows can be added without touching it.
    EXPECT_GE(sizeof kAgents / sizeof kAgents[0], 150u);
    for (const AgentCase& c : kAgents) {
        // The result is a string object and the expected value a plain character pointer. The
        // comparison goes through the string object and so compares the text, not the addresses.
        // It is exact, including upper and lower case and blanks.
        EXPECT_EQ(Classify(0, c.agent), c.os) << c.agent;
        EXPECT_EQ(Classify(1, c.agent), c.browser) << c.agent;
        // Compares the device type by itself, so an agent can be right on system and browser and
        // still fail. The row with "Android 14; Pixel Tablet" has the expected type "Tablet",
        // while "Android 14; Pixel 8 Pro" is expected as "Mobile".
        EXPECT_EQ(Classify(2, c.agent), c.device) << c.agent;
        // This lookup is made for ordinary browsers too, not just for robots. It therefore also
        // catches a spider rule that is too broad and starts to claim the agents of real visitors.
        EXPECT_EQ(Classify(3, c.agent), c.spider) << c.agent;
    }
}

// Pins down the raw form of a browser result, before the marker is replaced. The classification
// test can't see this, as it compares the text after the marker has become a blank and would also
// pass if a rule wrote the blank itself. Reports that drop the version depend on the marker being
// there to show where the name ends.
TEST_F(ShippedRuleFiles, BrowserResultsCarryTheVersionMarker)
{
    std::string chrome = s_tables[1]->Lookup(kAgents[0].agent);
    // The marker stands between the name and the major version. The name itself contains a blank,
    // so a blank alone could not tell later code where "Google Chrome" stops and "120" starts.
    EXPECT_EQ(chrome, "Google Chrome%VersionSep%120");
    // Passing false removes the marker together with the version after it, which leaves "Google
    // Chrome". With true the same input would give "Google Chrome 120", the form the expected
    // columns use.
    ApplyVersionSep(chrome, false);
    EXPECT_EQ(chrome, "Google Chrome");
}

namespace {

// The filters of a table and the criteria of its filter groups, flattened.
void CollectFilters(const std::vector<CFilter>& filters, std::vector<const CFilter*>& out)
{
    // Walks the filters depth first and adds each one before the criteria below it. A plain filter
    // followed by a group with two criteria gives four entries: the filter, the group, then its
    // two criteria. The recursion ends where a criteria list is empty. Results are added to what
    // the output already holds, so several tables can be collected by repeated calls.
    for (const CFilter& filter : filters) {
        // Stores the address of the filter inside the caller's vector, not a copy. The loop
        // variable has to be a reference for this, since the address of a per-pass copy would be
        // invalid as soon as the pass ends. The source vectors must not be changed or destroyed
        // while the collected pointers are in use.
        out.push_back(&filter);
        // Criteria can hold groups of their own, so nesting of any depth is followed. Without this
        // call a filter on a browser or system that sits inside a group would never be checked.
        CollectFilters(filter.Criteria, out);
    }
}

} // namespace

// A built-in report table that filters on a browser, system, device type or
// spider name must find that name among the results of the rule files, or
// it stays empty for every log.
TEST_F(ShippedRuleFiles, EveryBuiltinAgentFilterMatchesARuleResult)
{
    // Owns the filters that the pointers collected below refer to, so it must live as long as they
    // do and must not be resized after the collection starts. Here both stay in scope until the
    // end of the test.
    std::vector<CCustomReportTable> tables;
    // Fatal, because the remaining checks have nothing meaningful to work on if the tables fail to
    // load. The reason for the failure would then be hidden behind a count that is too low.
    ASSERT_TRUE(LoadBuiltinReportTables(tables));
    std::vector<const CFilter*> filters;
    // Gathers the filters of the report tables into one flat list. The table a filter came from
    // isn't kept, so a later failure is identified by its kind and mask alone.
    for (const CCustomReportTable& table : tables)
        CollectFilters(table.Filters, filters);

    // Counts the filters that concern an agent. The loop below passes silently over the other
    // kinds, so without this count the test would also succeed if no filter of interest were
    // found.
    std::size_t agentFilters = 0;
    for (const CFilter* filter : filters) {
        // The value -1 is only a starting point. Each case below that doesn't skip the filter sets
        // an index from 0 to 3, so it is never used to reach into the table array.
        int table = -1;
        // Translates the kind of filter into the index of the rule table that produces its values.
        // The numbers must match the file order in the fixture's setup. A further kind based on
        // agents needs a case here, as it would otherwise fall to the default and not be checked.
        switch (filter->Filter) {
        case FilterKindOS: table = 0; break;
        case FilterKindBrowser: table = 1; break;
        case FilterKindDeviceType: table = 2; break;
        case FilterKindSpider: table = 3; break;
        // Inside a switch, this continue applies to the enclosing loop, while the breaks above
        // only leave the switch. Filters of other kinds are therefore dropped here, before they
        // are counted. That includes filter groups, which are in the list next to their criteria.
        default: continue;
        }
        ++agentFilters;
        // Stays false if no sample agent satisfies the filter, including the case where each agent
        // is skipped below, and the filter then fails.
        bool found = false;
        // The filter is tried against the results of the sample agents, not against the text of
        // the rules. A built-in filter for a name that the rule files can produce but no sample
        // agent leads to will therefore fail. Adding such a filter means adding a fitting agent to
        // the list as well.
        for (const AgentCase& c : kAgents) {
            // An agent counts as a spider if table 3 gives it any name. The answer comes from the
            // loaded rules and not from the row's expected column, so this test judges by what the
            // rule files really return even when a row is out of date.
            const bool spider = !s_tables[3]->Lookup(c.agent).empty();
            // Works on the raw result, with the version marker still in it, because the form
            // needed depends on the filter and is settled further down. It is a new string for
            // each agent, so changing it doesn't affect the next pass.
            std::string value = s_tables[table]->Lookup(c.agent);
            // Skips agents without a result in this table, so a very wide mask can't be satisfied
            // by an agent the rules don't recognise. For systems, browsers and device types it
            // skips spiders too: the "HeadlessChrome/120.0.6099.28" row gives the browser
            // "Headless Chrome 120" but also a spider name, so it can't prove that a browser
            // filter finds visitors. Spider filters keep those agents, as they are the ones that
            // matter there.
            if (value.empty() || (table != 3 && spider))
                continue;
            // The comparison runs the other way round for device types: the agent's value is
            // searched for in the mask, not the mask in the value. A mask that lists both "Tablet"
            // and "Mobile" is satisfied by an agent of type "Mobile". One listed type that occurs
            // is enough, so this doesn't prove that the others in the same mask occur. The search
            // respects upper and lower case.
            if (table == 2) {
                // A device-type filter lists the types it takes.
                found = filter->Mask.find(value) != std::string::npos;
            } else {
                // Brings the value into the form the filter asks for. Without the version, "Google
                // Chrome%VersionSep%120" becomes "Google Chrome", so a mask for the bare name can
                // match; with it, the mask sees "Google Chrome 120". Matching before this step
                // would set the mask against the marker text.
                ApplyVersionSep(value, filter->IncludeVersion);
                // The mask is the pattern and comes first, the value is the text it is tried on.
                // Swapping the two would still compile, as both are strings, but would treat the
                // browser or spider name as the pattern.
                found = WildcardMatch(filter->Mask, value, false);
            }
            // Stops at the first agent that satisfies the filter. This is needed for the result
            // and not just for speed: the flag is assigned again for each agent that isn't
            // skipped, so a later mismatch would turn a match back into false.
            if (found)
                break;
        }
        // Non-fatal, so one run reports each filter that matches nothing. The message gives the
        // kind and the mask, which together are enough to find the filter among the built-in
        // tables. A failure means that either the mask and the rule's result name have drifted
        // apart or no suitable sample agent exists.
        EXPECT_TRUE(found) << "filter kind " << filter->Filter << " mask \"" << filter->Mask << "\"";
    }
    // Guards against an empty success: if the collection or the mapping of kinds stopped finding
    // agent filters, the loop would check nothing and report no error. At least six must have been
    // counted, with nested criteria included. Taking such filters out of the built-in tables may
    // require lowering this number.
    EXPECT_GE(agentFilters, 6u);
}
