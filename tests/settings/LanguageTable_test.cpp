#include "settings/LanguageTable.h"

#include "report/ReportBuilder.h"
#include "report/ReportLanguageMap.h"
#include "settings/DataFolder.h"
#include "report/LanguageTableReport.h"
#include "settings/SettingsTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

void WriteLanguageFile(const std::string& name, const std::string& text) {
    const std::string folder = GetAppDataFolder("Languages");
    std::filesystem::create_directories(folder);
    std::ofstream(folder + name, std::ios::binary) << text;
}

}  // namespace

TEST(LanguageTable, QuotedAndNamedEntries) {
    LanguageTable table;
    table.LoadText(
        "Title=Top before any section\n"
        "; a comment = not an entry\n"
        "[Report]\n"
        "\"Hits\" = \"Treffer\"\n"
        "\"Hits\" = \"Zugriffe\"\n"
        "Hits = Zugriff als Schluessel\n"
        "\"Visitors\"=Besucher \"mit\" Anfuehrung\n"
        "\"Daily %TableName%\" =   \"Taeglich %TableName%\"  \n"
        "\"Say \\'hi\\'\" = \"Sag{sp}\\'hallo\\'\"\n"
        "[Months]\n"
        "\"Hits\" = \"Treffer im Monat\"\n"
        "Jan = Januar\n"
        "[ With Blanks ]x\n"
        "k = v\n");
    EXPECT_EQ(table.LookupKey("", "Title"), "Top before any section");
    EXPECT_EQ(table.LookupText("Report", "Hits"), "Treffer");  // the first one wins
    EXPECT_EQ(table.LookupKey("Report", "Hits"), "Zugriff als Schluessel");
    EXPECT_EQ(table.LookupText("Report", "Visitors"), "Besucher \"mit\" Anfuehrung");
    EXPECT_EQ(table.LookupText("Report", "Daily %TableName%"), "Taeglich %TableName%");
    EXPECT_EQ(table.LookupText("Report", "Say \"hi\""), "Sag&nbsp;\"hallo\"");
    EXPECT_EQ(table.LookupText("Months", "Hits"), "Treffer im Monat");
    EXPECT_EQ(table.LookupKey("Months", "Jan"), "Januar");
    EXPECT_EQ(table.LookupText("Months", "Jan"), "");  // kinds do not mix
    EXPECT_EQ(table.LookupKey(" With Blanks ", "k"), "v");
    EXPECT_EQ(table.LookupText("report", "Hits"), "");  // sections are case-sensitive
    EXPECT_EQ(table.Lookup(LanguageTable::kQuotedText, "Report", "Hits"), "Treffer");
    EXPECT_EQ(table.GetCount(), 9u);
}

TEST(LanguageTable, LinesThatAddNothing) {
    LanguageTable table;
    table.LoadText(
        "\"Unclosed = x\n"
        "no equals sign\n"
        "= no key\n"
        "\"Empty\" = \"\"\n"
        "\"Open value\" = \"abc\n"
        "\"Nothing\" =\n"
        "\"Missing\" \"equals\"\n"
        "[Unclosed section\n"
        "ok = 1\n");
    EXPECT_EQ(table.GetCount(), 1u);
    // "[Unclosed section" is no header; "ok" stays in the empty section.
    EXPECT_EQ(table.LookupKey("", "ok"), "1");
}

TEST(LanguageTable, AddEntryAndCopy) {
    LanguageTable table;
    EXPECT_TRUE(table.AddEntry(LanguageTable::kNamedKey, "S", "k", "v"));
    EXPECT_FALSE(table.AddEntry(LanguageTable::kNamedKey, "S", "k", "w"));
    EXPECT_TRUE(table.AddEntry(LanguageTable::kQuotedText, "S", "k", "w"));
    // The separator keeps section and key apart.
    EXPECT_TRUE(table.AddEntry(LanguageTable::kNamedKey, "Sk", "", "x"));
    EXPECT_EQ(table.LookupKey("S", "k"), "v");
    LanguageTable copy;
    copy.AddEntry(LanguageTable::kNamedKey, "old", "old", "old");
    copy.CopyFrom(table);
    EXPECT_EQ(copy.GetCount(), 3u);
    EXPECT_EQ(copy.LookupText("S", "k"), "w");
    EXPECT_EQ(copy.LookupKey("old", "old"), "");
}

TEST(LanguageTable, FilesWithCrLfAndByteOrderMark) {
    nvltest::ScopedDataHome home;
    WriteLanguageFile("Deutsch.lng",
                      "\xEF\xBB\xBF[Report]\r\n\"Hits\" = \"Treffer\"\r\nKey=Wert\r\n");
    LanguageTable table;
    ASSERT_TRUE(table.LoadFile("  Deutsch "));
    EXPECT_EQ(table.LookupText("Report", "Hits"), "Treffer");
    EXPECT_EQ(table.LookupKey("Report", "Key"), "Wert");

    WriteLanguageFile("Bom.lng", "\xEF\xBB\xBF" "First=1\n");
    ASSERT_TRUE(table.LoadFile("Bom"));
    EXPECT_EQ(table.LookupKey("", "First"), "1");

    EXPECT_FALSE(table.LoadFile(""));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.LoadFile("Missing"));
    EXPECT_FALSE(table.LoadFile("../Languages/Deutsch"));
}

TEST(LanguageTable, InstalledLanguages) {
    nvltest::ScopedDataHome home;
    std::vector<std::string> languages{"stale"};
    GetReportLanguages(languages);
    EXPECT_TRUE(languages.empty());  // no Languages folder
    for (const char* name : {"a.lng", "B.lng", "c.lng", " blank.lng", "trail .lng", "x.lngx",
                             "y.LNG", "z.lng.bak", "v1.2.lng"}) {
        WriteLanguageFile(name, "k=v\n");
    }
    std::filesystem::create_directories(GetAppDataFolder("Languages") + "folder.lng");
    GetReportLanguages(languages);
    EXPECT_EQ(languages, (std::vector<std::string>{"B", "a", "c", "v1.2"}));
}

TEST(LanguageTable, ReportBuildersReadLanguageFiles) {
    nvltest::ScopedDataHome home;
    WriteLanguageFile("Deutsch.lng", "[Report]\r\n\"Visitors\" = \"Besucher\"\r\n"
                                     "DecimalSeparator = \",\"\r\n");
    UseLanguageFilesForReports();
    {
        CReportBuilder builder;
        builder.SetLanguage("Deutsch");
        builder.BeginReport("");
        EXPECT_EQ(builder.TranslateReportText("Visitors"), "Besucher");
        EXPECT_EQ(builder.TranslateKey("Report", "DecimalSeparator", "."), ",");
        EXPECT_EQ(builder.TranslateReportText("Hits"), "Hits");
    }
    CLanguageTableReportLanguage language;
    ASSERT_TRUE(language.LoadFile("Deutsch"));
    const std::unique_ptr<CReportLanguage> copy = language.Clone();
    EXPECT_FALSE(copy->IsEmpty());
    EXPECT_EQ(copy->LookupText("Report", "Visitors"), "Besucher");
    SetReportLanguageFactory(nullptr);
}
