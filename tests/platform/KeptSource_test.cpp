#include "platform/KeptSource.h"
#include "platform/ZipArchive.h"
#include "../analysis/LogTestUtil.h"
#include "util/KeptScopes.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>

using nvltest::TempDir;
using nvltest::WriteFileBytes;
using nvltest::MemoryBound;
using nvltest::TempFolder;

namespace {

std::string Text(size_t size)
{
    std::string text;
    for (size_t i = 0; text.size() < size; ++i)
        text += "line " + std::to_string(i) + " of the source, " + std::to_string(i * 7919 % 10007) + "\n";
    return text;
}

// What a reading of a source saw.
struct Reading {
    std::string bytes;
    bool failed = false;
    std::string error;
    std::vector<int64_t> positions;  // after each read that gave bytes
    int64_t endPosition = 0;         // after the read that ended the data
};

Reading Drain(ByteSource& source, size_t piece)
{
    Reading r;
    std::vector<char> buffer(piece);
    for (;;) {
        const int64_t n = source.Read(buffer.data(), buffer.size());
        if (n <= 0) {
            r.failed = n < 0;
            r.error = source.ErrorText();
            r.endPosition = source.Position();
            return r;
        }
        r.bytes.append(buffer.data(), static_cast<size_t>(n));
        r.positions.push_back(source.Position());
    }
}

// Files this process holds open that have no name any more.
int NamelessFilesOpen()
{
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (const dirent* entry = ::readdir(dir)) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).ends_with(" (deleted)"))
            ++count;
    }
    ::closedir(dir);
    return count;
}

bool FolderIsEmpty(const std::string& path)
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return false;
    int entries = 0;
    while (const dirent* entry = ::readdir(dir))
        entries += std::string(entry->d_name) != "." && std::string(entry->d_name) != "..";
    ::closedir(dir);
    return entries == 0;
}

} // namespace

// Kept data read again read as their source read: the same bytes, the same
// end (a gzip file cut short ends in its error after the bytes before the
// cut), progress that runs as the source's did to where it ended, and the
// source's Close. Within the bound in memory; beyond it in a file of no
// name in the temp folder, which leaves no file there. The file is neither
// opened nor unpacked again.
TEST(KeptSource, KeptDataReadAsTheirSourceRead)
{
    TempDir dir, temp;
    TempFolder folder(temp.Path());
    const std::string text = Text(900000);
    const std::string gz = logtest::Gzip(text);
    logtest::WriteZip(dir / "a.zip", {{"dir/", ""}, {"x.log", text}});
    const struct {
        const char* name;
        std::string bytes;  // of a gzip file; empty: the ZIP member
        std::string read;   // what a reading hands out
        const char* error;  // how it ends; null: at the regular end
    } cases[] = {
        {"whole.gz", gz, text, nullptr},
        {"cut.gz", gz.substr(0, gz.size() / 2), "", "unexpected end of file"},
        {"member", "", text, nullptr},
    };
    for (const auto& c : cases) {
        for (const int64_t bound : {int64_t{64} << 20, int64_t{100000}}) {
            SCOPED_TRACE(std::string(c.name) + (bound > 100000 ? " in memory" : " in a file"));
            MemoryBound memory(bound);
            std::unique_ptr<ByteSource> inner;
            if (c.bytes.empty()) {
                auto archive = std::make_shared<ZipArchive>();
                ASSERT_TRUE(archive->Open(dir / "a.zip"));
                ASSERT_TRUE(archive->OpenMember(archive->FindFileMember("x.log")));
                inner = MakeZipMemberSource(std::move(archive));
            } else {
                ASSERT_TRUE(WriteFileBytes(dir / c.name, c.bytes));
                inner = OpenGzipSource(dir / c.name);
            }
            ASSERT_NE(inner, nullptr);
            const int namelessBefore = NamelessFilesOpen();
            KeepingSource keeping(std::move(inner));
            const Reading first = Drain(keeping, 0x40000);
            EXPECT_EQ(first.failed, c.error != nullptr);
            EXPECT_EQ(first.error, c.error ? c.error : "");
            if (c.read.empty()) {
                EXPECT_GT(first.bytes.size(), text.size() / 4);
                EXPECT_TRUE(text.starts_with(first.bytes));
            } else {
                EXPECT_TRUE(first.bytes == c.read);
            }
            EXPECT_EQ(keeping.Kept(), nullptr);  // not closed yet
            EXPECT_TRUE(keeping.Close());
            const std::shared_ptr<const KeptBytes> kept = keeping.Kept();
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(NamelessFilesOpen() - namelessBefore, bound > 100000 ? 0 : 1);
            EXPECT_TRUE(FolderIsEmpty(temp.Path()));
            std::remove((dir / c.name).c_str());

            // Two readings of their own, in other pieces, one after the
            // other and side by side.
            const int64_t unpacked = UnpackedByteCount();
            std::unique_ptr<ByteSource> again = OpenKept(kept);
            std::unique_ptr<ByteSource> side = OpenKept(kept);
            char byte = 0;
            ASSERT_EQ(side->Read(&byte, 1), 1);
            for (const size_t piece : {size_t{0x40000}, size_t{777}}) {
                ByteSource& source = piece == 777 ? *side : *again;
                EXPECT_EQ(source.EndPosition(), first.endPosition);
                Reading r = Drain(source, piece);
                if (&source == side.get())
                    r.bytes.insert(0, 1, byte);
                EXPECT_TRUE(r.bytes == first.bytes);
                EXPECT_EQ(r.failed, first.failed);
                EXPECT_EQ(r.error, first.error);
                // In the source's pieces, its progress; in others, as far
                // as the source had come when it had handed out those bytes.
                if (piece == 0x40000) {
                    EXPECT_EQ(r.positions, first.positions);
                } else {
                    EXPECT_TRUE(std::is_sorted(r.positions.begin(), r.positions.end()));
                    EXPECT_EQ(r.positions.back(), first.positions.back());
                }
                EXPECT_EQ(r.endPosition, first.endPosition);
                EXPECT_EQ(source.Read(&byte, 1), first.failed ? -1 : 0);  // stays at its end
                EXPECT_FALSE(source.Seek(0));
                EXPECT_TRUE(source.Close());
            }
            EXPECT_EQ(UnpackedByteCount(), unpacked);
        }
    }
}

