/*
 * Checks how CIniFile parses, holds, looks up and writes settings. Most tests put text in, from a
 * file or from memory, and compare the result of WriteText, a plain form in which sections and
 * values stand in the order they were created. WriteText ends lines with LF, while WriteFile uses
 * CR LF and adds the header comments. The file tests work inside a TempDir and look at bytes,
 * permission bits and the folder listing, because a write has to either replace the file
 * completely or leave the old one as it was.
 */
#include "foundation/IniFile.h"

#include "resources/BuiltinTables.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <cstdint>
#include <cstdio>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using nvltest::ReadFileBytes;
using nvltest::TempDir;
using nvltest::WriteFileBytes;

namespace {

// One input with the normal form it should lead to. Because expected is the complete text, it also
// proves that nothing else was kept.
struct ParseCase {
    const char* what;
    std::string text;
    // Expected WriteText of the result.
    std::string expected;
};

// Cases that read the same from a file and from a text in memory.
const ParseCase kParseCases[] = {
    {"values before any header go to the section with the empty name", "a=1\n[S]\nb=2\n", "[]\na=1\n[S]\nb=2\n"},
    {"name right-trimmed, value left-trimmed, later '=' kept", "[S]\nA = b = c\n", "[S]\nA=b = c\n"},
    {"a repeated name overwrites", "[S]\nx=1\nx=2\n", "[S]\nx=2\n"},
    {"a repeated header continues its section", "[S]\na=1\n[T]\nb=2\n[S]\nc=3\n", "[S]\na=1\nc=3\n[T]\nb=2\n"},
    {"blank lines and lines without '=' are dropped", "[S]\n\njunk\n  \na=1\n", "[S]\na=1\n"},
    {"no comment syntax: ';' starts a name", "[S]\n;note=x\n", "[S]\n;note=x\n"},
    {"an empty name is ignored", "[S]\n=v\n  = w\n", ""},
    {"a header with no values is not kept", "[Empty]\n[S]\na=1\n", "[S]\na=1\n"},
    {"section names keep inner blanks", "[ My Section ]\na=1\n", "[ My Section ]\na=1\n"},
    {"[] is the section with the empty name", "x=0\n[]\ny=1\n", "[]\nx=0\ny=1\n"},
    {"an empty value is kept", "[S]\na=\n", "[S]\na=\n"},
    {"names and values are case-sensitive", "[S]\nKey=A\nkey=b\n", "[S]\nKey=A\nkey=b\n"},
    {"the whole line is trimmed before the header test", "   [S]   \n  a=1\n", "[S]\na=1\n"},
    {"CR LF line ends", "[S]\r\na=1\r\nb = 2 \r\n", "[S]\na=1\nb=2\n"},
    {"a leading UTF-8 byte-order mark", "\xEF\xBB\xBF[S]\na=1\n", "[S]\na=1\n"},
    {"a last line without its line end", "[S]\na=1", "[S]\na=1\n"},
    {"non-ASCII names and values", "[Grüße]\nnäme=wert ü\n", "[Grüße]\nnäme=wert ü\n"},
};

// GoogleTest finds this function through the namespace of ParseCase. Without it, a failing case
// would be printed as a dump of its raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.what;
}

class IniParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(IniParseTable, FileAndTextReadAlike)
{
    const ParseCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "t.ini";
    // The bytes are written unchanged, so CR LF and the byte-order mark reach the file reader
    // exactly as in the table.
    ASSERT_TRUE(WriteFileBytes(path, c.text));

    CIniFile fromFile(path);
    ASSERT_TRUE(fromFile.ReadFile());
    EXPECT_EQ(fromFile.WriteText(), c.expected) << c.what;

    CIniFile fromText;
    ASSERT_TRUE(fromText.ReadText(c.text.c_str()));
    EXPECT_EQ(fromText.WriteText(), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, IniParseTable, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the description cannot be used. The number is the
                             // position in the table and shifts when a row is put in before it.
                             return "Case" + std::to_string(info.index);
                         });

