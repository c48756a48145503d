/*
 * Exports chart pictures to PNG and checks the result by decoding the files again and comparing
 * pixels and chunks with values worked out by hand. The tests start from three points: a DIB built
 * in memory and passed to WriteDIBToPNG, raw screen rows passed to WriteScreenPixelsToPNG, and a
 * cairo drawing saved by CWebImageDC. Refused input has to leave an empty file at the two stream
 * writers, and no new file at all at SaveAsPNG. The time zone and the display depth provider are
 * set for the whole process, so the tests that change them also put them back.
 */
#include "report/Chart.h"
#include "report/DibToPng.h"
#include "report/WebImageDC.h"

#include "foundation/FileUtils.h"
#include "foundation/SystemInfo.h"
#include "util/PngReader.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using nvltest::PngImage;
using nvltest::ReadPng;

// Lays each word out with its low byte first, as a DIB stores masks and pixels, whatever the byte
// order of the machine. 0x3FF00000 becomes the bytes 00 00 F0 3F.
std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

// Writes a DIB to a file and reads it back; ok false when the writer refused.
struct Written {
    bool ok = false;
    // Stays -1 when the file could not be opened, so that a size of 0 can only mean that the
    // writer ran and put nothing in.
    int64_t size = -1;
    PngImage image;
};

Written WriteAndRead(const nvltest::TempDir& dir, const std::string& name, const DibDescription& dib)
{
    // The tests reuse one file name for many cases. Opening with "wb" empties the file each time,
    // so the bytes of an accepted case cannot be taken for output of a refused one that follows.
    Written w;
    const std::string path = dir / (name + ".png");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return w;
    w.ok = WriteDIBToPNG(dib, file);
    // The stream is buffered, so it has to be closed before the size and the picture are read.
    // Without that, a finished PNG could look short or empty.
    std::fclose(file);
    w.size = GetFileSize64(path);
    if (w.ok) w.image = ReadPng(path);
    return w;
}

// One picture of two pixels by one row, with the expected outcome. Rows are padded to four bytes:
// two 24-bit pixels take 6 bytes and get 2 more. In refused cases the last four fields are not
// looked at.
struct FormatCase {
    const char* name;
    int colourType;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t coloursUsed;
    std::vector<uint8_t> extra; // masks or colour table after the header
    std::vector<uint8_t> bits;  // one row of two pixels (bottom row = top row)
    bool accepted;
    int pngColourType;
    int pngDepth;
    int paletteCount;
    uint32_t firstPixel; // 0xRRGGBB of the top-left pixel
};

