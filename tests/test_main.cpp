#include "platform/DocumentOpener.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace {

// Stands in for the desktop's launcher while a test runs: a test that lets
// the program open something without an opener of its own would start the
// machine's browser (and pass whatever it did). It fails instead.
struct LauncherGuard : CDocumentOpener {
    OpenResult Open(const std::string& target) override
    {
        opened.push_back(target);
        return OpenResult::Ok;
    }
    OpenResult OpenWith(const std::string& program, const std::string& target) override
    {
        opened.push_back(program + " " + target);
        return OpenResult::Ok;
    }
    std::vector<std::string> opened;
};

// Gives every test a fresh, empty data folder (XDG_DATA_HOME) and home
// folder of its own, removed when the test ends, so that no test sees what
// an earlier one left behind, whichever way the tests are run.
class FreshDataFolder : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/nvltest.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "cannot make the test's data folder";
            return;
        }
        m_folder = pattern;
        ::mkdir((m_folder + "/data").c_str(), 0700);
        ::mkdir((m_folder + "/home").c_str(), 0700);
        Swap("XDG_DATA_HOME", m_folder + "/data", m_oldData);
        Swap("HOME", m_folder + "/home", m_oldHome);
        m_guard.opened.clear();
        SetDocumentOpener(&m_guard);
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        SetDocumentOpener(nullptr);
        for (const std::string& target : m_guard.opened)
            ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " opened " << target
                          << " through the desktop's launcher; give it an opener of its own";
        if (m_folder.empty())
            return;
        Restore("XDG_DATA_HOME", m_oldData);
        Restore("HOME", m_oldHome);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        m_folder.clear();
    }

private:
    static void Swap(const char* name, const std::string& value, std::optional<std::string>& old)
    {
        const char* current = std::getenv(name);
        old = current ? std::optional<std::string>(current) : std::nullopt;
        ::setenv(name, value.c_str(), 1);
    }
    static void Restore(const char* name, const std::optional<std::string>& old)
    {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    }

    LauncherGuard m_guard;
    std::string m_folder;
    std::optional<std::string> m_oldData;
    std::optional<std::string> m_oldHome;
};

} // namespace

int main(int argc, char** argv)
{
    // The program keeps the C locale for character classes and numbers; so do the tests.
    std::setlocale(LC_ALL, "C");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolder);
    return RUN_ALL_TESTS();
}
