/*
 * Supplies the default chart colours and converts colours between COLORREF, plain RGB and cairo.
 * The CChart methods here keep nothing of what they are given, so IsEmpty answers true whatever
 * was added.
 */
#include "report/Chart.h"

void CChart::SetOptions(const std::string&, const std::string&, int, bool, bool, int) {}

CChart::~CChart() = default;

void CChart::AddSeries(const std::string&, COLORREF) {}

void CChart::AddPoint(double, double, const std::string&, COLORREF) {}

bool CChart::IsEmpty()
{
    return true;
}

COLORREF GetDefaultChartColour(bool lowColor, bool view3D, int index)
{
    // Columns: high colour with 3D, high colour flat, low colour with 3D,
    // low colour flat.
    static constexpr COLORREF kPalettes[4][10] = {
        {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00, 0xD3D3D3, 0xFF00FF, 0xE6E0B0, 0x00A5FF, 0x00FF00},
        {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00, 0xD3D3D3, 0xFF00FF, 0x00FF00, 0x00A5FF, 0x800080},
        {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00, 0xC0C0C0, 0xFF00FF, 0x808000, 0x008080, 0x00FF00},
        {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00, 0xC0C0C0, 0xFF00FF, 0x00FF00, 0x008080, 0x800080},
    };
    if (index < 0 || index >= 10) return ChartAutoColor;
    // Picks the row from the two flags: low colour without 3D is 2 + 1, the last row.
    return kPalettes[(lowColor ? 2 : 0) + (view3D ? 0 : 1)][index];
}

uint32_t ColorRefToRgb(COLORREF colour)
{
    // Swaps the red and blue bytes and drops the top one: 0x00A5FF becomes 0xFFA500. Swapping
    // twice restores the colour, so RgbToColorRef can use it too.
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

COLORREF RgbToColorRef(uint32_t rgb)
{
    return ColorRefToRgb(rgb);
}

void SetCairoColour(cairo_t* dc, COLORREF colour)
{
    cairo_set_source_rgb(dc, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0);
}
