// The chart library's boundary: seven C functions that build, fill and draw
// one chart at a time into a cairo context owned by the caller. The main
// program loads ChartoraL.so at run time and binds these names; nothing else
// of the library is visible.
//
// Texts are NUL-terminated UTF-8 strings owned by the caller; the library
// copies what it keeps. Colours are 0x00BBGGRR values.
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

// Frees the current chart, if any, and creates a new one.
void CreateChart(int32_t chartType, uint8_t lowColor, const char* title, uint8_t view3D, const char* fontName);
// Frees the chart; later calls do nothing until the next CreateChart.
void DestroyChart(void);
// Fits the axes to the rectangle and draws the chart into it.
void DrawChart(cairo_t* dc, ChartRect rect);
void SetChartOptions(const char* xTitle, const char* yTitle, int32_t xValueKind, uint8_t showLegend,
                     uint8_t verticalXLabels, int32_t truncateMode);
// A null date format keeps the current one; both separators are always set.
void SetChartRegionalSettings(const char* dateFormat, char decimalSeparator, char thousandSeparator);
void AddChartSeries(const char* title, uint32_t colour);
// Adds a point to the series added last; ignored when there is none.
void AddChartPoint(double x, double y, const char* label, uint32_t colour);

// Pointer types for binding the exports with dlsym.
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
