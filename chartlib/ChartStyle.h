// Colours and sizes of the drawn chart, in the tones of the HTML report it
// sits in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chartora {

struct Rgb
{
    double r = 0, g = 0, b = 0;
};

// A 0x00BBGGRR colour as drawn. The classic named colours that callers pick
// from their default palettes (pure blue, red, yellow, ...) are drawn in the
// report's softer tones of the same hue; any other colour is drawn exactly,
// and so is every colour of a low-colour chart.
Rgb ResolveColour(uint32_t colour, bool lowColor);
// The colour the chart chooses for series or slice `index`.
Rgb AutoColour(std::size_t index, bool lowColor);

Rgb Darker(const Rgb& c, double factor);
Rgb Mix(const Rgb& c, const Rgb& with, double amount);

namespace style {
constexpr Rgb kBackground{1, 1, 1};
constexpr Rgb kText{0x1f / 255.0, 0x29 / 255.0, 0x33 / 255.0};
constexpr Rgb kMuted{0x5f / 255.0, 0x6b / 255.0, 0x7a / 255.0};
constexpr Rgb kAxisLine{0x9a / 255.0, 0xa4 / 255.0, 0xb1 / 255.0};
constexpr Rgb kWallLine{0xdd / 255.0, 0xe3 / 255.0, 0xea / 255.0};
constexpr Rgb kFloor{0xee / 255.0, 0xf2 / 255.0, 0xf7 / 255.0};
constexpr Rgb kGrid{0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0};
constexpr double kGridAlpha = 0.45;
constexpr double kLabelSize = 11;  // pixels, axis labels, legend, marks
constexpr double kTitleSize = 13;  // pixels, bold
constexpr double kPadding = 10;
constexpr double kTickLength = 4;
} // namespace style

} // namespace chartora
