#!/usr/bin/env python3
"""Writes a reproducible access log for the log-reading benchmark.

gen_log.py [--lines N] [--seed S] [--format combined|common|w3c] [--distinct D]
           [--zipf] [--days N] OUTPUT

The same seed and line count always give the same bytes. With --distinct,
most URLs come from D distinct pages, referrers from D / 4 sites and agents
from D / 8 builds, as in a busy real log (the default log repeats a few).

With --zipf, the log has the long tails of a real site's: pages, referrers,
user agents and clients are each drawn from a Zipf distribution over a large
population (a few very common, most seen a handful of times), the agents built
from real browser, operating system and device patterns with some spiders
among them, spread over --days days (30). By default its populations give
about 54 000 pages, 62 000 referrers, 12 000 agents and 61 000 clients in
a million lines.
"""
import argparse
import bisect
import itertools
import random
import sys
import time

PATHS = ["/", "/index.html", "/about.html", "/products/list.php", "/products/item.php",
         "/images/logo.png", "/images/banner.jpg", "/css/site.css", "/js/app.js",
         "/blog/2024/01/hello-world.html", "/search", "/download/tool.zip",
         "/caf%C3%A9/menu.html", "/shop;jsessionid=ABC123/cart"]
QUERIES = ["", "", "", "?id=42", "?q=log+analyzer&page=2", "?utm_source=news&utm_medium=mail"]
REFERRERS = ["-", "-", "https://www.google.com/search?q=norvale", "https://example.org/links.html",
             "http://www.bing.com/search?q=access+logs", "https://news.example.net/story/123"]
AGENTS = ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
          "Chrome/120.0.0.0 Safari/537.36",
          "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) "
          "Version/17.2 Safari/605.1.15",
          "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0",
          "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
          "curl/8.4.0"]
