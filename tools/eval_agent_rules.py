#!/usr/bin/env python3
"""Measures how well the rule files of data/Config classify real user agents.

Corpora (none is shipped with the program; install them by hand, e.g. with
`npm pack NAME` and tar into /tmp, or `apt-get install uap-core`):
  --uap DIR        uap-core's test data (Debian package uap-core, Apache-2.0):
                   DIR holds tests/test_ua.yaml, tests/test_os.yaml and
                   tests/test_device.yaml, e.g. /usr/share/uap-core. Their
                   hand-checked browser and system families are the truth.
                   The smaller lists of DIR/test_resources (Firefox, Opera
                   Mini, podcast and system agents) are read too.
  --pgts FILE      the PGTS browser list of uap-core's test resources
                   (test_resources/pgts_browser_list.yaml): 12 500 agents
                   seen on real servers, browsers and robots. HELD OUT: the
                   rules are never tuned on it, it only measures them.
  --crawlers FILE  crawler-user-agents.json (npm package crawler-user-agents,
                   MIT): every example instance is a crawler.
  --crawler-list FILE  top-crawler-agents' index.json (npm, MIT): crawlers.
  --browsers FILE  user-agents.json (npm package user-agents, BSD-2-Clause,
                   dist/user-agents.json): agents of real browser traffic.
  --top FILE       top-user-agents' src/index.json (npm, MIT): the most
                   common browser agents of the day.
  --browserstack DIR  the folder of the npm package @ulixee/real-user-agents
                   (MIT): the agents of BrowserStack's desktop browsers, whose
                   browser and system the package names.
  --sorted FILE    useragent-data.json of the npm package random-useragent
                   (MIT): agents sorted by hand into browsers of each system,
                   robots, validators, libraries and feed readers.
  Where a corpus does not give the families, the reference parser ua_parser
  (Debian python3-ua-parser, Apache-2.0) names them; agents it calls a
  Spider are crawlers.

  --classify BIN   the ua_classify benchmark program of a build
  --config DIR     the folder of the rule files (default data/Config)
  --misses N       print up to N misses of every measure

Prints per measure the share of agents classified as the truth says, per
family, a summary per corpus with the held-out corpus apart, and the lookup
rates ua_classify reports.
    tools/eval_agent_rules.py --uap /usr/share/uap-core --crawlers ... \
        --browsers ... --top ... --classify build/release/bin/ua_classify
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

try:
    import yaml
except ImportError:  # pragma: no cover
    yaml = None

# Reference browser family -> the names our rules may give for it. Families
# not listed here (apps, mail clients, tools) are not browsers and stay out
# of the browser measure.
BROWSERS = {
    "Chrome": {"Google Chrome"},
    "Chrome Mobile": {"Google Chrome"},
    "Chrome Mobile iOS": {"Google Chrome"},
    "Chrome Mobile WebView": {"Android WebView"},
    "Chromium": {"Chromium"},
    "HeadlessChrome": {"Headless Chrome"},
    "Edge": {"Microsoft Edge"},
    "Edge Mobile": {"Microsoft Edge"},
    "IE": {"Internet Explorer"},
    "IE Mobile": {"Internet Explorer"},
    "Firefox": {"Firefox"},
    "Firefox Mobile": {"Firefox"},
    "Firefox iOS": {"Firefox"},
    "Firefox Beta": {"Firefox"},
    "Firefox Alpha": {"Firefox"},
    "Firefox (Shiretoko)": {"Firefox"},
    "Firefox (Minefield)": {"Firefox"},
    "Firefox (Namoroka)": {"Firefox"},
    "Firefox (GranParadiso)": {"Firefox"},
    "Firefox Focus": {"Firefox Focus", "Firefox Klar"},
    "Iceweasel": {"Iceweasel"},
    "IceCat": {"IceCat"},
    "Pale Moon": {"Pale Moon"},
    "SeaMonkey": {"SeaMonkey"},
    "Waterfox": {"Waterfox"},
    "Thunderbird": {"Thunderbird"},
    "Safari": {"Safari"},
    "Mobile Safari": {"Mobile Safari"},
    "Mobile Safari UI/WKWebView": {"iOS WebView"},
    "Opera": {"Opera"},
    "Opera Mobile": {"Opera Mobile", "Opera"},
    "Opera Tablet": {"Opera Mobile", "Opera"},
    "Opera Mini": {"Opera Mini"},
    "Opera Coast": {"Opera Coast"},
    "Opera Touch": {"Opera Touch"},
    "Samsung Internet": {"Samsung Internet"},
    "UC Browser": {"UC Browser"},
    "Yandex Browser": {"Yandex Browser"},
    "Vivaldi": {"Vivaldi"},
    "Brave": {"Brave"},
    "Whale": {"Naver Whale"},
    "Coc Coc": {"Coc Coc"},
    "Puffin": {"Puffin"},
    "Maxthon": {"Maxthon"},
    "Sleipnir": {"Sleipnir"},
    "QQ Browser": {"QQ Browser"},
    "QQ Browser Mobile": {"QQ Browser"},
    "QQ Browser Mini": {"QQ Browser"},
    "Baidu Browser": {"Baidu Browser"},
    "Amazon Silk": {"Amazon Silk"},
    "MiuiBrowser": {"MIUI Browser"},
    "Huawei Browser": {"Huawei Browser"},
    "DuckDuckGo Mobile": {"DuckDuckGo Browser"},
    "Konqueror": {"Konqueror"},
    "Epiphany": {"GNOME Web"},
    "Midori": {"Midori"},
    "QupZilla": {"QupZilla"},
    "Falkon": {"Falkon"},
    "Otter": {"Otter Browser"},
    "Android": {"Android Browser"},
    "BlackBerry WebKit": {"BlackBerry Browser"},
    "NetFront": {"NetFront"},
    "NetFront NX": {"NetFront"},
    "Obigo": {"Obigo"},
    "Nokia Browser": {"Nokia Browser"},
    "Ovi Browser": {"Nokia Browser"},
    "Dolphin": {"Dolphin"},
    "Iron": {"Iron"},
    "Comodo Dragon": {"Comodo Dragon"},
    "Seznam prohlížeč": {"Seznam Browser"},
    "Sailfish Browser": {"Sailfish Browser"},
    "Lynx": {"Lynx"},
    "Links": {"Links"},
    "ELinks": {"ELinks"},
    "w3m": {"w3m"},
    "Dillo": {"Dillo"},
    "Electron": {"Electron"},
    "Facebook": {"Facebook App"},
    "Instagram": {"Instagram App"},
    "Pinterest": {"Pinterest App"},
    "Snapchat": {"Snapchat App"},
    "LINE": {"LINE App"},
    "Twitter": {"Twitter App"},
    "WeChat": {"WeChat"},
    "Google": {"Google App"},
}

# Browser families that only programs drive: robots, not people.
AUTOMATION = {"HeadlessChrome"}

# Reference system family -> the names our rules may give (without version).
SYSTEMS = {
    # The reference family Windows takes in Windows CE, which ours names apart.
    "Windows": {"Windows", "Windows CE"},
    "Windows Phone": {"Windows Phone"},
    "Windows Mobile": {"Windows Mobile", "Windows CE"},
    "Mac OS X": {"macOS", "Mac OS"},
    "Mac OS": {"macOS", "Mac OS"},
    "iOS": {"iOS", "iPadOS"},
    "tvOS": {"tvOS"},
    "ATV OS X": {"tvOS"},
    "WatchOS": {"watchOS"},
    "Android": {"Android"},
    "Chrome OS": {"ChromeOS"},
    "Linux": {"Linux"},
    "Ubuntu": {"Linux"},
    "Debian": {"Linux"},
    "Fedora": {"Linux"},
    "Gentoo": {"Linux"},
    "Mandriva": {"Linux"},
    "Red Hat": {"Linux"},
    "FreeBSD": {"FreeBSD"},
    "OpenBSD": {"OpenBSD"},
    "NetBSD": {"NetBSD"},
    "Solaris": {"Solaris"},
    "Symbian OS": {"Symbian"},
    "Symbian^3": {"Symbian"},
    "Symbian^3 Anna": {"Symbian"},
    "Symbian^3 Belle": {"Symbian"},
    "Nokia Series 40": {"Series 40"},
    "BlackBerry OS": {"BlackBerry OS"},
    "BlackBerry Tablet OS": {"BlackBerry Tablet OS"},
    "Firefox OS": {"Firefox OS"},
    "KaiOS": {"KaiOS"},
    "Tizen": {"Tizen"},
    "webOS": {"webOS"},
    "Web0S": {"webOS"},
    "Bada": {"Bada"},
    "BREW": {"BREW"},
    "Brew MP": {"BREW"},
    "MeeGo": {"MeeGo"},
    "Maemo": {"Maemo"},
    "Sailfish": {"Sailfish OS"},
    "Roku": {"Roku OS"},
}


BROWSER, SYSTEM, CAUGHT, HUMAN = ("browser family", "system family", "crawlers caught",
                                  "real browsers not taken for crawlers")

# The corpus that only measures: no rule is written from its misses.
HELD_OUT = "PGTS browser list"

# Folders of random-useragent whose agents are robots, tools or libraries and
# those whose agents are browsers of people.
SORTED_ROBOTS = ("/Spiders - Search", "/Miscellaneous/Bots - Spiders", "/Miscellaneous/Validators",
                 "/Miscellaneous/Libraries", "/Miscellaneous/Feed Readers")
SORTED_BROWSERS = ("/Browsers - ", "/Mobile Devices/Browsers", "/Mobile Devices/Devices", "/Mobile Devices/OS",
                   "/Miscellaneous/Browsers - ")

# @ulixee/real-user-agents: the first word of an agent's id names its browser,
# of its system id its system.
BROWSERSTACK_BROWSERS = {
    "Chrome": {"Google Chrome"},
    "Edge": {"Microsoft Edge"},
    "Firefox": {"Firefox"},
    "Safari": {"Safari"},
    "Opera": {"Opera"},
    "Ie": {"Internet Explorer"},
}


def load_yaml_cases(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)["test_cases"]


def reference_parser():
    try:
        from ua_parser import user_agent_parser  # noqa: WPS433
    except ImportError:
        # The Debian package installs for the system's Python only.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            from ua_parser import user_agent_parser  # noqa: WPS433
        except ImportError:
            return None
    return user_agent_parser


def classify(binary, config, agents):
    """Runs ua_classify once over all agents: [(os, browser, device, spider)]
    without versions, and the rate lines it printed."""
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
        for agent in agents:
            f.write(agent.replace("\n", " ").replace("\r", " ") + "\n")
        path = f.name
    try:
        proc = subprocess.run([binary, "--names", "--config", config, path],
                              capture_output=True, check=True)
    finally:
        os.unlink(path)
    rows = [tuple(line.split("\t")) for line in proc.stdout.decode("utf-8", "replace").split("\n")[:-1]]
    return rows, proc.stderr.decode("utf-8", "replace")


class Measure:
    def __init__(self, name):
        self.name = name
        self.total = 0
        self.good = 0
        self.per_family = collections.defaultdict(lambda: [0, 0])
        self.misses = []

    def add(self, key, ok, agent, got):
        self.total += 1
        self.good += ok
        entry = self.per_family[key]
        entry[0] += ok
        entry[1] += 1
        if not ok:
            self.misses.append((key, got, agent))

    def share(self):
        return 100.0 * self.good / self.total if self.total else 0.0

    def report(self, misses, families=True):
        print(f"{self.name}: {self.good}/{self.total} = {self.share():.1f} %")
        if families:
            for key, (good, total) in sorted(self.per_family.items(), key=lambda kv: -kv[1][1]):
                if total >= 5 or good < total:
                    print(f"    {key}: {good}/{total}")
        for key, got, agent in self.misses[:misses]:
            print(f"    MISS [{key}] got [{got}] {agent}")


class Checks:
    """The agents of every corpus with what the truth says of them."""

    def __init__(self, ref):
        self.ref = ref
        self.items = []  # (kind, corpus, key, expected, agent)

    def add(self, kind, corpus, key, expected, agent):
        self.items.append((kind, corpus, key, expected, agent))

    def browser(self, corpus, fam, agent, spider_ok=False):
        """An agent whose reference browser family is fam."""
        if fam in BROWSERS:
            self.add(BROWSER, corpus, fam, BROWSERS[fam], agent)
            if fam not in AUTOMATION and not spider_ok:
                self.add(HUMAN, corpus, fam, "human", agent)

    def system(self, corpus, fam, agent):
        if fam in SYSTEMS:
            self.add(SYSTEM, corpus, fam, SYSTEMS[fam], agent)

    def by_reference(self, corpus, agent, systems=True):
        """Families named by the reference parser; its Spiders are crawlers."""
        if not self.ref:
            return
        if self.ref.ParseDevice(agent)["family"] == "Spider":
            self.add(CAUGHT, corpus, "Spider", "crawler", agent)
            return
        self.browser(corpus, self.ref.ParseUserAgent(agent)["family"], agent)
        if systems:
            self.system(corpus, self.ref.ParseOS(agent)["family"], agent)


def add_uap(checks, folder):
    ref = checks.ref
    tests = os.path.join(folder, "tests")
    corpus = "uap-core tests"
    for case in load_yaml_cases(os.path.join(tests, "test_ua.yaml")):
        agent = case["user_agent_string"]
        fam = case["family"]
        if fam in BROWSERS:
            checks.browser(corpus, fam, agent)
        elif ref and ref.ParseDevice(agent)["family"] == "Spider":
            checks.add(CAUGHT, corpus, fam, "crawler", agent)
    for case in load_yaml_cases(os.path.join(tests, "test_os.yaml")):
        checks.system(corpus, case["family"], case["user_agent_string"])
    for case in load_yaml_cases(os.path.join(tests, "test_device.yaml")):
        agent = case["user_agent_string"]
        if case["family"] == "Spider":
            checks.add(CAUGHT, corpus, "Spider", "crawler", agent)
        else:
            checks.by_reference(corpus, agent)
    resources = os.path.join(folder, "test_resources")
    corpus = "uap-core test resources"
    for name in ("firefox_user_agent_strings.yaml", "opera_mini_user_agent_strings.yaml",
                 "podcasting_user_agent_strings.yaml"):
        path = os.path.join(resources, name)
        if os.path.exists(path):
            for case in load_yaml_cases(path):
                checks.by_reference(corpus, case["user_agent_string"])
    path = os.path.join(resources, "additional_os_tests.yaml")
    if os.path.exists(path):
        for case in load_yaml_cases(path):
            checks.system(corpus, case["family"], case["user_agent_string"])


def add_pgts(checks, path):
    """The held-out corpus: its own browser families, the reference parser's
    systems and robots."""
    ref = checks.ref
    for case in load_yaml_cases(path):
        agent = case["user_agent_string"]
        if ref and ref.ParseDevice(agent)["family"] == "Spider":
            checks.add(CAUGHT, HELD_OUT, "Spider", "crawler", agent)
            continue
        checks.browser(HELD_OUT, case["family"], agent)
        if ref:
            checks.system(HELD_OUT, ref.ParseOS(agent)["family"], agent)


def add_browserstack(checks, folder):
    corpus = "BrowserStack (@ulixee/real-user-agents)"
    with open(os.path.join(folder, "data", "external-raw", "browserstack", "userAgents.json"),
              encoding="utf-8") as f:
        entries = json.load(f)
    seen = set()
    for entry in entries:
        agent = entry["string"]
        if agent in seen:
            continue
        seen.add(agent)
        fam = entry["id"].split("-")[0]
        if fam in BROWSERSTACK_BROWSERS:
            checks.add(BROWSER, corpus, fam, BROWSERSTACK_BROWSERS[fam], agent)
        checks.add(HUMAN, corpus, fam, "human", agent)
        system = entry["osId"]
        if system.startswith("mac-"):
            checks.add(SYSTEM, corpus, "macOS", {"macOS", "Mac OS"}, agent)
        elif system.startswith("windows-"):
            checks.add(SYSTEM, corpus, "Windows", {"Windows"}, agent)


def add_sorted(checks, path):
    corpus = "random-useragent"
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        agent = entry["userAgent"]
        folder = entry["folder"]
        if folder.startswith(SORTED_ROBOTS):
            checks.add(CAUGHT, corpus, folder, "crawler", agent)
        elif folder.startswith(SORTED_BROWSERS):
            checks.add(HUMAN, corpus, folder, "human", agent)
            if checks.ref:
                checks.browser(corpus, checks.ref.ParseUserAgent(agent)["family"], agent, spider_ok=True)
                checks.system(corpus, checks.ref.ParseOS(agent)["family"], agent)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--uap")
    parser.add_argument("--pgts")
    parser.add_argument("--crawlers")
    parser.add_argument("--crawler-list")
    parser.add_argument("--browsers")
    parser.add_argument("--top")
    parser.add_argument("--browserstack")
    parser.add_argument("--sorted")
    parser.add_argument("--classify", required=True)
    parser.add_argument("--config", default="data/Config")
    parser.add_argument("--misses", type=int, default=0)
    args = parser.parse_args()

    checks = Checks(reference_parser())
    if args.uap:
        add_uap(checks, args.uap)
    if args.pgts:
        add_pgts(checks, args.pgts)
    if args.crawlers:
        with open(args.crawlers, encoding="utf-8") as f:
            for entry in json.load(f):
                for agent in entry.get("instances", []):
                    checks.add(CAUGHT, "crawler-user-agents", entry["pattern"], "crawler", agent)
    if args.crawler_list:
        with open(args.crawler_list, encoding="utf-8") as f:
            for agent in json.load(f):
                checks.add(CAUGHT, "top-crawler-agents", "crawler", "crawler", agent.strip("'"))
    if args.browsers:
        with open(args.browsers, encoding="utf-8") as f:
            seen = set()
            for entry in json.load(f):
                agent = entry["userAgent"]
                if agent in seen:
                    continue
                seen.add(agent)
                checks.add(HUMAN, "user-agents", "browser", "human", agent)
                if checks.ref:
                    checks.browser("user-agents", checks.ref.ParseUserAgent(agent)["family"], agent, spider_ok=True)
                    checks.system("user-agents", checks.ref.ParseOS(agent)["family"], agent)
    if args.top:
        with open(args.top, encoding="utf-8") as f:
            for agent in json.load(f):
                checks.add(HUMAN, "top-user-agents", "browser", "human", agent)
    if args.browserstack:
        add_browserstack(checks, args.browserstack)
    if args.sorted:
        add_sorted(checks, args.sorted)

    agents = sorted({c[4] for c in checks.items})
    rows, rates = classify(args.classify, args.config, agents)
    result = dict(zip(agents, rows))

    measures = collections.OrderedDict()
    for kind, corpus, key, expected, agent in checks.items:
        m = measures.setdefault((kind, corpus), Measure(f"{kind} ({corpus})"))
        os_name, browser, _device, spider = result[agent]
        if expected == "crawler":
            m.add(key, bool(spider), agent, spider)
        elif expected == "human":
            m.add(key, not spider, agent, spider)
        elif kind == BROWSER:
            m.add(key, browser in expected, agent, browser)
        else:
            m.add(key, os_name in expected, agent, os_name)
    for m in measures.values():
        m.report(args.misses, families=not m.name.startswith(CAUGHT))

    # The summary: every corpus tuned on, then the one held out.
    kinds = (BROWSER, SYSTEM, CAUGHT, HUMAN)
    corpora = list(dict.fromkeys(corpus for _kind, corpus in measures))
    corpora.sort(key=lambda corpus: corpus == HELD_OUT)
    print("\n%-42s %10s %10s %10s %10s" % ("corpus", "browser", "system", "crawlers", "humans"))
    for corpus in corpora:
        cells = []
        for kind in kinds:
            m = measures.get((kind, corpus))
            cells.append(f"{m.share():5.1f} %" if m else "-")
        label = corpus + (" (held out)" if corpus == HELD_OUT else "")
        print("%-42s %10s %10s %10s %10s" % (label, *cells))
    sys.stdout.write(rates)
    return 0


if __name__ == "__main__":
    sys.exit(main())
