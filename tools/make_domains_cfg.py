#!/usr/bin/env python3
"""Writes data/Config/Domains.cfg: generic top-level domains, then every
ISO 3166-1 country code with its English name.

The country list comes from the iso_3166-1.json file of Debian's iso-codes
package (/usr/share/iso-codes/json/). The short common name is used where
the standard gives one ("Bolivia" rather than "Bolivia, Plurinational State
of"). "uk" comes before "gb" with the same name, so that gb becomes the alias
of uk, the code the top-level domain and the geolocation answers use.

Run once when the list needs refreshing; the output is committed.
    tools/make_domains_cfg.py [iso_3166-1.json] > data/Config/Domains.cfg
"""
import json
import sys

GENERIC = [
    ("com", "Commercial"),
    ("net", "Network"),
    ("org", "Organization"),
    ("edu", "Educational"),
    ("gov", "US Government"),
    ("mil", "US Military"),
    ("int", "International Organizations"),
    ("arpa", "Address and Routing Parameter Area"),
    ("info", "Information"),
    ("biz", "Business"),
    ("name", "Individuals"),
    ("pro", "Professionals"),
    ("aero", "Air Transport Industry"),
    ("asia", "Asia-Pacific Region"),
    ("cat", "Catalan Language and Culture"),
    ("coop", "Cooperatives"),
    ("jobs", "Employment"),
    ("mobi", "Mobile Devices"),
    ("museum", "Museums"),
    ("post", "Postal Services"),
    ("tel", "Telephony"),
    ("travel", "Travel Industry"),
    ("xxx", "Adult Entertainment"),
    ("app", "Applications"),
    ("dev", "Developers"),
    ("blog", "Blogs"),
    ("shop", "Shops"),
    ("online", "Online"),
    ("site", "Sites"),
    ("xyz", "Generic (xyz)"),
    ("top", "Generic (top)"),
    ("club", "Clubs"),
    ("eu", "European Union"),
    ("su", "Soviet Union (former)"),
]

# Country-code top-level domains that are not ISO 3166-1 codes.
EXTRA_COUNTRIES = [
    ("ac", "Ascension Island"),
]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/iso-codes/json/iso_3166-1.json"
    with open(path, encoding="utf-8") as f:
        entries = json.load(f)["3166-1"]
    countries = {}
    for entry in entries:
        code = entry["alpha_2"].lower()
        countries[code] = entry.get("common_name") or entry["name"]
    for code, name in EXTRA_COUNTRIES:
        countries.setdefault(code, name)

    names = {}
    for code, name in countries.items():
        if name in names:
            sys.exit("two countries named %r: %s and %s" % (name, names[name], code))
        names[name] = code

    lines = ["%s=%s" % pair for pair in GENERIC]
    lines.append("uk=%s" % countries["gb"])
    for code in sorted(countries):
        lines.append("%s=%s" % (code, countries[code]))
    for line in lines:
        code, _, name = line.partition("=")
        assert code == code.strip() and name == name.strip() and name, line
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