STATUS = [200] * 12 + [304, 304, 404, 301, 500]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", type=int, default=1000000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--format", default="combined", choices=["combined", "common", "w3c"])
    ap.add_argument("--distinct", type=int, default=0)
    ap.add_argument("--zipf", action="store_true")
    ap.add_argument("--days", type=int, default=30)
    ap.add_argument("output")
    args = ap.parse_args()
    if args.zipf:
        return write_zipf_log(args)
    rng = random.Random(args.seed)
    hosts = ["%d.%d.%d.%d" % (rng.randint(1, 223), rng.randint(0, 255), rng.randint(0, 255),
                              rng.randint(1, 254)) for _ in range(5000)]
    t = 1704067200  # 2024-01-01 00:00:00 UTC
    out = []
    with open(args.output, "w", newline="\n") as f:
        if args.format == "w3c":
            f.write("#Software: Microsoft Internet Information Services 10.0\n#Version: 1.0\n"
                    "#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username "
                    "c-ip cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status "
                    "sc-bytes time-taken\n")
        for i in range(args.lines):
            t += rng.randint(0, 2)
            tm = time.gmtime(t)
            host = rng.choice(hosts)
            path = rng.choice(PATHS)
            query = rng.choice(QUERIES)
            status = rng.choice(STATUS)
            size = rng.randint(200, 90000) if status == 200 else 0
            agent = rng.choice(AGENTS)
            ref = rng.choice(REFERRERS)
            user = "-" if rng.random() < 0.95 else "frank"
            if args.distinct > 0:
                # Drawn only here, so the default log stays as it was.
                if rng.random() < 0.8:
                    page = rng.randrange(args.distinct)
                    path = "/p/%d/item%d.html" % (page % 100, page)
                if ref != "-":
                    site = rng.randrange(max(1, args.distinct // 4))
                    ref = "https://site%d.example/page%d" % (site, site % 10)
                if rng.random() < 0.7:
                    build = rng.randrange(max(1, args.distinct // 8))
                    version = 90 + build % 41
                    agent = ("Mozilla/5.0 (X11; Linux x86_64; rv:%d.0) Gecko/20100101 Firefox/%d.0 Build/%d" %
                             (version, version, build))
            if args.format == "w3c":
                out.append("%04d-%02d-%02d %02d:%02d:%02d 10.0.0.1 GET %s %s 80 %s %s %s %s %d 0 0 %d %d\n" % (
                    tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, path,
                    query[1:] or "-", user, host, agent.replace(" ", "+"), ref, status, size,
                    rng.randint(1, 900)))
            else:
                out.append(clf_line(host, user, tm, path + query, status, size,
                                    (ref, agent) if args.format == "combined" else None))
            flush_lines(f, out, 10000)
        flush_lines(f, out, 0)
    return 0


def clf_line(host, user, tm, target, status, size, ref_agent):
    """A common log line, combined when ref_agent holds referrer and agent."""
    stamp = "%02d/%s/%04d:%02d:%02d:%02d +0000" % (
        tm.tm_mday, MONTHS[tm.tm_mon - 1], tm.tm_year, tm.tm_hour, tm.tm_min, tm.tm_sec)
    line = '%s - %s [%s] "GET %s HTTP/1.1" %d %s' % (host, user, stamp, target, status, size if size else "-")
    if ref_agent is not None:
        line += ' "%s" "%s"' % ref_agent
    return line + "\n"


def flush_lines(f, out, at_least):
    """Writes the lines kept so far once there are at_least of them."""
    if len(out) >= at_least:
        f.write("".join(out))
        out.clear()


# ------------------------------------------------------------ long-tailed log

class Zipf:
    """Draws ranks 0..n-1 with weight 1 / (rank + 1) ** s."""

    def __init__(self, n, s):
        self.cum = list(itertools.accumulate(1.0 / (r + 1) ** s for r in range(n)))
        self.total = self.cum[-1]

    def draw(self, rng):
        return min(bisect.bisect_left(self.cum, rng.random() * self.total), len(self.cum) - 1)


WORDS = ["news", "guide", "review", "best", "how", "to", "install", "linux", "server", "log",
         "apache", "nginx", "cheap", "red", "shoes", "garden", "recipe", "chicken", "travel",
         "paris", "python", "error", "fix", "update", "price", "2024", "download", "free",
         "manual", "pdf", "weather", "music", "video", "game", "car", "insurance", "jobs"]
SECTIONS = ["blog", "products", "docs", "news", "forum/thread", "shop/item", "wiki", "support/kb",
            "events", "people"]
SEARCH = [("https://www.google.com/search?q=", 40), ("https://www.google.de/search?q=", 6),
          ("https://www.bing.com/search?q=", 8), ("https://duckduckgo.com/?q=", 5),
          ("https://search.yahoo.com/search?p=", 3), ("https://yandex.ru/search/?text=", 3),
          ("https://www.baidu.com/s?wd=", 2), ("https://www.ecosia.org/search?q=", 1)]
TLDS = ["com", "org", "net", "de", "co.uk", "fr", "io", "info", "ru", "com.br", "jp", "nl"]


def make_pages(rng, n):
    pages = ["/", "/index.html", "/favicon.ico", "/robots.txt", "/css/site.css", "/js/app.js",
             "/images/logo.png"]
    while len(pages) < n:
        i = len(pages)
        section = SECTIONS[rng.randrange(len(SECTIONS))]
        slug = "-".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        kind = rng.random()
        if kind < 0.55:
            pages.append("/%s/%s-%d.html" % (section, slug, i))
        elif kind < 0.7:
            pages.append("/%s/%d/%s" % (section, i, slug))
        elif kind < 0.85:
            pages.append("/images/%s/%s-%d.%s" % (section, slug, i, rng.choice(["jpg", "png", "webp", "gif"])))
        elif kind < 0.92:
            pages.append("/%s/view.php?id=%d&lang=%s" % (section, i, rng.choice(["en", "de", "fr"])))
        else:
            pages.append("/download/%s-%d.%s" % (slug, i, rng.choice(["zip", "pdf", "tar.gz", "exe"])))
    return pages


def make_referrers(rng, n, pages):
    refs = []
    engines = [e for e, w in SEARCH for _ in range(w)]
    while len(refs) < n:
        kind = rng.random()
        if kind < 0.35:
            words = "+".join(rng.choice(WORDS) for _ in range(rng.randint(1, 5)))
            refs.append(rng.choice(engines) + words + ("&start=%d" % (rng.randint(1, 5) * 10) if rng.random() < 0.2 else ""))
        elif kind < 0.6:
            refs.append("https://www.example-site.com" + pages[rng.randrange(min(len(pages), 5000))].split("?")[0])
        else:
            host = "%s%s%d.%s" % (rng.choice(["www.", "blog.", "forum.", "", "m."]), rng.choice(WORDS),
                                  rng.randrange(20000), rng.choice(TLDS))
            path = "/" if rng.random() < 0.3 else "/%s/%s" % (rng.choice(WORDS), rng.randrange(100000))
            refs.append("http%s://%s%s" % ("s" if rng.random() < 0.8 else "", host, path))
    return refs


ANDROID_MODELS = ["SM-G991B", "SM-A525F", "SM-S918B", "Pixel 7", "Pixel 6a", "Redmi Note 9 Pro",
                  "M2101K6G", "CPH2211", "moto g(30)", "ONEPLUS A6013", "VOG-L29", "SM-T510",
                  "SM-X200", "Nokia G20", "RMX3085", "22101316G", "SM-A136U", "LM-Q720", "K"]
WINDOWS = ["Windows NT 10.0; Win64; x64", "Windows NT 10.0; WOW64", "Windows NT 6.1; Win64; x64",
           "Windows NT 6.3; Win64; x64", "Windows NT 10.0"]
MACS = ["Macintosh; Intel Mac OS X 10_15_7", "Macintosh; Intel Mac OS X 10_14_6",
        "Macintosh; Intel Mac OS X 13_%d" % 4, "Macintosh; Intel Mac OS X 14_2_1"]
LINUXES = ["X11; Linux x86_64", "X11; Ubuntu; Linux x86_64", "X11; Fedora; Linux x86_64", "X11; CrOS x86_64 15359.58.0"]
BOTS = ["Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
        "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
        "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)",
        "Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)",
        "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/%s Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Mozilla/5.0 (compatible; DotBot/1.2; +https://opensiteexplorer.org/dotbot; help@moz.com)",
        "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)",
        "Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/)",
        "Mozilla/5.0 (compatible; PetalBot;+https://webmaster.petalsearch.com/site/petalbot)",
        "python-requests/2.%d.0", "curl/7.%d.1", "Go-http-client/1.1", "Wget/1.21.%d",
        "Mozilla/5.0 (compatible; crawler%d/1.0; +http://crawler%d.example.net/bot)"]


def chrome_version(rng):
    return "%d.0.%d.%d" % (rng.randint(100, 121), rng.randint(4000, 6200), rng.randint(0, 220))


def make_agent(rng):
    kind = rng.random()
    if kind < 0.06:
        bot = rng.choice(BOTS)
        if "%s" in bot:
            return bot % chrome_version(rng)
        return bot.replace("%d", str(rng.randint(1, 40)))
    if kind < 0.36:
        os = rng.choice(WINDOWS if rng.random() < 0.7 else MACS if rng.random() < 0.6 else LINUXES)
        b = rng.random()
        v = chrome_version(rng)
        if b < 0.55:
            return "Mozilla/5.0 (%s) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%s Safari/537.36" % (os, v)
        if b < 0.75:
            fv = rng.randint(91, 121)
            return "Mozilla/5.0 (%s; rv:%d.0) Gecko/20100101 Firefox/%d.0" % (os, fv, fv)
        if b < 0.88:
            return ("Mozilla/5.0 (%s) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%s Safari/537.36 Edg/%s"
                    % (os, v, chrome_version(rng)))
        if b < 0.94 and os.startswith("Mac"):
            return ("Mozilla/5.0 (%s) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/%d.%d Safari/605.1.15"
                    % (os, rng.randint(14, 17), rng.randint(0, 6)))
        return ("Mozilla/5.0 (%s) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%s Safari/537.36 OPR/%d.0.%d.%d"
                % (os, v, rng.randint(90, 106), rng.randint(4000, 5000), rng.randint(10, 99)))
    if kind < 0.70:
        android = rng.choice(["10", "11", "12", "13", "14", "9", "8.0.0"])
        model = rng.choice(ANDROID_MODELS)
        b = rng.random()
        v = chrome_version(rng)
        if b < 0.6:
            return ("Mozilla/5.0 (Linux; Android %s; %s) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/%s "
                    "Mobile Safari/537.36" % (android, model, v))
        if b < 0.75:
            return ("Mozilla/5.0 (Linux; Android %s; %s) AppleWebKit/537.36 (KHTML, like Gecko) "
                    "SamsungBrowser/%d.0 Chrome/%s Mobile Safari/537.36" % (android, model, rng.randint(15, 23), v))
        if b < 0.85:
            return ("Mozilla/5.0 (Linux; Android %s; %s Build/%s; wv) AppleWebKit/537.36 (KHTML, like Gecko) "
                    "Version/4.0 Chrome/%s Mobile Safari/537.36 [FB_IAB/FB4A;FBAV/%d.0.0.%d.%d;]"
                    % (android, model, rng.choice(["TP1A.220624.014", "SP1A.210812.016", "RKQ1.200826.002"]), v,
                       rng.randint(380, 440), rng.randint(10, 60), rng.randint(10, 200)))
        if b < 0.93:
            fv = rng.randint(100, 121)
            return "Mozilla/5.0 (Android %s; Mobile; rv:%d.0) Gecko/%d.0 Firefox/%d.0" % (android, fv, fv, fv)
        return ("Mozilla/5.0 (Linux; U; Android %s; en-US; %s) AppleWebKit/537.36 (KHTML, like Gecko) "
                "Version/4.0 Chrome/%s UCBrowser/13.%d.0.%d Mobile Safari/537.36"
                % (android, model, v, rng.randint(0, 6), rng.randint(1000, 1400)))
    ios = "%d_%d" % (rng.randint(14, 17), rng.randint(0, 6))
    device = rng.choice(["iPhone; CPU iPhone OS %s like Mac OS X" % ios, "iPad; CPU OS %s like Mac OS X" % ios])
    b = rng.random()
    if b < 0.65:
        return ("Mozilla/5.0 (%s) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/%s Mobile/15E148 Safari/604.1"
                % (device, ios.split("_")[0] + "." + ios.split("_")[1]))
    if b < 0.8:
        return ("Mozilla/5.0 (%s) AppleWebKit/605.1.15 (KHTML, like Gecko) CriOS/%s Mobile/15E148 Safari/604.1"
                % (device, chrome_version(rng)))
    if b < 0.9:
        return ("Mozilla/5.0 (%s) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148 Instagram %d.0.0.%d.%d"
                % (device, rng.randint(250, 310), rng.randint(10, 40), rng.randint(100, 400)))
    return "MyApp/%d.%d.%d CFNetwork/%d.%d Darwin/%d.%d.0" % (
        rng.randint(1, 9), rng.randint(0, 20), rng.randint(0, 9), rng.randint(1200, 1500), rng.randint(0, 9),
        rng.randint(20, 23), rng.randint(0, 6))


def make_distinct(rng, n, make):
    seen = set()
    out = []
    while len(out) < n:
        text = make(rng)
        if text not in seen:
            seen.add(text)
            out.append(text)
    return out


def write_zipf_log(args):
    rng = random.Random(args.seed)
    # Populations and exponents give the distinct counts named above in a
    # million lines; a shorter log sees fewer of them.
    pages = make_pages(rng, 55500)
    referrers = make_referrers(rng, 100000, pages)
    agents = make_distinct(rng, 12000, make_agent)
    clients = make_distinct(rng, 62000, lambda r: "%d.%d.%d.%d" % (
        r.randint(1, 223), r.randint(0, 255), r.randint(0, 255), r.randint(1, 254)))
    page_z, ref_z, agent_z, client_z = Zipf(len(pages), 0.9), Zipf(len(referrers), 0.85), \
        Zipf(len(agents), 1.0), Zipf(len(clients), 0.8)
    t = 1704067200  # 2024-01-01 00:00:00 UTC
    step = max(1, args.days * 86400 * 2 // max(1, args.lines))
    out = []
    with open(args.output, "w", newline="\n") as f:
        for _ in range(args.lines):
            t += rng.randint(0, step)
            tm = time.gmtime(t)
            host = clients[client_z.draw(rng)]
            path = pages[page_z.draw(rng)]
            status = rng.choice(STATUS)
            size = rng.randint(200, 90000) if status == 200 else 0
            ref = "-" if rng.random() < 0.3 else referrers[ref_z.draw(rng)]
            agent = agents[agent_z.draw(rng)]
            out.append(clf_line(host, "-", tm, path, status, size, None if args.format == "common" else (ref, agent)))
            flush_lines(f, out, 10000)
        flush_lines(f, out, 0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
