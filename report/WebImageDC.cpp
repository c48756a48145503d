#include "report/WebImageDC.h"

#include "foundation/SystemInfo.h"
#include "report/DibToPng.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool CWebImageDC::SaveAsPNG(const std::string& path)
{
    std::vector<char> temp(path.begin(), path.end());
    static const char suffix[] = ".tmpXXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix); // with the NUL
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // mkstemp gives 0600; a report image is as readable as the pages.
    bool ok = ::fchmod(fd, 0644) == 0;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ok = false;
    } else {
        ok = ok && WriteBitmapPNG(file);
        ok = std::fflush(file) == 0 && ok;
        ok = std::ferror(file) == 0 && ok;
        ok = std::fclose(file) == 0 && ok;
    }
    if (ok && ::rename(temp.data(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.data());
    return ok;
}
