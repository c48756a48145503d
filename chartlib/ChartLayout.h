// Where axis ticks go and which labels stay: pure arithmetic on data ranges
// and pixel sizes, shared by the renderer and its tests.
#pragma once

#include <cstddef>
#include <vector>

namespace chartora {

// The smallest "nice" step (1, 2, 2.5 or 5 times a power of ten) that is at
// least `rough`, and never below `minimum` when that is positive.
double NiceStep(double rough, double minimum = 0);

// Ticks at a nice step between minimum and maximum (both included when they
// fall on the step), at most one per `minSpacing` pixels of an axis `length`
// pixels long. Never more than 200 ticks.
std::vector<double> NumberTicks(double minimum, double maximum, double length, double minSpacing,
                                double minimumStep = 0);

// A step on a date axis: whole days, or whole months.
struct DateStep
{
    int days = 0;
    int months = 0;
};

// The smallest date step whose labels, `labelWidth` pixels wide, stay apart
// on an axis that shows `pixelsPerDay`.
DateStep ChooseDateStep(double pixelsPerDay, double labelWidth);

// Tick dates from minimum to maximum (chart dates) at a step: whole days
// counted from the first whole day in range, or the first days of months
// whose number in the year is a multiple of the step. At most 400 ticks.
std::vector<double> DateTicks(double minimum, double maximum, DateStep step);

// A label's extent along its axis, in pixels.
struct LabelSpan
{
    double start = 0;
    double end = 0;
};

// The indices of the labels that are drawn, in axis order: a label is kept
// when it begins at least `separationPercent` percent of its own size after
// the end of the last kept one. A separation of 0 keeps every label.
std::vector<std::size_t> ThinLabels(const std::vector<LabelSpan>& spans, int separationPercent);

} // namespace chartora
