#pragma once

// Reads a PNG file back with libpng for the tests: its header, chunks of
// interest and its pixels as 8-bit RGB.

#include <cstdint>
#include <string>
#include <vector>

namespace nvltest {

struct PngImage {
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = -1;
    int interlace = 0;
    int paletteCount = 0;
    bool hasGamma = false;
    bool hasTime = false;
    // tIME fields.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::vector<std::pair<std::string, std::string>> texts;
    int transCount = 0;
    // 0xRRGGBB per pixel, rows top first (palette and grey expanded).
    std::vector<uint32_t> pixels;

    uint32_t Pixel(uint32_t x, uint32_t y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

PngImage ReadPng(const std::string& path);

} // namespace nvltest
