// The chart library's binary interface as the program sees it: the
// constants, the rectangle and the types of the seven exports that the
// report binds by name after loading ChartoraL.so. The library is built
// apart and shares no header with the program, so these declarations
// restate its boundary; the report's back-end tests drive the real library
// through them.
#pragma once

#include <cairo.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Chart types.
enum {
    ChartTypeLine = 1,
    ChartTypeBar = 2,
    ChartTypePie = 3,
    ChartTypeHorizBar = 4
};

// X value kinds: plain numbers, dates (days since 30 December 1899) on a date
// axis, or dates written as each point's label. Other values act as plain.
enum {
    XValuePlain = 0,
    XValueDateTime = 1,
    XValueDateLabels = 2
};

// How long series titles and point labels are shortened.
enum {
    TruncateAuto = 0,
    TruncateKeepEnd = 1,
    TruncateKeepStart = 2
};

// "Let the chart choose the colour".
#define ChartAutoColor 0x2FFFFFFu

// The date format a chart uses until it is given one: fixed, so that chart
// dates never depend on the process locale. The same pattern language as the
// formats passed to SetChartRegionalSettings (yyyy, mm, dd, mmm, ... and
// quoted literals).
#define ChartDefaultDateFormat "yyyy-mm-dd"

// The target rectangle of DrawChart, in the context's user space.
typedef struct ChartRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} ChartRect;

// The seven exports, bound with dlsym by these names: CreateChart,
// DestroyChart, DrawChart, SetChartOptions, SetChartRegionalSettings,
// AddChartSeries, AddChartPoint.
typedef void (*CreateChartFn)(int32_t, uint8_t, const char*, uint8_t, const char*);
typedef void (*DestroyChartFn)(void);
typedef void (*DrawChartFn)(cairo_t*, ChartRect);
typedef void (*SetChartOptionsFn)(const char*, const char*, int32_t, uint8_t, uint8_t, int32_t);
typedef void (*SetChartRegionalSettingsFn)(const char*, char, char);
typedef void (*AddChartSeriesFn)(const char*, uint32_t);
typedef void (*AddChartPointFn)(double, double, const char*, uint32_t);

#ifdef __cplusplus
}
#endif