TEST(ChartImage, DibFormatsAreAcceptedConvertedOrRefused)
{
    nvltest::TempDir dir;
    // A 16-colour table: entry 1 is pure red (blue, green, red, reserved).
    std::vector<uint8_t> table16(16 * 4, 0);
    // Entry 1 starts at byte 4 and its red is the third byte. The pixel byte 0x10 holds the left
    // pixel in its high half, so index 1 is chosen and 0xFF0000 is expected.
    table16[4 + 2] = 0xFF;
    std::vector<uint8_t> table17(17 * 4, 0);
    // The expected colours pin down how components become eight bits. Ten-bit values drop their
    // low bits: 0x200 >> 2 is 0x80 and 4 >> 2 is 1. Five-bit values are scaled and truncated: 16 *
    // 255 / 31 is 131, or 0x83, where rounding would give 0x84. A table size of 0 stands for the
    // full 16 entries of a 4-bit picture, while 17 is more than four bits can address.
    const std::vector<FormatCase> cases = {
        {"24-bit BGR to RGB", PngColourRgb, 24, DibCompressionRgb, 0, {}, {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0},
         true, 2, 8, 0, 0xFF0000},
        {"32-bit drops the fourth byte", PngColourRgb, 32, DibCompressionRgb, 0,
         {}, {0x30, 0x20, 0x10, 0x99, 0, 0, 0, 0}, true, 2, 8, 0, 0x102030},
        {"32-bit bit fields of ten bits", PngColourRgb, 32, DibCompressionBitfields, 0,
         Le32({0x3FF00000, 0x000FFC00, 0x000003FF}), Le32({0x3FF00000u | (0x200u << 10) | 0x004u, 0}), true, 2, 8, 0,
         0xFF8001},
        {"16-bit 5-5-5 red 31 blue 16", PngColourRgb, 16, DibCompressionRgb, 0,
         {}, {static_cast<uint8_t>((31 << 10 | 16) & 0xFF), static_cast<uint8_t>((31 << 10 | 16) >> 8), 0, 0}, true,
         2, 8, 0, 0xFF0083},
        {"16-bit 5-6-5 bit fields", PngColourRgb, 16, DibCompressionBitfields, 0, Le32({0xF800, 0x07E0, 0x001F}),
         {0xE0, 0x07, 0, 0}, true, 2, 8, 0, 0x00FF00},
        {"4-bit palette with a table size of 0", PngColourPalette, 4, DibCompressionRgb, 0, table16,
         {0x10, 0, 0, 0}, true, 3, 4, 16, 0xFF0000},
        {"4-bit palette with 17 entries", PngColourPalette, 4, DibCompressionRgb, 17, table17, {0x10, 0, 0, 0},
         false, 0, 0, 0, 0},
        {"8-bit grey rows as they are", PngColourGrey, 8, DibCompressionRgb, 0, {}, {0x80, 0xFF, 0, 0}, true, 0, 8,
         0, 0x808080},
        {"RLE-compressed DIB", PngColourPalette, 8, DibCompressionRle8, 0, std::vector<uint8_t>(256 * 4, 0),
         {0, 0, 0, 0}, false, 0, 0, 0, 0},
        {"RGB from 8 bits per pixel", PngColourRgb, 8, DibCompressionRgb, 0, {}, {0, 0, 0, 0}, false, 0, 0, 0, 0},
        {"palette from 16 bits per pixel", PngColourPalette, 16, DibCompressionRgb, 0, {}, {0, 0, 0, 0}, false, 0,
         0, 0, 0},
        {"unknown colour type", 6, 32, DibCompressionRgb, 0, {}, {0, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> header = MakeDibHeader(2, 1, c.bitCount, c.compression, c.coloursUsed, c.extra);
        DibDescription dib;
        // The description holds bare pointers into header and c.bits, so both vectors must live
        // until the write has returned.
        dib.header = header.data();
        dib.headerBytes = header.size();
        dib.bits = c.bits.data();
        dib.bitsBytes = c.bits.size();
        dib.colourType = c.colourType;
        const Written w = WriteAndRead(dir, "f", dib);
        EXPECT_EQ(w.ok, c.accepted);
        if (!c.accepted) {
            // A size of 0 shows that the format is judged before the PNG signature goes out. A
            // refusal halfway through would leave bytes behind.
            EXPECT_EQ(w.size, 0) << "a refused DIB writes nothing";
            continue;
        }
        ASSERT_TRUE(w.image.ok) << w.image.error;
        EXPECT_EQ(w.image.colourType, c.pngColourType);
        EXPECT_EQ(w.image.bitDepth, c.pngDepth);
        EXPECT_EQ(w.image.paletteCount, c.paletteCount);
        EXPECT_EQ(w.image.width, 2u);
        EXPECT_EQ(w.image.height, 1u);
        EXPECT_EQ(w.image.Pixel(0, 0), c.firstPixel);
    }
}

TEST(ChartImage, HeadersAndInputThatDoNotFitAreRefused)
{
    nvltest::TempDir dir;
    // A 24-bit row of two pixels takes 6 bytes, padded to 8, so two rows need exactly 16. That
    // makes 15 the nearest failing size. The 32-bit case needs 16 as well, so it can fail only for
    // its missing masks.
    const std::vector<uint8_t> bits(16, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        std::size_t bitsBytes;
        std::size_t transparent;
        bool accepted;
    };
    std::vector<uint8_t> core = MakeDibHeader(2, 2, 24, DibCompressionRgb, 0);
    // Only the low byte of the size field changes; the rest keeps the 40-byte layout. The refusal
    // therefore comes from the announced size and not from bad dimensions.
    core[0] = 12; // an OS/2 core header
    // 40 header bytes plus 68 more make the 108 that the size field then announces. One case below
    // cuts the vector back to 40 bytes but keeps that field, so the announced size exceeds what is
    // there.
    std::vector<uint8_t> v4 = MakeDibHeader(2, 2, 24, DibCompressionRgb, 0, std::vector<uint8_t>(68, 0));
    v4[0] = 108;
    std::vector<uint8_t> topDown = MakeDibHeader(2, -2, 24, DibCompressionRgb, 0);
    const std::vector<Case> cases = {
        {"40-byte header", MakeDibHeader(2, 2, 24, DibCompressionRgb, 0), 16, 0, true},
        {"108-byte header", v4, 16, 0, true},
        {"12-byte header", core, 16, 0, false},
        {"108 bytes announced, 40 given", std::vector<uint8_t>(v4.begin(), v4.begin() + 40), 16, 0, false},
        {"rows shorter than the header says", MakeDibHeader(2, 2, 24, DibCompressionRgb, 0), 15, 0, false},
        {"no rows at all", MakeDibHeader(2, 0, 24, DibCompressionRgb, 0), 16, 0, false},
        {"negative height", topDown, 16, 0, false},
        {"256 transparent entries", MakeDibHeader(2, 2, 24, DibCompressionRgb, 0), 16, 256, true},
        {"257 transparent entries", MakeDibHeader(2, 2, 24, DibCompressionRgb, 0), 16, 257, false},
        {"bit fields without their masks", MakeDibHeader(2, 2, 32, DibCompressionBitfields, 0), 16, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DibDescription dib;
        dib.header = c.header.data();
        dib.headerBytes = c.header.size();
        dib.bits = bits.data();
        dib.bitsBytes = c.bitsBytes;
        dib.colourType = PngColourRgb;
        // 256 entries is the limit, since a palette index has at most eight bits. The pair 256 and
        // 257 checks both sides of it.
        dib.transparentEntries.assign(c.transparent, 0);
        const Written w = WriteAndRead(dir, "h", dib);
        EXPECT_EQ(w.ok, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(w.size, 0);
        }
    }
}

TEST(ChartImage, ScreenPixelsAreWrittenFromTheirRowsAsTheDibWouldBe)
{
    nvltest::TempDir dir;
    // 3 x 2 pixels, 0x00RRGGBB words, each row padded to 16 bytes with
    // bytes that must not show.
    const uint32_t picture[2][4] = {{0x102030, 0xFF0000, 0x00FF00, 0xDEADBEEF},
                                    {0x0000FF, 0xFFFFFF, 0x808080, 0x01020304}};
    ScreenPixels pixels;
    pixels.top = reinterpret_cast<const uint8_t*>(picture);
    // The stride is 16 although three pixels fill only 12 bytes. A writer that stepped by the
    // width would start the second row at the padding word 0xDEADBEEF, and pixel (0, 1) would no
    // longer match.
    pixels.stride = sizeof picture[0];
    pixels.width = 3;
    pixels.height = 2;
    // This description carries only the text and time chunks. Its header and bits stay unset,
    // because size and pixels come from ScreenPixels.
    DibDescription chunks;
    chunks.texts = {{"Software", "Norvale"}};
    chunks.withTime = true;
    const std::string path = dir / "screen.png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // EXPECT rather than ASSERT, so that a failed write still reaches the fclose below.
    EXPECT_TRUE(WriteScreenPixelsToPNG(pixels, chunks, file));
    std::fclose(file);
    const PngImage png = ReadPng(path);
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.colourType, 2);
    EXPECT_EQ(png.bitDepth, 8);
    EXPECT_EQ(png.width, 3u);
    EXPECT_EQ(png.height, 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(png.Pixel(x, y), picture[y][x]) << x << "," << y;
    ASSERT_EQ(png.texts.size(), 1u);
    EXPECT_TRUE(png.hasTime);

    // The same pixels as a bottom-up 32-bit DIB give the same picture.
    std::vector<uint8_t> bits;
    // Starts with row 1 because a DIB with positive height stores its bottom row first. Three
    // 32-bit pixels make 12 bytes, already a multiple of four, so no padding is added.
    for (int y = 1; y >= 0; --y)
        for (int x = 0; x < 3; ++x)
            for (int i = 0; i < 4; ++i) bits.push_back(static_cast<uint8_t>(picture[y][x] >> (8 * i)));
    const std::vector<uint8_t> header = MakeDibHeader(3, 2, 32, DibCompressionRgb, 0);
    DibDescription dib;
    dib.header = header.data();
    dib.headerBytes = header.size();
    dib.bits = bits.data();
    dib.bitsBytes = bits.size();
    const Written w = WriteAndRead(dir, "dib", dib);
    ASSERT_TRUE(w.ok && w.image.ok);
    EXPECT_EQ(w.image.pixels, png.pixels);

    struct Refused {
        const char* name;
        ScreenPixels pixels;
    };
    // Each entry spoils one thing in an otherwise valid 3 x 2 picture. In the last one a stride of
    // 8 holds two pixels of four bytes, but the width asks for three.
    const std::vector<Refused> refused = {
        {"no pixels", {nullptr, 16, 3, 2}},
        {"no width", {pixels.top, 16, 0, 2}},
        {"negative height", {pixels.top, 16, 3, -2}},
        {"rows shorter than the width", {pixels.top, 8, 3, 2}},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string refusedPath = dir / "refused.png";
        std::FILE* out = std::fopen(refusedPath.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_FALSE(WriteScreenPixelsToPNG(r.pixels, chunks, out));
        std::fclose(out);
        EXPECT_EQ(GetFileSize64(refusedPath), 0) << "nothing is written";
    }
}

TEST(ChartImage, ChunksTextTimeGammaInterlaceAndTransparency)
{
    nvltest::TempDir dir;
    // A 3x3 picture: the rows bottom first, so the top row comes last.
    const std::vector<uint8_t> header = MakeDibHeader(3, 3, 24, DibCompressionRgb, 0);
    // A row of three pixels takes 9 bytes, padded to 12. The top row is stored last and starts at
    // byte 24, and red is the third byte of a pixel, hence 24 + 2 below.
    std::vector<uint8_t> bits(12 * 3, 0);
    bits[24 + 2] = 0xFF; // top-left red
    DibDescription dib;
    dib.header = header.data();
    dib.headerBytes = header.size();
    dib.bits = bits.data();
    dib.bitsBytes = bits.size();
    dib.texts = {{"Software", "Norvale"}};
    dib.withTime = true;
    dib.gamma = 0.45455;
    dib.interlace = true;
    dib.transparentColour = DibPngRgb{0, 0, 0};

    // The time is written in UTC whatever the process's zone is.
    const char* oldZone = std::getenv("TZ");
    // A copy is needed because the string returned by getenv may change or vanish once setenv is
    // called.
    const std::string saved = oldZone ? oldZone : "";
    // In this POSIX notation the zone lies 12 hours ahead of UTC. Local time in the chunk would be
    // 43200 seconds off, far outside the bounds checked at the end.
    setenv("TZ", "NZT-12", 1);
    tzset();
    const std::time_t before = std::time(nullptr);
    const Written w = WriteAndRead(dir, "chunks", dib);
    const std::time_t after = std::time(nullptr);
    // The zone is put back before the first ASSERT, which would leave the function on failure and
    // pass the changed zone on to later tests. A variable that was not set before is removed, not
    // set to an empty text.
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.image.ok) << w.image.error;
    EXPECT_EQ(w.image.interlace, 1);
    EXPECT_TRUE(w.image.hasGamma);
    EXPECT_EQ(w.image.transCount, 1) << "one transparent colour";
    ASSERT_EQ(w.image.texts.size(), 1u);
    EXPECT_EQ(w.image.texts[0].first, "Software");
    EXPECT_EQ(w.image.texts[0].second, "Norvale");
    EXPECT_EQ(w.image.Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(w.image.Pixel(2, 2), 0x000000u);
    ASSERT_TRUE(w.image.hasTime);
    struct tm stamp {};
    // struct tm counts years from 1900 and months from 0, while the PNG chunk holds the full year
    // and months from 1.
    stamp.tm_year = w.image.year - 1900;
    stamp.tm_mon = w.image.month - 1;
    stamp.tm_mday = w.image.day;
    stamp.tm_hour = w.image.hour;
    stamp.tm_min = w.image.minute;
    stamp.tm_sec = w.image.second;
    // timegm reads the fields as UTC; mktime would apply the local zone and hide the very mistake
    // looked for.
    const std::time_t written = timegm(&stamp);
    EXPECT_GE(written, before - 1);
    EXPECT_LE(written, after + 1);
}

TEST(ChartImage, ChartPicturesBecomeRgbPngFilesOnEveryDisplay)
{
    nvltest::TempDir dir;
    struct Case {
        const char* name;
        int screenDepth;
        int bitsPerPixel;
    };
    const std::vector<Case> cases = {{"32-bit screen", 32, 32}, {"256-colour screen", 8, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the real screen depth, so the test needs no display. A depth of 8 has to give a
        // 24-bit picture, because chart colours would not survive a palette; 32 stays 32.
        SetDisplayDepthProvider([depth = c.screenDepth] { return depth; });
        CWebImageDC image;
        ASSERT_TRUE(image.Create(5, 3));
        EXPECT_EQ(image.GetBitsPerPixel(), c.bitsPerPixel);
        cairo_t* cr = image.GetContext();
        SetCairoColour(cr, 0xFFFFFF);
        cairo_paint(cr);
        // Red, green and blue as COLORREF values (0x00BBGGRR).
        const std::vector<std::pair<COLORREF, uint32_t>> colours = {
            {0x0000FF, 0xFF0000}, {0x00FF00, 0x00FF00}, {0xFF0000, 0x0000FF}, {0x123456, 0x563412}};
        for (std::size_t i = 0; i < colours.size(); ++i) {
            SetCairoColour(cr, colours[i].first);
            // The rectangles lie on whole pixels, so no edge is blended with the white ground and
            // the colours can be compared exactly. Four of them in a width of five leave column 4
            // white for the check at the corner.
            cairo_rectangle(cr, static_cast<double>(i), 0, 1, 1);
            cairo_fill(cr);
        }
        const std::string path = dir / (std::string("dc") + std::to_string(c.screenDepth) + ".png");
        ASSERT_TRUE(image.SaveAsPNG(path));
        const PngImage png = ReadPng(path);
        ASSERT_TRUE(png.ok) << png.error;
        EXPECT_EQ(png.colourType, 2);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.width, 5u);
        EXPECT_EQ(png.height, 3u);
        for (std::size_t i = 0; i < colours.size(); ++i)
            EXPECT_EQ(png.Pixel(static_cast<uint32_t>(i), 0), colours[i].second) << "pixel " << i;
        EXPECT_EQ(png.Pixel(4, 2), 0xFFFFFFu);
        ASSERT_EQ(png.texts.size(), 1u);
        EXPECT_EQ(png.texts[0].second, "Norvale");
        EXPECT_TRUE(png.hasTime);
    }
    // An empty provider takes the lambda out again, so tests that run later in this process do not
    // see the 8-bit screen.
    SetDisplayDepthProvider({});
}

TEST(ChartImage, ColorRefAndRgbConversions)
{
    EXPECT_EQ(ColorRefToRgb(0x0000FF), 0xFF0000u); // red
    EXPECT_EQ(ColorRefToRgb(0xFF0000), 0x0000FFu); // blue
    EXPECT_EQ(ColorRefToRgb(0x123456), 0x563412u);
    // Swapping red and blue is its own inverse: this undoes the conversion of the line above.
    EXPECT_EQ(RgbToColorRef(0x563412), 0x123456u);
    EXPECT_EQ(GetDefaultChartColour(false, true, 1), 0x0000FFu);
    EXPECT_EQ(GetDefaultChartColour(true, false, 9), 0x800080u);
    // With the flags that gave a fixed colour for 1, the number 10 gives ChartAutoColor instead of
    // starting over.
    EXPECT_EQ(GetDefaultChartColour(false, true, 10), ChartAutoColor);
}

TEST(ChartImage, AFailedSaveLeavesNoFileAndKeepsAnEarlierOne)
{
    nvltest::TempDir dir;
    const std::string path = dir / "chart.png";

    CWebImageDC never; // no surface: the write fails after the file was opened
    EXPECT_FALSE(never.SaveAsPNG(path));
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(ListFolder(dir.Path()).empty()) << "no temporary file stays behind";

    ASSERT_TRUE(nvltest::WriteFileBytes(path, "earlier"));
    // The failing save must not touch the old file, so the new content may only take over the name
    // once it is complete. The count of one below also rules out a leftover temporary file.
    EXPECT_FALSE(never.SaveAsPNG(path));
    EXPECT_EQ(nvltest::ReadFileBytes(path), "earlier");
    EXPECT_EQ(ListFolder(dir.Path()).size(), 1u);

    CWebImageDC image;
    ASSERT_TRUE(image.Create(4, 4));
    EXPECT_FALSE(image.SaveAsPNG(dir / "missing/chart.png"));

    // A link planted at the path is replaced, never written through.
    const std::string target = dir / "target.txt";
    ASSERT_TRUE(nvltest::WriteFileBytes(target, "keep"));
    const std::string link = dir / "linked.png";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(image.SaveAsPNG(link));
    EXPECT_EQ(nvltest::ReadFileBytes(target), "keep");
    // lstat describes the name itself and does not follow a link. A regular file here means that
    // the link is gone, not just that its target is a regular file.
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_TRUE(ReadPng(link).ok);

    CWebImageDC empty;
    EXPECT_FALSE(empty.Create(0, 10));
}

} // namespace
