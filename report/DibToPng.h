#pragma once

// The program's own writer of device-independent bitmaps (DIBs) as PNG
// files, through libpng. A DIB here is its BITMAPINFO bytes (a 40-byte
// BITMAPINFOHEADER or a 108-byte BITMAPV4HEADER, little-endian, then the
// colour masks or the colour table) and its pixel rows, bottom row first,
// each padded to a multiple of 4 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// PNG colour types the writer is asked for.
enum : int {
    PngColourGrey = 0,
    PngColourRgb = 2,
    PngColourPalette = 3,
};

// DIB compressions.
enum : uint32_t {
    DibCompressionRgb = 0,
    DibCompressionRle8 = 1,
    DibCompressionRle4 = 2,
    DibCompressionBitfields = 3,
};

struct DibPngText {
    std::string key;
    std::string text;
};

struct DibPngRgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct DibDescription {
    // BITMAPINFO: header, then masks or colour table.
    const uint8_t* header = nullptr;
    std::size_t headerBytes = 0;
    // The pixel rows.
    const uint8_t* bits = nullptr;
    std::size_t bitsBytes = 0;
    int colourType = PngColourRgb;
    bool interlace = false;
    // Written as a gAMA chunk when above 0.
    double gamma = -1.0;
    // tEXt chunks, uncompressed.
    std::vector<DibPngText> texts;
    // A tIME chunk with the UTC time of writing.
    bool withTime = false;
    // Alpha of the first colour table entries (at most 256), or one colour
    // that is transparent.
    std::vector<uint8_t> transparentEntries;
    std::optional<DibPngRgb> transparentColour;
};

// Writes the DIB as a PNG file to the open file. False for a DIB it does not
// accept (then nothing is written), for a libpng error and for a failed write.
bool WriteDIBToPNG(const DibDescription& dib, std::FILE* file);

// A picture as the screen keeps it: rows top row first, `stride` bytes
// apart, each pixel a 32-bit word 0x00RRGGBB in the machine's byte order
// (a cairo RGB24 image surface).
struct ScreenPixels {
    const uint8_t* top = nullptr;
    std::size_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Writes the pixels as an 8-bit RGB PNG file with the chunks that `chunks`
// asks for (interlace, gamma, texts, time, transparent colour; its header,
// bits and colour type are not used): the same picture that WriteDIBToPNG
// makes of these pixels as a 32-bit DIB, read from where they lie instead
// of from a copy. False for an empty or oversized picture or rows shorter
// than the width (nothing is written), for a libpng error and for a failed
// write.
bool WriteScreenPixelsToPNG(const ScreenPixels& pixels, const DibDescription& chunks, std::FILE* file);

// Builds a BITMAPINFOHEADER of 40 bytes (little-endian) followed by the
// given extra bytes (masks or colour table).
std::vector<uint8_t> MakeDibHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                                   uint32_t coloursUsed, const std::vector<uint8_t>& extra = {});
