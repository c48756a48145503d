#pragma once

#include "chartlib/ChartoraL.h"

#include <cairo.h>

#include <cstdint>
#include <string>

namespace charttest {

// ChartoraL.so loaded from the program folder and bound by name, as the
// program binds it. Loaded once per test process and never unloaded.
struct ChartLibrary
{
    CreateChartFn Create = nullptr;
    DestroyChartFn Destroy = nullptr;
    DrawChartFn Draw = nullptr;
    SetChartOptionsFn SetOptions = nullptr;
    SetChartRegionalSettingsFn SetRegionalSettings = nullptr;
    AddChartSeriesFn AddSeries = nullptr;
    AddChartPointFn AddPoint = nullptr;
    std::string error;

    bool Loaded() const { return error.empty(); }
};

const ChartLibrary& Library();
std::string LibraryPath();

// An RGB24 image surface filled with a colour, and its pixels.
class Surface
{
public:
    Surface(int width, int height, uint32_t fill = 0x123456);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    cairo_t* Context() const { return m_cr; }
    // 0xRRGGBB of a pixel.
    uint32_t Pixel(int x, int y) const;
    // Number of pixels in a rectangle that satisfy a test.
    template <class Test>
    int Count(int x0, int y0, int x1, int y1, Test test) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += test(Pixel(x, y)) ? 1 : 0;
        return n;
    }
    // Writes the picture as a PNG file into the build folder; returns its path.
    std::string Save(const std::string& name) const;

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// Colour distance helpers for pixel tests.
bool IsWhite(uint32_t rgb);
bool IsNear(uint32_t rgb, uint32_t expected, int tolerance);

} // namespace charttest
