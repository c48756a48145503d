// Charts drawn per second by ChartoraL.so, for each chart type, at the report
// template's default chart size (600 x 300) into an RGB24 image surface, as
// the report builder draws them. Each iteration builds the chart through the
// exports, draws it and destroys it. The library is loaded from the folder
// of this program, where the build puts it.
//
// EncodeCharts: the same pictures written as PNG files by the report's chart
// image class (each iteration encodes one drawn chart into a temporary
// file); the counter png_bytes is the size of one file.
//
//   cmake --build build/release --target chart_bench ChartoraL
//   build/release/bin/chart_bench

#include "chartlib/ChartoraL.h"
#include "report/WebImageDC.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Exports
{
    CreateChartFn Create = nullptr;
    DestroyChartFn Destroy = nullptr;
    DrawChartFn Draw = nullptr;
    SetChartOptionsFn SetOptions = nullptr;
    SetChartRegionalSettingsFn SetRegionalSettings = nullptr;
    AddChartSeriesFn AddSeries = nullptr;
    AddChartPointFn AddPoint = nullptr;
};

const Exports& Library()
{
    static const Exports exports = [] {
        char self[PATH_MAX] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
        path = path.substr(0, path.rfind('/') + 1) + "ChartoraL.so";
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "Cannot load %s: %s\n", path.c_str(), dlerror());
            std::exit(1);
        }
        Exports e;
        e.Create = reinterpret_cast<CreateChartFn>(dlsym(handle, "CreateChart"));
        e.Destroy = reinterpret_cast<DestroyChartFn>(dlsym(handle, "DestroyChart"));
        e.Draw = reinterpret_cast<DrawChartFn>(dlsym(handle, "DrawChart"));
        e.SetOptions = reinterpret_cast<SetChartOptionsFn>(dlsym(handle, "SetChartOptions"));
        e.SetRegionalSettings = reinterpret_cast<SetChartRegionalSettingsFn>(dlsym(handle, "SetChartRegionalSettings"));
        e.AddSeries = reinterpret_cast<AddChartSeriesFn>(dlsym(handle, "AddChartSeries"));
        e.AddPoint = reinterpret_cast<AddChartPointFn>(dlsym(handle, "AddChartPoint"));
        return e;
    }();
    return exports;
}

constexpr int kWidth = 600;
constexpr int kHeight = 300;

// Fills one chart the way the report's chart writers do for each type.
void Fill(const Exports& lib, int type)
{
    lib.SetRegionalSettings("''mm'/'dd'/'yyyy''", '.', ',');
    switch (type) {
    case ChartTypeLine: // a month of days
        lib.SetOptions("Date", "Visitors", XValueDateTime, 0, 0, TruncateAuto);
        lib.AddSeries("Visitors", 0xFF0000);
        for (int day = 0; day < 31; ++day)
            lib.AddPoint(45352 + day, 900 + 25 * day + 180 * std::sin(day / 3.0), "", ChartAutoColor);
        break;
    case ChartTypeBar: // the hours of a day
        lib.SetOptions("Hour", "Page Views", XValuePlain, 0, 0, TruncateAuto);
        lib.AddSeries("Page Views", 0xFF0000);
        for (int hour = 0; hour < 24; ++hour)
            lib.AddPoint(hour, 1200 + 1000 * std::sin(hour / 4.0), std::to_string(hour).c_str(), ChartAutoColor);
        break;
    case ChartTypePie: // ten slices with "Others"
        lib.SetOptions("", "", XValuePlain, 0, 0, TruncateKeepStart);
        lib.AddSeries("Visitors", 0xFF0000);
        for (int i = 0; i < 10; ++i)
            lib.AddPoint(0, 45000 / (i + 1), ("Browser number " + std::to_string(i)).c_str(), ChartAutoColor);
        break;
    case ChartTypeHorizBar: // the top ten pages
        lib.SetOptions("Page Views", "", XValuePlain, 0, 0, TruncateAuto);
        lib.AddSeries("Page Views", 0xFF0000);
        for (int i = 0; i < 10; ++i)
            lib.AddPoint(18400 / (i + 1), -i, ("/section/page-" + std::to_string(i) + ".html").c_str(),
                         ChartAutoColor);
        break;
    }
}

void DrawCharts(benchmark::State& state)
{
    const Exports& lib = Library();
    const int type = static_cast<int>(state.range(0));
    const bool view3D = state.range(1) != 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        lib.Create(type, 0, "", view3D, "DejaVu Sans");
        Fill(lib, type);
        lib.Draw(cr, ChartRect{0, 0, kWidth, kHeight});
        lib.Destroy();
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(type == ChartTypeLine  ? "line"
                               : type == ChartTypeBar ? "bar"
                               : type == ChartTypePie ? "pie"
                                                      : "horizontal bar") +
                   (view3D ? ", 3D" : ", flat") + "; items/s = charts per second");
}

BENCHMARK(DrawCharts)
    ->ArgsProduct({{ChartTypeLine, ChartTypeBar, ChartTypePie, ChartTypeHorizBar}, {1, 0}})
    ->ArgNames({"type", "3d"})
    ->Unit(benchmark::kMillisecond);

void EncodeCharts(benchmark::State& state)
{
    const Exports& lib = Library();
    const int type = static_cast<int>(state.range(0));
    const bool view3D = state.range(1) != 0;
    CWebImageDC image;
    std::FILE* file = std::tmpfile();
    if (!image.Create(kWidth, kHeight) || file == nullptr) {
        state.SkipWithError("no image or no temporary file");
        if (file != nullptr) std::fclose(file);
        return;
    }
    lib.Create(type, 0, "", view3D, "DejaVu Sans");
    Fill(lib, type);
    lib.Draw(image.GetContext(), ChartRect{0, 0, kWidth, kHeight});
    lib.Destroy();
    long bytes = 0;
    for (auto _ : state) {
        std::rewind(file);
        if (!image.WriteBitmapPNG(file)) {
            state.SkipWithError("PNG not written");
            break;
        }
        bytes = std::ftell(file);
    }
    std::fclose(file);
    state.counters["png_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(type == ChartTypeLine  ? "line"
                               : type == ChartTypeBar ? "bar"
                               : type == ChartTypePie ? "pie"
                                                      : "horizontal bar") +
                   (view3D ? ", 3D" : ", flat") + "; items/s = PNG files per second");
}

BENCHMARK(EncodeCharts)
    ->ArgsProduct({{ChartTypeLine, ChartTypeBar, ChartTypePie, ChartTypeHorizBar}, {1, 0}})
    ->ArgNames({"type", "3d"})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
