/*
 * Turns data ranges and pixel sizes into tick positions, and picks the labels that have room.
 * NumberTicks converts an axis length into a number of slots, asks NiceStep for a round step and
 * lists its multiples. For dates the caller first gets a step from ChooseDateStep and hands it to
 * DateTicks. ThinLabels works last, on the pixel extents of the finished labels. Nothing is kept
 * between calls, and unusable ranges give an empty list.
 */
#include "chartlib/ChartLayout.h"

#include "chartlib/ChartText.h"

#include <algorithm>
#include <cmath>

namespace chartora {

double NiceStep(double rough, double minimum)
{
    // Written as a negation so that NaN is replaced too.
    if (!(rough > 0) || !std::isfinite(rough))
        rough = minimum > 0 ? minimum : 1;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power * 10;
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        // The tolerance accepts a factor that misses only by rounding. A rough step of 23 has
        // power 10, so 10 and 20 are too small and 25 is taken.
        if (power * factor >= rough * (1 - 1e-9)) {
            step = power * factor;
            break;
        }
    }
    if (minimum > 0 && step < minimum)
        step = minimum;
    return step;
}

std::vector<double> NumberTicks(double minimum, double maximum, double length, double minSpacing,
                                double minimumStep)
{
    std::vector<double> ticks;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || maximum < minimum || !(length > 0))
        return ticks;
    const double range = maximum - minimum;
    if (range == 0) {
        ticks.push_back(minimum);
        return ticks;
    }
    const double slots = std::clamp(std::floor(length / std::max(minSpacing, 1.0)), 1.0, 200.0);
    const double step = NiceStep(range / slots, minimumStep);
    const double first = std::ceil(minimum / step - 1e-9) * step;
    // Multiplying by i keeps rounding errors from adding up, as repeated addition would.
    for (int i = 0; i < 201; ++i) {
        const double value = first + i * step;
        if (value > maximum + step * 1e-9)
            break;
        // Values near zero print as 0, not as -0 or 1e-17.
        ticks.push_back(std::fabs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

DateStep ChooseDateStep(double pixelsPerDay, double labelWidth)
{
    const double needed = labelWidth * 1.3 + 6;
    for (const int days : {1, 2, 3, 7, 14})
        if (days * pixelsPerDay >= needed)
            return DateStep{days, 0};
    // A month counts as 30.4 days here, near enough for a spacing test.
    for (const int months : {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200})
        if (months * 30.4 * pixelsPerDay >= needed)
            return DateStep{0, months};
    return DateStep{0, 1200};
}

std::vector<double> DateTicks(double minimum, double maximum, DateStep step)
{
    std::vector<double> ticks;
    ChartDateParts first;
    if (!DecodeChartDate(minimum, first) || !std::isfinite(maximum) || maximum < minimum)
        return ticks;
    if (step.months <= 0) {
        const int days = std::max(step.days, 1);
        for (double day = std::ceil(minimum); day <= maximum && ticks.size() < 400; day += days)
            ticks.push_back(day);
        return ticks;
    }
    long long month = static_cast<long long>(first.year) * 12 + (first.month - 1);
    if (EncodeChartDate(first.year, first.month, 1) < minimum)
        ++month;
    // Rounds up to a multiple of the step: from mid-March 2024, month 24291 at step 3 stays 24291,
    // which is April.
    month = (month + step.months - 1) / step.months * step.months;
    for (; ticks.size() < 400; month += step.months) {
        const long long year = month / 12;
        if (year > 9999)
            break;
        const double date = EncodeChartDate(static_cast<int>(year), static_cast<int>(month % 12) + 1, 1);
        if (date > maximum)
            break;
        ticks.push_back(date);
    }
    return ticks;
}

std::vector<std::size_t> ThinLabels(const std::vector<LabelSpan>& spans, int separationPercent)
{
    std::vector<std::size_t> kept;
    double lastEnd = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const double size = spans[i].end - spans[i].start;
        // The first label has no predecessor and is kept unconditionally.
        if (separationPercent <= 0 || kept.empty() || spans[i].start >= lastEnd + size * separationPercent / 100.0) {
            kept.push_back(i);
            lastEnd = spans[i].end;
        }
    }
    return kept;
}

} // namespace chartora
