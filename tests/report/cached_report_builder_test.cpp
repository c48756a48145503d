/*
 * Checks how a cached report builder gathers text in a tree of categories, sections and items, and
 * how it later walks that tree. A subclass overrides the hooks of the walk and logs each one as a
 * short string, so a whole walk compares as one list. BeginReport lays out the contents parts of
 * the environment, SelectItem and AppendText fill the tree in any order, and EndReport runs the
 * walk. What gets written depends on the used mark of the items or on the all-items setting.
 */
#include "report/CachedReportBuilder.h"

#include "FakeReportEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the calls of the tree walk.
class WalkBuilder : public CCachedReportBuilder {
public:
    // C, S and T stand for category, section and text, and a leading slash marks an end. The ends
    // carry no name because the nesting already shows what they close.
    std::vector<std::string> calls;
    void BeginCategory(ReportCategoryNode& c) override { calls.push_back("C " + c.name); }
    void EndCategory(ReportCategoryNode&) override { calls.push_back("/C"); }
    void BeginSection(ReportSectionNode& s) override { calls.push_back("S " + s.name); }
    void EndSection(ReportSectionNode&) override { calls.push_back("/S"); }
    void WriteItemText(ReportCategoryNode&, const std::string& text) override { calls.push_back("T " + text); }

    void Write(const std::string& category, const std::string& section, const std::string& text, bool used = true)
    {
        // The selection comes first because the next two calls act on the current item. With used
        // set to false the text is in the tree, but the walk passes over it unless all items are
        // wanted.
        SelectItem(category, section, MakeItemId("id", "Table"));
        AppendText(text);
        if (used) MarkCurrentItemUsed();
    }
    std::vector<std::string> SectionNames(std::size_t category) const
    {
        std::vector<std::string> names;
        // The checked access throws for a category that does not exist instead of reading past the
        // end.
        for (const auto& s : m_categories.at(category)->sections) names.push_back(s->name);
        return names;
    }
};

TEST(CachedReportBuilder, ItemIds)
{
    WalkBuilder b;
    EXPECT_EQ(b.MakeItemId("3FC81B09-E98F-4DCD-84EB-ACFA39AFC8C5", "Table"), "3FC81B09-E98F-4DCD-84EB-ACFA39AFC8C5_Table");
    // Spaces are taken out of both halves before the underscore joins them.
    EXPECT_EQ(b.MakeItemId("a b", "Daily Chart"), "ab_DailyChart");
    EXPECT_EQ(b.FindItem("x"), nullptr);
}

TEST(CachedReportBuilder, TreeOrderAndMatching)
{
    nvltest::FakeReportEnvironment env;
    env.parts = {{"Pages\x05", "Top\x05", "T1", "Table"}, {"Visitors\x05", "Hosts\x05", "T2", "Chart"}};
    WalkBuilder b;
    b.SetEnvironment(&env);
    b.BeginReport("");
    // Written in another order than the contents: the tree keeps the contents order.
    b.Write("Visitors\x05", "Hosts\x05", "hosts");
    b.Write("PAGES", "Top\x05", "top");          // same category by file-name form, ignoring case
    b.Write("Pages", "Top", "top plain");        // same section by display text
    b.Write("Pages", "\x06/file.zip", "tracked"); // a literal section goes last
    b.Write("Pages", "Entry", "entry");           // an ordinary one goes before the literal ones
    b.Write("Pages", "top", "other case");       // sections compare with case
    // This creates the section but leaves its item unmarked, so the name shows up among the
    // sections below and not in the calls.
    b.Write("Pages", "Unused", "never", false);
    b.EndReport();
    // Entry, top and Unused were each added after the literal section and still stand before it,
    // in the order they were written.
    EXPECT_EQ(b.SectionNames(0), (std::vector<std::string>{"Top\x05", "Entry", "top", "Unused", "\x06/file.zip"}));
    EXPECT_EQ(b.calls, (std::vector<std::string>{"C Pages\x05", "S Top\x05", "T top", "T top plain", "/S", "S Entry",
                                                 "T entry", "/S", "S top", "T other case", "/S", "S \x06/file.zip",
                                                 "T tracked", "/S", "/C", "C Visitors\x05", "S Hosts\x05", "T hosts",
                                                 "/S", "/C"}));
    // The walk consumes the pieces.
    b.calls.clear();
    // Sections and used marks outlive the first walk, so the headings come again without any text.
    b.EndReport();
    EXPECT_EQ(b.calls, (std::vector<std::string>{"C Pages\x05", "S Top\x05", "/S", "S Entry", "/S", "S top", "/S",
                                                 "S \x06/file.zip", "/S", "/C", "C Visitors\x05", "S Hosts\x05", "/S",
                                                 "/C"}));
}

TEST(CachedReportBuilder, NothingWrittenWritesNothing)
{
    nvltest::FakeReportEnvironment env;
    env.parts = {{"Pages\x05", "Top\x05", "T1", "Table"}};
    WalkBuilder b;
    b.SetEnvironment(&env);
    b.BeginReport("");
    // The part is in the contents and has text, but without a used item not even the category is
    // opened.
    b.Write("Pages\x05", "Top\x05", "heading only", false);
    b.EndReport();
    EXPECT_TRUE(b.calls.empty());
}

TEST(CachedReportBuilder, AllItems)
{
    nvltest::FakeReportEnvironment env;
    env.parts = {{"Pages\x05", "Top\x05", "T1", "Table"}};
    WalkBuilder b;
    b.SetEnvironment(&env);
    // The setting must come before BeginReport, which then leaves out the contents parts although
    // the environment has one.
    b.SetAllItems(true);
    b.BeginReport("");
    EXPECT_TRUE(b.GetCategories().empty()); // no contents tree
    b.Write("A", "S", "unused piece", false);
    // An item without text still gets its category and section written when all items are wanted.
    b.SelectItem("B", "Empty", "");
    b.EndReport();
    EXPECT_EQ(b.calls, (std::vector<std::string>{"C A", "S S", "T unused piece", "/S", "/C", "C B", "S Empty", "/S",
                                                 "/C"}));
}

TEST(CachedReportBuilder, LargeReport)
{
    WalkBuilder b;
    b.SelectItem("A", "S", "");
    // This is exactly 4 MiB. The limit itself does not count as large; one byte more does.
    b.AppendText(std::string(4194304, 'x'));
    EXPECT_FALSE(b.IsLargeReport());
    b.AppendText("x");
    EXPECT_TRUE(b.IsLargeReport());
    EXPECT_EQ(b.GetByteTotal(), 4194305);
}

TEST(CachedReportBuilder, LineFeedsInSectionNames)
{
    WalkBuilder b;
    b.SelectItem("A", "two\nlines", "");
    // The line feed turns into a carriage return, and the name keeps its length.
    EXPECT_EQ(b.SectionNames(0), (std::vector<std::string>{"two\rlines"}));
}

} // namespace
