/*
 * Loads the chart library from the test binaries' folder and gives tests a cairo picture to draw
 * on and read back. Library() binds the exported functions on its first call and hands the same
 * table to later callers, with any load problem kept as text in its error field. A test passes a
 * Surface's context to the bound Draw function, then checks pixels through Pixel and the colour
 * helpers.
 */
#include "ChartLibrary.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace charttest {

std::string LibraryPath()
{
    return std::string(NVL_TEST_BIN_DIR) + "/ChartoraL.so";
}

const ChartLibrary& Library()
{
    static const ChartLibrary library = [] {
        ChartLibrary lib;
        void* handle = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // dlerror may return null, and building a std::string from null is undefined, hence
            // the fallback text.
            const char* error = dlerror();
            lib.error = error ? error : "dlopen failed";
            return lib;
        }
        // A missing name doesn't stop the binding, so the error text lists all missing functions
        // at once.
        auto bind = [&](auto& pointer, const char* name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(handle, name));
            if (!pointer)
                lib.error += std::string("missing ") + name + "; ";
        };
        bind(lib.Create, "CreateChart");
        bind(lib.Destroy, "DestroyChart");
        bind(lib.Draw, "DrawChart");
        bind(lib.SetOptions, "SetChartOptions");
        bind(lib.SetRegionalSettings, "SetChartRegionalSettings");
        bind(lib.AddSeries, "AddChartSeries");
        bind(lib.AddPoint, "AddChartPoint");
        return lib;
    }();
    return library;
}

Surface::Surface(int width, int height, uint32_t fill)
{
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    m_cr = cairo_create(m_surface);
    cairo_set_source_rgb(m_cr, ((fill >> 16) & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0);
    cairo_paint(m_cr);
}

Surface::~Surface()
{
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

uint32_t Surface::Pixel(int x, int y) const
{
    // Cairo may hold back drawing, so it has to be flushed before the pixel memory is read
    // directly.
    cairo_surface_flush(m_surface);
    const int width = cairo_image_surface_get_width(m_surface);
    const int height = cairo_image_surface_get_height(m_surface);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    // Rows are stride bytes apart, which may be more than width * 4. The top byte of an RGB24
    // pixel is unused and is masked off.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    return row[x] & 0xFFFFFF;
}

std::string Surface::Save(const std::string& name) const
{
    const std::string folder = std::string(NVL_TEST_BIN_DIR) + "/../chart-screenshots";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name + ".png";
    cairo_surface_flush(m_surface);
    cairo_surface_write_to_png(m_surface, path.c_str());
    return path;
}

bool IsWhite(uint32_t rgb)
{
    return rgb == 0xFFFFFF;
}

bool IsNear(uint32_t rgb, uint32_t expected, int tolerance)
{
    // Compares blue, green and red in turn. With a tolerance of 2, 0x102030 is near 0x122030 but
    // not 0x132030.
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((rgb >> shift) & 0xFF), b = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

} // namespace charttest
