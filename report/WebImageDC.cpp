#include "report/WebImageDC.h"

#include "foundation/SystemInfo.h"
#include "platform/StagedFile.h"
#include "report/DibToPng.h"

#include <cstdlib>


CWebImageDC::~CWebImageDC()
{
    if (m_context != nullptr) cairo_destroy(m_context);
    if (m_surface != nullptr) cairo_surface_destroy(m_surface);
}

bool CWebImageDC::Create(int width, int height)
{
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0) return false;
    if (GetDisplayColorCount() <= 256) {
        Dib24 dib = CreateDib24(width, height);
        if (!dib) return false;
        m_surface = dib.release();
        m_bitsPerPixel = 24;
    } else {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        m_bitsPerPixel = 32;
    }
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) return false;
    m_width = cairo_image_surface_get_width(m_surface);
    m_height = cairo_image_surface_get_height(m_surface);
    m_context = cairo_create(m_surface);
    return cairo_status(m_context) == CAIRO_STATUS_SUCCESS;
}

bool CWebImageDC::WriteBitmapPNG(std::FILE* file)
{
    if (m_surface == nullptr) return false;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    if (data == nullptr || cairo_image_surface_get_format(m_surface) != CAIRO_FORMAT_RGB24) return false;
    // Both kinds of bitmap are RGB24 surfaces, and a 24-bit DIB of their
    // pixels would give the same picture: the writer reads the rows where
    // cairo keeps them, without a bottom-up copy.
    ScreenPixels pixels;
    pixels.top = data;
    pixels.stride = static_cast<std::size_t>(cairo_image_surface_get_stride(m_surface));
    pixels.width = m_width;
    pixels.height = m_height;

    DibDescription chunks;
    chunks.interlace = false;
    chunks.gamma = -1.0;
    chunks.texts.push_back(DibPngText{"Software", "Norvale"});
    chunks.withTime = true;
    return WriteScreenPixelsToPNG(pixels, chunks, file);
}

bool CWebImageDC::EncodePNG(std::string& out)
{
    out.clear();
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* memory = ::open_memstream(&data, &size);
    if (memory == nullptr) return false;
    bool ok = WriteBitmapPNG(memory);
    ok = std::fclose(memory) == 0 && ok;
    if (ok && data != nullptr) out.assign(data, size);
    std::free(data);
    return ok && !out.empty();
}

bool CWebImageDC::SaveAsPNG(const std::string& path)
{
    // Written like the report's pages: under a temporary name in the folder,
    // opened without following a link, and renamed over the path.
    std::string png;
    if (!EncodePNG(png)) return false;
    StagedFile file;
    return file.Create(path) && file.Write(png.data(), png.size()) && file.Finish() && file.Publish();
}
