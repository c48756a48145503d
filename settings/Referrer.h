#pragma once

// Small text operations on referrers, search phrases, rule results and dates
// that depend on the reference lists or on option switches.

#include <cstdint>
#include <string>
#include <string_view>

class CSearchEngineNode;

// Removes the query and/or the fragment of a referrer in place. Positions are
// those of the last '?' and the last '#'. With only the query switch, a
// fragment after the query is kept.
void StripQueryAndFragment(std::string& text, bool stripQuery, bool stripFragment);

// The search phrase of the text that follows an engine's parameter in a
// referrer: cut at '&', '#', '?' (and '/' for path-style engines), %xx decoded,
// '+' read as a blank, blanks normalised. Decoded bytes that are not valid
// UTF-8 (and the phrase of an engine marked not UTF-8) are read as
// Windows-1252; a decoded %00 ends the phrase. False for a path-style engine
// whose phrase is a lone '-' or '+'. Origin-only and any-referrer engines give
// an empty phrase and true.
bool ExtractSearchPhrase(std::string_view phraseText, const CSearchEngineNode& engine, std::string& phrase);

// Rule results of the browser and system tables separate a product from its
// version by this marker.
inline constexpr std::string_view kVersionSep = "%VersionSep%";

// With includeVersion the marker becomes one blank, else the text is cut
// there. Returns the position of the marker, or npos (and no change) when the
// text has none.
std::size_t ApplyVersionSep(std::string& text, bool includeVersion);

// The spider name of a hit that fetched the tracking image while no spider
// rule named its agent: the browser name without version + " Prefetcher", or
// just "Prefetcher" when the name is empty or longer than 497 characters.
std::string MakePrefetcherName(std::string_view browserName);

// Formats a time of the profile's clock (no zone shift) with the user's date
// format ("mm/dd/yyyy"), optionally followed by " HH:MM:SS". With
// useSystemFormat the locale-independent ISO form (YYYY-MM-DD) is used, which
// is what the program's C locale gives as its short date.
std::string FormatDateText(int64_t time, bool withTime, bool useSystemFormat, std::string_view customFormat);
