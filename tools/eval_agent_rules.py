#!/usr/bin/env python3
"""Measures how well the rule files of data/Config classify real user agents.

Corpora (none is shipped with the program; install them by hand):
  --uap DIR        uap-core's test data (Debian package uap-core, Apache-2.0):
                   DIR holds tests/test_ua.yaml, tests/test_os.yaml and
                   tests/test_device.yaml, e.g. /usr/share/uap-core. Their
                   hand-checked browser and system families are the truth.
  --crawlers FILE  crawler-user-agents.json (npm package crawler-user-agents,
                   MIT): every example instance is a crawler.
  --browsers FILE  user-agents.json (npm package user-agents, BSD-2-Clause,
                   dist/user-agents.json): agents of real browser traffic.
                   Their families come from the reference parser ua_parser
                   (Debian python3-ua-parser, Apache-2.0), when it is installed.
  --top FILE       top-user-agents' src/index.json (npm, MIT): the most
                   common browser agents of the day.

  --classify BIN   the ua_classify benchmark program of a build
  --config DIR     the folder of the rule files (default data/Config)
  --misses N       print up to N misses of every measure

Prints per measure the share of agents classified as the truth says, per
family, and the lookup rates ua_classify reports.
    tools/eval_agent_rules.py --uap /usr/share/uap-core --crawlers ... \
        --browsers ... --top ... --classify build/release/bench/ua_classify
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


def load_yaml_cases(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)["test_cases"]


def reference_parser():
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

    def report(self, misses, families=True):
        share = 100.0 * self.good / self.total if self.total else 0.0
        print(f"{self.name}: {self.good}/{self.total} = {share:.1f} %")
        if families:
            for key, (good, total) in sorted(self.per_family.items(), key=lambda kv: -kv[1][1]):
                if total >= 5 or good < total:
                    print(f"    {key}: {good}/{total}")
        for key, got, agent in self.misses[:misses]:
            print(f"    MISS [{key}] got [{got}] {agent}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--uap")
    parser.add_argument("--crawlers")
    parser.add_argument("--browsers")
    parser.add_argument("--top")
    parser.add_argument("--classify", required=True)
    parser.add_argument("--config", default="data/Config")
    parser.add_argument("--misses", type=int, default=0)
    args = parser.parse_args()

    ref = reference_parser()
    # (measure, key, expected names or None for crawler tests, agent)
    checks = []
    if args.uap:
        tests = os.path.join(args.uap, "tests")
        for case in load_yaml_cases(os.path.join(tests, "test_ua.yaml")):
            agent = case["user_agent_string"]
            fam = case["family"]
            if fam in BROWSERS:
                checks.append(("browser family (uap-core test_ua)", fam, BROWSERS[fam], agent))
                if fam not in AUTOMATION:
                    checks.append(("real browsers not taken for crawlers (uap-core test_ua)", fam, "human", agent))
            elif ref and ref.ParseDevice(agent)["family"] == "Spider":
                checks.append(("crawlers caught (uap-core test_ua)", fam, "crawler", agent))
        for case in load_yaml_cases(os.path.join(tests, "test_os.yaml")):
            fam = case["family"]
            if fam in SYSTEMS:
                checks.append(("system family (uap-core test_os)", fam, SYSTEMS[fam], case["user_agent_string"]))
        for case in load_yaml_cases(os.path.join(tests, "test_device.yaml")):
            agent = case["user_agent_string"]
            if case["family"] == "Spider":
                checks.append(("crawlers caught (uap-core test_device)", "Spider", "crawler", agent))
            elif ref:
                fam = ref.ParseUserAgent(agent)["family"]
                if fam in BROWSERS and fam not in AUTOMATION:
                    checks.append(("real browsers not taken for crawlers (uap-core test_device)", fam, "human", agent))
                    checks.append(("browser family (uap-core test_device, reference parser)", fam, BROWSERS[fam], agent))
                osfam = ref.ParseOS(agent)["family"]
                if osfam in SYSTEMS:
                    checks.append(("system family (uap-core test_device, reference parser)", osfam, SYSTEMS[osfam], agent))
    if args.crawlers:
        with open(args.crawlers, encoding="utf-8") as f:
            for entry in json.load(f):
                for agent in entry.get("instances", []):
                    checks.append(("crawlers caught (crawler-user-agents)", entry["pattern"], "crawler", agent))
    if args.browsers:
        with open(args.browsers, encoding="utf-8") as f:
            seen = set()
            for entry in json.load(f):
                agent = entry["userAgent"]
                if agent in seen:
                    continue
                seen.add(agent)
                checks.append(("real browsers not taken for crawlers (user-agents)", "browser", "human", agent))
                if ref:
                    fam = ref.ParseUserAgent(agent)["family"]
                    if fam in BROWSERS:
                        checks.append(("browser family (user-agents, reference parser)", fam, BROWSERS[fam], agent))
                    osfam = ref.ParseOS(agent)["family"]
                    if osfam in SYSTEMS:
                        checks.append(("system family (user-agents, reference parser)", osfam, SYSTEMS[osfam], agent))
    if args.top:
        with open(args.top, encoding="utf-8") as f:
            for agent in json.load(f):
                checks.append(("real browsers not taken for crawlers (top-user-agents)", "browser", "human", agent))

    agents = sorted({c[3] for c in checks})
    rows, rates = classify(args.classify, args.config, agents)
    result = dict(zip(agents, rows))

    measures = collections.OrderedDict()
    for name, key, expected, agent in checks:
        m = measures.setdefault(name, Measure(name))
        os_name, browser, _device, spider = result[agent]
        if expected == "crawler":
            m.add(key, bool(spider), agent, spider)
        elif expected == "human":
            m.add(key, not spider, agent, spider)
        elif name.startswith("browser"):
            m.add(key, browser in expected, agent, browser)
        else:
            m.add(key, os_name in expected, agent, os_name)
    for m in measures.values():
        m.report(args.misses, families=not m.name.startswith("crawlers"))
    sys.stdout.write(rates)
    return 0


if __name__ == "__main__":
    sys.exit(main())
