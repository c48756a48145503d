#include "chartlib/ChartStyle.h"

#include "chartlib/ChartoraL.h"

#include <cstddef>
#include <iterator>

namespace chartora {

namespace {

constexpr Rgb FromHex(uint32_t rgb)
{
    return Rgb{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0};
}

struct Tone
{
    uint32_t colorRef; // 0x00BBGGRR
    uint32_t rgb;      // 0xRRGGBB as drawn
};

// The report's tones for the classic palette colours, in the order of the
// default palette, so that automatic colours match the explicit ones.
constexpr Tone kTones[] = {
    {0xFF0000, 0x3b82f6}, // blue: the report's bar colour
    {0x0000FF, 0xef4444}, // red
    {0x00FFFF, 0xeab308}, // yellow
    {0x008000, 0x16a34a}, // green
    {0xFFFF00, 0x06b6d4}, // cyan
    {0xD3D3D3, 0x94a3b8}, // light grey
    {0xFF00FF, 0xd946ef}, // magenta
    {0xE6E0B0, 0x7dd3fc}, // powder blue
    {0x00A5FF, 0xf97316}, // orange
    {0x00FF00, 0x84cc16}, // lime
    {0x800080, 0x8b5cf6}, // purple
    {0xC0C0C0, 0xa1a1aa}, // silver
    {0x808000, 0x0d9488}, // teal
    {0x008080, 0xa16207}, // olive
};

// Further automatic colours after the palette's own.
constexpr uint32_t kMoreAuto[] = {0xec4899, 0x64748b, 0x14b8a6, 0xf59e0b, 0x6366f1, 0x22c55e};

// Classic colours in palette order for low-colour charts.
constexpr uint32_t kLowAuto[] = {0xFF0000, 0x0000FF, 0x00FFFF, 0x008000, 0xFFFF00, 0xC0C0C0, 0xFF00FF,
                                 0x808000, 0x008080, 0x00FF00, 0x800080, 0x000080, 0x808080, 0x000000};

Rgb FromColorRef(uint32_t c)
{
    return Rgb{(c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0};
}

} // namespace

Rgb ResolveColour(uint32_t colour, bool lowColor)
{
    colour &= 0xFFFFFF;
    if (!lowColor)
        for (const auto& tone : kTones)
            if (tone.colorRef == colour)
                return FromHex(tone.rgb);
    return FromColorRef(colour);
}

Rgb AutoColour(std::size_t index, bool lowColor)
{
    if (lowColor)
        return FromColorRef(kLowAuto[index % std::size(kLowAuto)]);
    constexpr std::size_t tones = std::size(kTones);
    if (index % (tones + std::size(kMoreAuto)) < tones)
        return FromHex(kTones[index % (tones + std::size(kMoreAuto))].rgb);
    return FromHex(kMoreAuto[index % (tones + std::size(kMoreAuto)) - tones]);
}

Rgb Darker(const Rgb& c, double factor)
{
    return Rgb{c.r * factor, c.g * factor, c.b * factor};
}

Rgb Mix(const Rgb& c, const Rgb& with, double amount)
{
    return Rgb{c.r + (with.r - c.r) * amount, c.g + (with.g - c.g) * amount, c.b + (with.b - c.b) * amount};
}

} // namespace chartora