// Data that cannot be kept (no temp folder to put them in, a file that
// cannot grow) are read through all the same; only nothing is kept. Nor
// are data that were not read to their end, or whose source failed its
// Close (a ZIP member's checksum): the kept data answer its Close as it did.
TEST(KeptSource, DataThatCannotBeKeptAreReadThroughAllTheSame)
{
    TempDir dir, temp;
    const std::string text = Text(600000);
    ASSERT_TRUE(WriteFileBytes(dir / "a.gz", logtest::Gzip(text)));
    MemoryBound memory(100000);
    const struct {
        const char* name;
        std::function<void(const std::function<void()>& read)> around;
    } cases[] = {
        {"no temp folder",
         [&](const std::function<void()>& read) {
             TempFolder folder(dir / "missing");
             read();
         }},
        {"a file that cannot grow",
         [&](const std::function<void()>& read) {
             TempFolder folder(temp.Path());
             struct rlimit before{};
             ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
             struct rlimit small = before;
             small.rlim_cur = 300000;
             const auto signal = std::signal(SIGXFSZ, SIG_IGN);
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
             read();
             ::setrlimit(RLIMIT_FSIZE, &before);
             std::signal(SIGXFSZ, signal);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int namelessBefore = NamelessFilesOpen();
        KeepingSource keeping(OpenGzipSource(dir / "a.gz"));
        c.around([&] {
            const Reading r = Drain(keeping, 0x40000);
            EXPECT_FALSE(r.failed);
            EXPECT_TRUE(r.bytes == text);
        });
        EXPECT_TRUE(keeping.Close());
        EXPECT_EQ(keeping.Kept(), nullptr);
        EXPECT_EQ(NamelessFilesOpen(), namelessBefore);
        EXPECT_EQ(OpenKept(keeping.Kept()), nullptr);
    }

    // Read in part only.
    KeepingSource part(OpenGzipSource(dir / "a.gz"));
    char buffer[1000];
    ASSERT_EQ(part.Read(buffer, sizeof buffer), 1000);
    EXPECT_TRUE(part.Close());
    EXPECT_EQ(part.Kept(), nullptr);

    // A ZIP member that fails its checksum.
    logtest::WriteZip(dir / "a.zip", {{"x.log", text}}, true);
    std::string zip = nvltest::ReadFileBytes(dir / "a.zip");
    zip[zip.find("line 7 ")] = 'L';
    ASSERT_TRUE(WriteFileBytes(dir / "bad.zip", zip));
    auto archive = std::make_shared<ZipArchive>();
    ASSERT_TRUE(archive->Open(dir / "bad.zip"));
    ASSERT_TRUE(archive->OpenMember(0));
    KeepingSource member(MakeZipMemberSource(std::move(archive)));
    EXPECT_TRUE(Drain(member, 0x40000).failed);
    EXPECT_FALSE(member.Close());
    ASSERT_NE(member.Kept(), nullptr);
    EXPECT_FALSE(OpenKept(member.Kept())->Close());
}

// The bound holds for all data kept at once: data kept while others take
// the room go into a file of their own; the room is free again once those
// are gone.
TEST(KeptSource, TheBoundHoldsForAllDataKeptAtOnce)
{
    TempDir dir, temp;
    TempFolder folder(temp.Path());
    MemoryBound memory(int64_t{3} << 20);
    const std::string text = Text(2000000);
    ASSERT_TRUE(WriteFileBytes(dir / "a.gz", logtest::Gzip(text)));
    auto keep = [&] {
        KeepingSource keeping(OpenGzipSource(dir / "a.gz"));
        Drain(keeping, 0x40000);
        keeping.Close();
        return keeping.Kept();
    };
    const int before = NamelessFilesOpen();
    std::shared_ptr<const KeptBytes> first = keep();
    EXPECT_EQ(NamelessFilesOpen(), before);
    std::shared_ptr<const KeptBytes> second = keep();
    EXPECT_EQ(NamelessFilesOpen(), before + 1);
    EXPECT_TRUE(Drain(*OpenKept(first), 777).bytes == text);
    EXPECT_TRUE(Drain(*OpenKept(second), 777).bytes == text);
    first.reset();
    second.reset();
    EXPECT_EQ(NamelessFilesOpen(), before);
    std::shared_ptr<const KeptBytes> third = keep();
    EXPECT_EQ(NamelessFilesOpen(), before);
}
