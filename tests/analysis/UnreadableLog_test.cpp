// A log that was analysed and then could not be read (permission denied):
// the run fails naming the cause, and says nothing of a rotation.

#include "analysis/ProfileAnalysis.h"
#include "settings/Options.h"
#include "settings/Profile.h"
#include "util/RecordingOpener.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

// Takes from this thread, and the threads it starts, the rights that let
// the superuser read any file, so that a file's mode holds; gives them
// back at the end.
class WithoutReadOverride {
public:
    WithoutReadOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_taken = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_taken)
            syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_taken = false;
};

const char* const kLine =
    "10.0.0.1 - - [10/Dec/2025:10:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 1200 \"-\" \"Mozilla/5.0\"\n";

} // namespace

TEST(UnreadableLog, GivesItsErrorAndNoRotationNote)
{
    nvltest::TempDir folder;
    COptions options;
    options.Load();
    CProfile profile;
    nvltest::RecordingOpener opener;
    const std::string log = folder / "access.log";
    ASSERT_TRUE(nvltest::WriteFileBytes(log, std::string(kLine) + kLine));
    profile.Name = "Unreadable";
    profile.Path = folder / "Unreadable.pfl";
    profile.MainLogSource.FilePath = log;
    profile.MainReportDest.Type = CReportDest::Folder;
    profile.MainReportDest.OutputFolder = folder / "Report/";
    ProfileAnalysisResult first = AnalyzeProfile(profile, options, &opener);
    ASSERT_EQ(first.outcome, AnalysisOutcome::Succeeded) << first.errorMessage;

    // Grown since (a later write time), then made unreadable.
    std::ofstream(log, std::ios::app) << kLine;
    const struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, log.c_str(), later, 0), 0);
    ASSERT_EQ(chmod(log.c_str(), 0), 0);
    ProfileAnalysisResult second;
    {
        WithoutReadOverride unprivileged;
        const int fd = open(log.c_str(), O_RDONLY);
        if (fd >= 0) {
            close(fd);
            chmod(log.c_str(), 0600);
            GTEST_SKIP() << "this process reads files whatever their mode";
        }
        second = AnalyzeProfile(profile, options, &opener);
    }
    ASSERT_EQ(chmod(log.c_str(), 0600), 0);
    EXPECT_EQ(second.outcome, AnalysisOutcome::Failed);
    EXPECT_NE(second.errorMessage.find("Permission denied"), std::string::npos) << second.errorMessage;
    for (const std::string& note : second.notices)
        EXPECT_EQ(note.find("rotated"), std::string::npos) << note;

    // Readable again, the log is read on from where it was.
    const ProfileAnalysisResult third = AnalyzeProfile(profile, options, &opener);
    ASSERT_EQ(third.outcome, AnalysisOutcome::Succeeded) << third.errorMessage;
    EXPECT_EQ(third.lines, 1);
    EXPECT_TRUE(third.notices.empty());
}