TEST(IniFile, TextsInMemoryEndLinesAtCrAndTrimOnlyBlanksAroundTheLine)
{
    CIniFile ini;
    // A lone CR ends a line in memory; in a file it is white space of the line.
    ASSERT_TRUE(ini.ReadText("[S]\ra=1\rb=2"));
    EXPECT_EQ(ini.WriteText(), "[S]\na=1\nb=2\n");

    // Tabs around a whole line are not trimmed in memory, so "\t[T]" is no header;
    // the name and value trims still take tabs.
    CIniFile tabs;
    // The first line is no header and has no '=', so it is dropped and the value goes to the
    // section with the empty name. The value loses its leading tab but keeps the one at its end.
    ASSERT_TRUE(tabs.ReadText("\t[T]\t\nname\t=\tv\t\n"));
    EXPECT_EQ(tabs.WriteText(), "[]\nname=v\t\n");

    // A single character is skipped.
    CIniFile single;
    // Neither line could give a value in any case: "x" has no '=' and "=" has no name.
    ASSERT_TRUE(single.ReadText("x\n=\n"));
    EXPECT_EQ(single.GetNumKeys(), 0);
}

TEST(IniFile, ReadTextOfNullOrUpToNul)
{
    CIniFile ini;
    // Null counts as an empty text, so the call succeeds and adds nothing.
    EXPECT_TRUE(ini.ReadText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(ini.GetNumKeys(), 0);
    // The view goes on past the NUL at index 8, but reading stops there, so b=2 is not seen. The
    // length has to be given because a view made from the bare literal would already end at that
    // NUL.
    EXPECT_TRUE(ini.ReadText(std::string_view("[S]\na=1\n\0b=2\n", 14)));
    EXPECT_EQ(ini.WriteText(), "[S]\na=1\n");
}

TEST(IniFile, ReadingAddsToWhatIsHeld)
{
    CIniFile ini;
    ini.SetValue("S", "a", "1");
    // Section S exists already, so b joins it behind a; T is new and comes last.
    ASSERT_TRUE(ini.ReadText("[S]\nb=2\n[T]\nc=3\n"));
    EXPECT_EQ(ini.WriteText(), "[S]\na=1\nb=2\n[T]\nc=3\n");
}

TEST(IniFile, MissingFileReadsAsFalseAndChangesNothing)
{
    TempDir dir;
    CIniFile ini(dir / "missing.cfg");
    ini.SetValue("S", "a", "1");
    EXPECT_FALSE(ini.ReadFile());
    EXPECT_FALSE(ini.GetFileError().empty());
    EXPECT_EQ(ini.WriteText(), "[S]\na=1\n");

    // On Linux a folder can be opened for reading and fails only when data is read, so the reader
    // has to notice errors after the open as well.
    CIniFile folder(dir.Path());
    EXPECT_FALSE(folder.ReadFile());
    EXPECT_EQ(folder.GetNumKeys(), 0);
}

TEST(IniFile, LookupsAndTheirErrorTexts)
{
    CIniFile ini;
    ASSERT_TRUE(ini.ReadText("top=level\n[General]\nName=Site\nCount=12abc\nWord=abc\nEmpty=\n"
                             "Big=99999999999\nNeg=-99999999999\nHuge=99999999999999999999\n"));

    // Values ahead of the first header are looked up with an empty section name.
    EXPECT_EQ(ini.GetValue("", "top"), "level");
    EXPECT_EQ(ini.GetErrorText(), "");
    EXPECT_EQ(ini.GetValue("General", "Name", "d"), "Site");

    // The two texts tell a missing section, called a key here, from a missing value inside a
    // section that exists.
    EXPECT_EQ(ini.GetValue("general", "Name", "d"), "d");
    EXPECT_EQ(ini.GetErrorText(), "Unable to locate specified key.");
    EXPECT_EQ(ini.GetValue("General", "name", "d"), "d");
    EXPECT_EQ(ini.GetErrorText(), "Unable to locate specified value.");
    // The error text is never cleared by a later successful lookup.
    EXPECT_EQ(ini.GetValue("General", "Name"), "Site");
    EXPECT_EQ(ini.GetErrorText(), "Unable to locate specified value.");

    struct IntCase {
        const char* name;
        int expected;
    };
    // Digits are read up to the first other character, so "12abc" gives 12 and "abc" gives 0. The
    // default of 7 is used only when the value is missing or empty. Numbers beyond the range of
    // int stop at its limits: 99999999999 becomes INT_MAX.
    const IntCase ints[] = {
        {"Count", 12}, {"Word", 0}, {"Empty", 7}, {"Missing", 7}, {"Big", INT_MAX}, {"Neg", INT_MIN},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(ini.GetValueI("General", c.name, 7), c.expected) << c.name;

    // The same text fits into 64 bits and comes back whole. Huge has 20 digits, one more than
    // INT64_MAX, and is held at that limit.
    EXPECT_EQ(ini.GetValueI64("General", "Big", 7), 99999999999LL);
    EXPECT_EQ(ini.GetValueI64("General", "Neg", 7), -99999999999LL);
    EXPECT_EQ(ini.GetValueI64("General", "Huge", 7), INT64_MAX);
    EXPECT_EQ(ini.GetValueI64("General", "Word", 7), 0);
    EXPECT_EQ(ini.GetValueI64("Nowhere", "Big", 7), 7);
}

TEST(IniFile, IndexQueries)
{
    CIniFile ini;
    ini.SetValue("A", "x", "1");
    ini.SetValue("B", "y", "2");
    ini.SetValue("B", "z", "3");

    // Sections and values are numbered from 0 in order of creation. An index out of range is
    // answered with an empty text, -1 or 0, never with an error that a caller would have to catch.
    EXPECT_EQ(ini.GetNumKeys(), 2);
    EXPECT_EQ(ini.GetKeyName(0), "A");
    EXPECT_EQ(ini.GetKeyName(1), "B");
    EXPECT_EQ(ini.GetKeyName(2), "");
    EXPECT_EQ(ini.GetKeyName(-1), "");
    EXPECT_EQ(ini.FindKey("B"), 1);
    EXPECT_EQ(ini.FindKey("b"), -1);
    EXPECT_EQ(ini.FindValue(1, "z"), 1);
    EXPECT_EQ(ini.FindValue(1, "x"), -1);
    // -1 is what FindKey returns for an unknown section, so its result can be passed on without a
    // check.
    EXPECT_EQ(ini.FindValue(-1, "x"), -1);
    EXPECT_EQ(ini.FindValue(5, "x"), -1);
    EXPECT_EQ(ini.GetNumValues(1), 2);
    EXPECT_EQ(ini.GetNumValues(9), 0);
    EXPECT_EQ(ini.GetValueName(1, 1), "z");
    EXPECT_EQ(ini.GetValueName(1, 2), "");
    EXPECT_EQ(ini.GetValueName(-1, 0), "");
}

TEST(IniFile, SetValueCreatesOnlyWhenAsked)
{
    CIniFile ini;
    // With creation switched off, a missing section makes the call fail without leaving an empty
    // section behind.
    EXPECT_FALSE(ini.SetValue("S", "a", "1", false));
    EXPECT_EQ(ini.GetNumKeys(), 0);
    EXPECT_TRUE(ini.SetValue("S", "a", "1", true));
    // The section exists now, but the value does not, and that is enough to refuse. Only a change
    // to an existing value goes through.
    EXPECT_FALSE(ini.SetValue("S", "b", "2", false));
    EXPECT_TRUE(ini.SetValue("S", "a", "changed", false));
    EXPECT_TRUE(ini.SetValueI("S", "i", -42));
    // The lowest 64-bit number has no positive counterpart, so it shows that writing does not go
    // wrong on the sign.
    EXPECT_TRUE(ini.SetValueI64("S", "mask", INT64_MIN));
    EXPECT_EQ(ini.WriteText(), "[S]\na=changed\ni=-42\nmask=-9223372036854775808\n");
    EXPECT_EQ(ini.GetValueI64("S", "mask"), INT64_MIN);
}

TEST(IniFile, LineBreaksInValuesCannotInjectLinesOrSections)
{
    CIniFile ini;
    // CR and LF are each replaced by one blank when the value is set, hence the two blanks after
    // "evil". Stored unchanged, the text would read back as a separate [General] section with a
    // Domain value.
    ini.SetValue("Profile", "Name", "evil\r\n[General]\nDomain=attacker");
    ini.SetValue("Profile", "Next", "x");
    EXPECT_EQ(ini.GetValue("Profile", "Name"), "evil  [General] Domain=attacker");

    CIniFile back;
    // Reading back proves the point on the written form: one section, and the brackets are still
    // part of the value.
    ASSERT_TRUE(back.ReadText(ini.WriteText()));
    EXPECT_EQ(back.GetNumKeys(), 1);
    EXPECT_EQ(back.GetValue("Profile", "Name"), "evil  [General] Domain=attacker");
    EXPECT_EQ(back.GetValue("Profile", "Next"), "x");
}

TEST(IniFile, ClearKeepsPathAndComments)
{
    CIniFile ini("/some/path.cfg");
    ini.AddHeaderComment("kept");
    ini.SetValue("S", "a", "1");
    // A failed lookup on purpose, to set an error text; the last check shows that Clear leaves it
    // in place.
    ini.GetValue("T", "a");
    ini.Clear();
    EXPECT_EQ(ini.GetNumKeys(), 0);
    EXPECT_EQ(ini.GetPath(), "/some/path.cfg");
    EXPECT_EQ(ini.GetHeaderComments().size(), 1u);
    EXPECT_EQ(ini.GetErrorText(), "Unable to locate specified key.");
}

TEST(IniFile, WriteFileFormatAndRoundTrip)
{
    TempDir dir;
    const std::string path = dir / "Main.cfg";
    CIniFile ini(path);
    ini.AddHeaderComment("settings");
    // A comment has to stay on its own line, so the line break inside it becomes a blank. A second
    // line without the leading ';' could otherwise be read as a setting.
    ini.AddHeaderComment("two\nlines");
    ini.SetValue("A", "x", "1");
    ini.Clear();                      // A keeps no values...
    ini.SetValue("B", "y", "2");
    ini.SetValue("A", "", "");        // ...and gets one back only here
    ASSERT_TRUE(ini.WriteFile());
    // B comes first because it was the first section created after Clear; A does not get its
    // earlier place back. The empty name is written as "=", although reading would ignore such a
    // line.
    EXPECT_EQ(ReadFileBytes(path), ";settings\r\n;two lines\r\n[B]\r\ny=2\r\n[A]\r\n=\r\n");

    // A section that holds no value is not written.
    CIniFile onlyB(path);
    onlyB.SetValue("B", "v", "1");
    onlyB.SetValue("A", "v", "1");
    onlyB.Clear();
    onlyB.SetValue("A", "gone", "1");
    // A was created first this time, so the file must hold A before B, and the values set ahead of
    // Clear must not return.
    onlyB.SetValue("B", "v", "1");
    ASSERT_TRUE(onlyB.WriteFile());

    CIniFile back(path);
    ASSERT_TRUE(back.ReadFile());
    EXPECT_EQ(back.WriteText(), "[A]\ngone=1\n[B]\nv=1\n");
}

TEST(IniFile, ReadingAndWritingDropsBlankAndUnparsedLines)
{
    TempDir dir;
    const std::string path = dir / "p.pfl";
    // The comment line disappears because it has no '=', not because of its semicolon. Reading and
    // then writing a file thus loses its comments, and the byte-order mark is not written back
    // either.
    ASSERT_TRUE(WriteFileBytes(path, "\xEF\xBB\xBF; a comment\r\n\r\n[Profile]\r\nName = Site \r\nnoise\r\n"));
    CIniFile ini(path);
    ASSERT_TRUE(ini.ReadFile());
    ASSERT_TRUE(ini.WriteFile());
    EXPECT_EQ(ReadFileBytes(path), "[Profile]\r\nName=Site\r\n");
}

TEST(IniFile, SectionWithoutValuesOnlyWritesNothing)
{
    TempDir dir;
    const std::string path = dir / "empty.cfg";
    CIniFile ini(path);
    ini.SetValue("A", "x", "1");
    ini.Clear();
    // Having nothing to write is not an error: the call succeeds with an empty file.
    ASSERT_TRUE(ini.WriteFile());
    EXPECT_EQ(ReadFileBytes(path), "");
}

// The names in a folder, sorted, one a line: shows that no temporary file
// is left behind.
std::string Listing(const std::string& folder)
{
    std::string listing;
    // The option -A includes names that start with a dot, where a temporary file could hide. The
    // single quotes keep blanks in the path together but would not cope with a quote in it.
    const std::string command = "ls -A '" + folder + "'";
    FILE* ls = ::popen(command.c_str(), "r");
    // No expected listing equals "?", so a command that could not start fails the comparison
    // instead of looking like an empty folder.
    if (!ls)
        return "?";
    char buffer[256];
    // A name longer than the buffer arrives in several pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, ls))
        listing += buffer;
    ::pclose(ls);
    return listing;
}

TEST(IniFile, FailedWriteKeepsTheOldFileAndSaysSo)
{
    TempDir dir;
    const std::string path = dir / "Main.cfg";
    ASSERT_TRUE(WriteFileBytes(path, "[Old]\r\nkept=1\r\n"));

    CIniFile ini(path);
    ini.SetValue("New", "value", "2");

    // The disk fills up (here: a file-size limit) while the new text is
    // written: the old file stays and no temporary file remains.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead, and that is what the test needs.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The new text "[New]\r\nvalue=2\r\n" has 16 bytes, so it cannot fit into 8. Only the soft
    // limit is lowered, which lets the process raise it again without special rights.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after limit and handler are restored, so that a failing
    // check cannot leave the small limit in force for later tests.
    const bool writtenPastLimit = ini.WriteFile();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(writtenPastLimit);
    // The message contains the system's own text for the error, "File too large", so the user
    // learns the cause.
    EXPECT_NE(ini.GetFileError().find("too large"), std::string::npos) << ini.GetFileError();
    EXPECT_EQ(ReadFileBytes(path), "[Old]\r\nkept=1\r\n");

    // The folder cannot take the temporary file: the write fails before
    // the old file is touched. (Root may write anyway; then there is nothing to show.)
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    // Mode 0500 allows listing and entering the folder but not creating files in it. Asking the
    // system covers the root user, for whom the mode does not block writing.
    const bool writable = ::access(dir.Path().c_str(), W_OK) == 0;
    const bool written = ini.WriteFile();
    ::chmod(dir.Path().c_str(), 0700);
    // The mode was set back before these checks, as the steps below and the removal of the folder
    // need write access.
    if (!writable) {
        EXPECT_FALSE(written);
        EXPECT_FALSE(ini.GetFileError().empty());
        EXPECT_EQ(ReadFileBytes(path), "[Old]\r\nkept=1\r\n");
    }

    // An object without a path writes nothing anywhere.
    CIniFile noPath;
    noPath.SetValue("S", "a", "1");
    EXPECT_FALSE(noPath.WriteFile());

    // A missing folder fails too and creates nothing.
    CIniFile nowhere(dir / "no/such/folder/Main.cfg");
    nowhere.SetValue("S", "a", "1");
    EXPECT_FALSE(nowhere.WriteFile());

    // A path that is a folder cannot be replaced by a file; nothing is left behind.
    ASSERT_EQ(::mkdir((dir / "p.pfl").c_str(), 0700), 0);
    CIniFile onFolder(dir / "p.pfl");
    onFolder.SetValue("S", "a", "1");
    EXPECT_FALSE(onFolder.WriteFile());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "p.pfl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // One listing at the end covers the failures above together: no temporary file is left, and
    // the missing folder "no" was not created.
    EXPECT_EQ(Listing(dir.Path()), "Main.cfg\np.pfl\n");
}

TEST(IniFile, WriteReplacesTheFileAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir / "Main.cfg";
    ASSERT_TRUE(WriteFileBytes(path, "[Old]\r\nv=1\r\n"));
    CIniFile ini(path);
    ASSERT_TRUE(ini.ReadFile());
    ini.SetValue("Old", "v", "2");
    ASSERT_TRUE(ini.WriteFile());
    EXPECT_EQ(ReadFileBytes(path), "[Old]\r\nv=2\r\n");
    // Only the file itself remains in the folder.
    EXPECT_EQ(Listing(dir.Path()), "Main.cfg\n");
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    // EXPECT and not ASSERT, because ASSERT works only in functions that return void. If stat
    // fails, the zeroed structure gives mode 0, which none of the tests expects.
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Removes the file type and keeps the permission bits, so the result can be compared with a
    // chmod value.
    return st.st_mode & 07777;
}

TEST(IniFile, OwnerOnlyFilesAndKeptModes)
{
    TempDir dir;
    const std::string secret = dir / "1.pfl";
    ASSERT_TRUE(WriteFileBytes(secret, ""));
    // Set explicitly because the mode of a newly created file depends on the umask. The file
    // starts out readable by others, so the write has to tighten it.
    ASSERT_EQ(::chmod(secret.c_str(), 0644), 0);
    CIniFile profile(secret);
    profile.SetOwnerOnly(true);
    profile.SetValue("Log Source", "FTPPassword", "0A1B2C");
    ASSERT_TRUE(profile.WriteFile());
    EXPECT_EQ(ModeOf(secret), 0600u);

    // A new file written owner-only is never readable by others, whatever the umask.
    CIniFile fresh(dir / "2.pfl");
    fresh.SetOwnerOnly(true);
    fresh.SetValue("S", "a", "1");
    ASSERT_TRUE(fresh.WriteFile());
    EXPECT_EQ(ModeOf(dir / "2.pfl"), 0600u);

    // An ordinary write keeps the mode of the file it replaces.
    const std::string cfg = dir / "Main.cfg";
    ASSERT_TRUE(WriteFileBytes(cfg, ""));
    ASSERT_EQ(::chmod(cfg.c_str(), 0640), 0);
    // Owner-only is not requested here. As the write puts a new file in place of the old one, the
    // mode 0640 has to be carried over to it.
    CIniFile main(cfg);
    main.SetValue("S", "a", "1");
    ASSERT_TRUE(main.WriteFile());
    EXPECT_EQ(ModeOf(cfg), 0640u);
}

TEST(IniFile, BuiltinTablesReadTheEmbeddedText)
{
    CIniFile fromResource;
    // Both ways must lead to the same tables: the object's own loading of the built-in text and
    // reading that text as ordinary input.
    ASSERT_TRUE(fromResource.ReadBuiltinTables());
    CIniFile fromText;
    ASSERT_TRUE(fromText.ReadText(BuiltinTablesText()));
    EXPECT_EQ(fromResource.WriteText(), fromText.WriteText());
    EXPECT_EQ(fromResource.GetNumKeys(), fromText.GetNumKeys());
}

} // namespace

// Files with very many values (stored lists of thousands of entries) keep
// the order of creation, the overwriting of repeated names and the index
// queries, through reading, copying and clearing.
TEST(IniFile, ManyValuesAndSectionsKeepOrderAndLookups)
{
    constexpr int kCount = 30000;
    std::string text;
    // Each value comes with its own header, so the reader goes back to the three sections in turn.
    // S1 receives v1, v4, v7 and so on, 10,000 values in all.
    for (int i = 0; i < kCount; ++i)
        text += "[S" + std::to_string(i % 3) + "]\nv" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // Overwriting must neither add an entry nor move v1 from index 0, which the count and the name
    // checks below confirm.
    text += "[S1]\nv1=again\n";
    CIniFile ini;
    ASSERT_TRUE(ini.ReadText(text));
    ASSERT_EQ(ini.GetNumKeys(), 3);
    EXPECT_EQ(ini.FindKey("S2"), 2);
    EXPECT_EQ(ini.GetNumValues(1), kCount / 3);
    EXPECT_EQ(ini.GetValue("S1", "v1"), "again");
    EXPECT_EQ(ini.GetValueName(1, 0), "v1");
    // 29998 % 3 is 1, so this is the last value of S1, at index 9999. 29999 % 3 is 2, which puts
    // v29999 into S2.
    EXPECT_EQ(ini.FindValue(1, "v29998"), kCount / 3 - 1);
    EXPECT_EQ(ini.FindValue(1, "v29999"), -1);

    // The copy has to be independent in both directions, its lookups included: a changed value and
    // a new section must not appear in the original.
    CIniFile copy(ini);
    EXPECT_TRUE(copy.SetValue("S0", "v0", "changed", false));
    EXPECT_EQ(copy.GetValue("S0", "v0"), "changed");
    EXPECT_EQ(ini.GetValue("S0", "v0"), "0");
    EXPECT_TRUE(copy.SetValue("New", "x", "1"));
    EXPECT_EQ(copy.FindKey("New"), 3);
    EXPECT_EQ(ini.FindKey("New"), -1);

    ini.Clear();
    // After Clear the old names must not be found any more, and a refused SetValue must not bring
    // them back. Numbering then starts again at 0 for sections and values.
    EXPECT_EQ(ini.FindKey("S0"), -1);
    EXPECT_FALSE(ini.SetValue("S0", "v0", "x", false));
    EXPECT_TRUE(ini.SetValue("S0", "v0", "x"));
    EXPECT_EQ(ini.FindKey("S0"), 0);
    EXPECT_EQ(ini.FindValue(0, "v0"), 0);
}
