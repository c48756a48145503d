#!/usr/bin/env python3
"""Writes a reproducible access log for the log-reading benchmark.

gen_log.py [--lines N] [--seed S] [--format combined|common|w3c] [--distinct D] OUTPUT

The same seed and line count always give the same bytes. With --distinct,
most URLs come from D distinct pages, referrers from D / 4 sites and agents
from D / 8 builds, as in a busy real log (the default log repeats a few).
"""
import argparse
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
    ap.add_argument("output")
    args = ap.parse_args()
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
                stamp = "%02d/%s/%04d:%02d:%02d:%02d +0000" % (
                    tm.tm_mday, MONTHS[tm.tm_mon - 1], tm.tm_year, tm.tm_hour, tm.tm_min, tm.tm_sec)
                line = '%s - %s [%s] "GET %s%s HTTP/1.1" %d %s' % (
                    host, user, stamp, path, query, status, size if size else "-")
                if args.format == "combined":
                    line += ' "%s" "%s"' % (ref, agent)
                out.append(line + "\n")
            if len(out) >= 10000:
                f.write("".join(out))
                out = []
        f.write("".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
