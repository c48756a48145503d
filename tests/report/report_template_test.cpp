/*
 * Parses template texts given as strings and checks which lines end up in which section. A
 * template is a list of "[Name]" headings with lines below them; the parser sorts them into text,
 * number, list and font sections, each with its own rule for repeated lines. Whether a language is
 * loaded decides if "Translated." variants count, and a prefix is filled in for %PageItemPath%
 * while parsing.
 */
#include "report/ReportTemplate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts from a fresh template on each call, so no section survives from an earlier text.
// `language` tells the parser that a language is loaded; `prefix` replaces %PageItemPath%.
ReportTemplate Parse(const std::string& text, bool language = false, const std::string& prefix = "")
{
    ReportTemplate t;
    t.Parse(text, language, prefix);
    return t;
}

TEST(ReportTemplate, Defaults)
{
    const ReportTemplate t;
    EXPECT_EQ(t.Number(ReportTemplate::ChartWidth), 600);
    EXPECT_EQ(t.Number(ReportTemplate::ChartHeight), 300);
    EXPECT_EQ(t.Number(ReportTemplate::WideChartWidth), 900);
    EXPECT_EQ(t.Number(ReportTemplate::TableChartBarWidth), 200);
    EXPECT_EQ(t.Text(ReportTemplate::Header), "");
    EXPECT_EQ(ReportTemplate::GetSectionName(ReportTemplate::TableChartBarCell), "TableChartBarCell");
    // A number without a section gives an empty name.
    EXPECT_EQ(ReportTemplate::GetSectionName(27), "");
}

TEST(ReportTemplate, SectionRules)
{
    // The first plain section wins; lines are trimmed and end with "\n".
    auto t = Parse("[Header]\n  <h1>one</h1>  \n\n[Footer]\nfoot\n[Header]\n<h1>two</h1>\n");
    // The blank line after the heading text is dropped too, and the second [Header] adds nothing.
    EXPECT_EQ(t.Text(ReportTemplate::Header), "<h1>one</h1>\n");
    EXPECT_EQ(t.Text(ReportTemplate::Footer), "foot\n");

    // A translated section replaces the plain one only with a language loaded.
    const std::string translatedAfter = "[Header]\nplain\n[Translated.Header]\ntranslated\n";
    EXPECT_EQ(Parse(translatedAfter).Text(ReportTemplate::Header), "plain\n");
    EXPECT_EQ(Parse(translatedAfter, true).Text(ReportTemplate::Header), "translated\n");
    const std::string translatedBefore = "[Translated.Header]\ntranslated\n[Header]\nplain\n";
    // Order does not matter: a plain section that follows must not overwrite the translated one.
    EXPECT_EQ(Parse(translatedBefore, true).Text(ReportTemplate::Header), "translated\n");
    EXPECT_EQ(Parse(translatedBefore, false).Text(ReportTemplate::Header), "plain\n");
    // The first translated variant wins too.
    EXPECT_EQ(Parse("[Translated.Footer]\na\n[Translated.Footer]\nb\n", true).Text(ReportTemplate::Footer), "a\n");

    // Names are case-sensitive; unknown sections drop their lines; "[" lines
    // without "]" are ignored and keep the current section.
    t = Parse("[header]\nlost\n[Unknown]\nlost too\n[Footer] trailing words\nf1\n[broken\nf2\n");
    EXPECT_EQ(t.Text(ReportTemplate::Header), "");
    // Words after "]" are ignored, and "f2" still goes to the footer although the broken heading
    // stands before it.
    EXPECT_EQ(t.Text(ReportTemplate::Footer), "f1\nf2\n");
    EXPECT_EQ(Parse("before any section\n[Footer]\nx\n").Text(ReportTemplate::Footer), "x\n");
    // CR LF line ends read like LF.
    EXPECT_EQ(Parse("[Footer]\r\nx\r\n").Text(ReportTemplate::Footer), "x\n");
}

TEST(ReportTemplate, NumberListAndFontSections)
{
    auto t = Parse("[ChartWidth]\n700\n800\n[ChartFont]\nDejaVu Sans\nOther\n[TableChartBarWidth]\nwide\n"
                   "[ChartHeight]\n99999999999999\n[Files]\nReport.css\nTree.js\n");
    // In a number section the last line wins, so 800 replaces 700, while a font section keeps its
    // first line.
    EXPECT_EQ(t.Number(ReportTemplate::ChartWidth), 800);
    EXPECT_EQ(t.Text(ReportTemplate::ChartFont), "DejaVu Sans");
    // Text that is not a number gives 0, not the default of 200.
    EXPECT_EQ(t.Number(ReportTemplate::TableChartBarWidth), 0);
    // A value too large for an int is held at the largest one instead of wrapping around.
    EXPECT_EQ(t.Number(ReportTemplate::ChartHeight), 2147483647);
    // List entries are joined by "\n" without one at the end, unlike the text sections.
    EXPECT_EQ(t.Text(ReportTemplate::Files), "Report.css\nTree.js");

    // A translated number section starts again from the default.
    t = Parse("[ChartWidth]\n700\n[Translated.ChartWidth]\n", true);
    // The empty translated section discards the 700 and leaves the default of 600.
    EXPECT_EQ(t.Number(ReportTemplate::ChartWidth), 600);
    t = Parse("[ChartWidth]\n-40\n");
    EXPECT_EQ(t.Number(ReportTemplate::ChartWidth), -40);
}

TEST(ReportTemplate, PageItemPath)
{
    const std::string text = "[Header]\n  <link href=\"%PageItemPath%Report.css\">\n[Files]\n%PageItemPath%x.css\n";
    auto single = Parse(text, false, "index_files/");
    // Trimming removes the indentation, and the path is filled in inside the attribute.
    EXPECT_EQ(single.Text(ReportTemplate::Header), "<link href=\"index_files/Report.css\">\n");
    EXPECT_EQ(single.Text(ReportTemplate::Files), "index_files/x.css");
    auto multi = Parse(text, false, "");
    EXPECT_EQ(multi.Text(ReportTemplate::Header), "<link href=\"Report.css\">\n");
}

TEST(ReportTemplate, ClearSection)
{
    auto t = Parse("[Header]\nx\n[ChartWidth]\n1\n");
    t.ClearSection(ReportTemplate::Header);
    t.ClearSection(ReportTemplate::ChartWidth);
    // Neither call may disturb the two sections checked below.
    t.ClearSection(0);
    t.ClearSection(99);
    EXPECT_EQ(t.Text(ReportTemplate::Header), "");
    // Clearing a number section brings back its default, not 0.
    EXPECT_EQ(t.Number(ReportTemplate::ChartWidth), 600);
}

} // namespace
