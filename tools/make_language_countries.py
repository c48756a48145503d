#!/usr/bin/env python3
"""Rewrites the [Domains] section of the report language files: one line per
country code that data/Config/Domains.cfg or the GeoIP country list knows,
with the country's name in the file's language.

English names are those of Domains.cfg. The translations come from Debian's
iso-codes package: the message catalogues
/usr/share/locale/<lang>/LC_MESSAGES/iso_3166-1.mo, looked up by the English
name Domains.cfg uses (the short common name where the standard has one),
then by the standard's name and official name. A name a catalogue does not
translate stays English. Codes outside ISO 3166-1 (the United Kingdom's
top-level domain, the European Union, the former Soviet Union, Ascension
Island and GeoIP's own codes for proxies, satellite providers and the rest)
are translated by the table below.

The rest of each language file is left as it is. Run from the source tree:
    tools/make_language_countries.py [data folder]
and commit the changed files; running it twice changes nothing.
"""
import gettext
import json
import os
import sys

ISO_JSON = "/usr/share/iso-codes/json/iso_3166-1.json"
CATALOGUE = "/usr/share/locale/%s/LC_MESSAGES/iso_3166-1.mo"

# Language file -> gettext language (None: the English names themselves).
LANGUAGES = {
    "English.lng": None,
    "French.lng": "fr",
    "German.lng": "de",
    "Spanish.lng": "es",
}

# Codes the legacy GeoIP country list holds beside the ISO 3166-1 codes
# ("--" and the two regions are never answered as a country, but a region
# code may still reach a report through an older cache or database).
GEOIP_CODES = {
    "A1": "Anonymous Proxy",
    "A2": "Satellite Provider",
    "O1": "Other",
    "AP": "Asia/Pacific Region",
    "EU": "Europe",
}

# Names of the codes no ISO catalogue translates, by English name.
OWN_TRANSLATIONS = {
    "Ascension Island": {"fr": "Île de l'Ascension", "de": "Ascension", "es": "Isla Ascensión"},
    "European Union": {"fr": "Union européenne", "de": "Europäische Union", "es": "Unión Europea"},
    "Soviet Union (former)": {"fr": "Union soviétique (ancienne)", "de": "Sowjetunion (ehemalige)",
                              "es": "Unión Soviética (antigua)"},
    "Anonymous Proxy": {"fr": "Proxy anonyme", "de": "Anonymer Proxy", "es": "Proxy anónimo"},
    "Satellite Provider": {"fr": "Fournisseur par satellite", "de": "Satellitenanbieter",
                           "es": "Proveedor por satélite"},
    "Other": {"fr": "Autre", "de": "Andere", "es": "Otro"},
    "Asia/Pacific Region": {"fr": "Région Asie/Pacifique", "de": "Region Asien/Pazifik",
                            "es": "Región Asia/Pacífico"},
}


def read_domains(path):
    """Two-letter codes of Domains.cfg with their names (first line wins)."""
    names = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            code, eq, name = line.strip().partition("=")
            if not eq or len(code) != 2 or code.lower() in names:
                continue
            names[code.lower()] = name
    return names


def english_names(domains):
    names = {code.upper(): name for code, name in domains.items()}
    for code, name in GEOIP_CODES.items():
        names.setdefault(code, name)
    return names


def translator(language, iso):
    """A function: (code, English name) -> name in the language."""
    if language is None:
        return lambda code, english: english
    with open(CATALOGUE % language, "rb") as f:
        catalogue = gettext.GNUTranslations(f)._catalog
    by_code = {e["alpha_2"]: e for e in iso}

    def translate(code, english):
        candidates = [english]
        entry = by_code.get("GB" if code == "UK" else code)
        if entry:
            candidates += [entry.get("common_name"), entry["name"], entry.get("official_name")]
        for msgid in candidates:
            if msgid and catalogue.get(msgid):
                return catalogue[msgid]
        own = OWN_TRANSLATIONS.get(english, {})
        return own.get(language, english)

    return translate


def section_lines(names, translate):
    lines = []
    for code in sorted(names):
        name = translate(code, names[code])
        if not name or name != name.strip() or '"' in name or "\n" in name:
            sys.exit("unusable name for %s: %r" % (code, name))
        lines.append('%s = "%s"' % (code, name))
    return lines


def replace_section(text, section, body):
    lines = text.split("\n")
    header = "[%s]" % section
    try:
        start = lines.index(header)
    except ValueError:
        sys.exit("no %s section" % header)
    end = start + 1
    while end < len(lines) and not lines[end].startswith("["):
        end += 1
    tail = lines[end:]
    new = lines[:start + 1] + body + ([""] if tail else [])
    return "\n".join(new + tail)


def main():
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "data")
    with open(ISO_JSON, encoding="utf-8") as f:
        iso = json.load(f)["3166-1"]
    names = english_names(read_domains(os.path.join(data, "Config", "Domains.cfg")))
    for file_name, language in LANGUAGES.items():
        path = os.path.join(data, "Languages", file_name)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        updated = replace_section(text, "Domains", section_lines(names, translator(language, iso)))
        if updated != text:
            with open(path + ".tmp", "w", encoding="utf-8", newline="") as f:
                f.write(updated)
            os.replace(path + ".tmp", path)
            print("updated", path)


if __name__ == "__main__":
    main()
