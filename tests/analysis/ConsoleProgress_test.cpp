// The headless driver's progress: one redrawn line on a terminal, one line
// per step elsewhere, never one per percent.

#include "analysis/ConsoleProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// What the progress writes for the texts of a small analysis.
std::string Written(bool terminal, int width = 0)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    CConsoleProgress progress(file, terminal, width);
    progress.Show("Analysis", "Looking for log files...");
    for (int percent = 0; percent <= 100; ++percent)
        progress.Show("Analyzing access.log",
                      "Analyzing log: " + std::to_string(percent) + "% (" + std::to_string(percent * 7) + " lines)");
    for (int percent = 0; percent <= 100; percent += 5)
        progress.Show("Analysis", "Creating report (format 1 of 2): " + std::to_string(percent) + "%");
    progress.Show("Analysis", "Opening report...");
    progress.Finish();
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
    std::fclose(file);
    return text;
}

} // namespace

TEST(ConsoleProgress, OneLinePerStepWhenNotATerminal)
{
    EXPECT_EQ(Written(false), "Analysis: Looking for log files...\n"
                              "Analyzing access.log: Analyzing log\n"
                              "Analysis: Creating report (format 1 of 2)\n"
                              "Analysis: Opening report...\n");
}

TEST(ConsoleProgress, OneRedrawnLineOnATerminal)
{
    const std::string text = Written(true);
    // Every change redraws the line in place; one line break at the end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_TRUE(text.ends_with("\rAnalysis: Opening report...\x1B[K\n")) << text;
    EXPECT_NE(text.find("\rAnalyzing access.log: Analyzing log: 100% (700 lines)\x1B[K"), std::string::npos);
    // Never as wide as the terminal, so that the line never wraps.
    const std::string narrow = Written(true, 30);
    for (std::size_t at = narrow.find('\r'); at != std::string::npos; at = narrow.find('\r', at + 1))
        EXPECT_LE(narrow.find("\x1B[K", at) - at - 1, 29u);
}

TEST(ConsoleProgress, StepOfAText)
{
    struct Case {
        const char* text;
        const char* step;
    } cases[] = {
        {"Analyzing log: 12% (300 lines)", "Analyzing log"},
        {"Creating HTML report (format 2 of 3): 100%", "Creating HTML report (format 2 of 3)"},
        {"Performing DNS Lookup: 0% (0 lines)", "Performing DNS Lookup"},
        {"Opening report...", "Opening report..."},
        {"Reading a: b: 5%", "Reading a: b"},
        {"Ratio: 5 of 7", "Ratio: 5 of 7"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConsoleProgress::StepOf(c.text), c.step) << c.text;
}

TEST(ConsoleProgress, ControlBytesAreWrittenOut)
{
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"access.log", "access.log"},
        {"a\x1B[2Jb\x07.log", "a\\x1B[2Jb\\x07.log"},
        {std::string("n\0l", 3), "n\\x00l"},
        {"tab\tcr\rlf\n", "tab\\x09cr\\x0Dlf\\x0A"},
        {"del\x7F", "del\\x7F"},
        // C1 characters as UTF-8 (CSI is U+009B) and bytes that are no UTF-8.
        {"c1\xC2\x9B" "31m", "c1\\u009B31m"},
        {"raw\x9B\xFF", "raw\\x9B\\xFF"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"cut\xE2\x82", "cut\\xE2\\x82"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CConsoleProgress::Escape(c.text), c.shown) << c.shown;

    // Both ways of showing progress write the log's name escaped.
    for (const bool terminal : {false, true}) {
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        CConsoleProgress progress(file, terminal, 0);
        progress.Show("Analyzing a\x1B]0;x\x07.log", "Analyzing log: 5% (1 lines)");
        progress.Finish();
        std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
        std::rewind(file);
        ASSERT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
        std::fclose(file);
        EXPECT_NE(text.find("Analyzing a\\x1B]0;x\\x07.log: "), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << terminal;
        // On a terminal the only escape is the progress's own line clearing.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\x1B'), terminal ? 1 : 0);
    }
}

TEST(ConsoleProgress, CommandLineMessagesDoNotPointAtTheWindowsHelp)
{
    const std::string noData =
        "The analyzed log files don't contain any information, which can be analyzed by the program.\n\n"
        "Click Help to read more about this issue.";
    const std::string told = CConsoleProgress::CommandLineMessage(noData);
    EXPECT_EQ(told.find("Click Help"), std::string::npos) << told;
    EXPECT_EQ(told.rfind("The analyzed log files don't contain any information", 0), 0u) << told;
    EXPECT_NE(told.find("rejected_why"), std::string::npos) << told;
    // Other messages pass unchanged.
    EXPECT_EQ(CConsoleProgress::CommandLineMessage("Cannot open file /x.log"), "Cannot open file /x.log");
}
