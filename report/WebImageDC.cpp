#include "report/WebImageDC.h"

#include "foundation/SystemInfo.h"
#include "report/DibToPng.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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
    if (data == nullptr) return false;
    const int sourceStride = cairo_image_surface_get_stride(m_surface);

    // The bitmap as a bottom-up DIB of the chosen depth.
    const std::size_t bytesPerPixel = static_cast<std::size_t>(m_bitsPerPixel / 8);
    const std::size_t stride = ((static_cast<std::size_t>(m_width) * bytesPerPixel + 3) / 4) * 4;
    std::vector<uint8_t> bits(stride * static_cast<std::size_t>(m_height), 0);
    for (int y = 0; y < m_height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * sourceStride);
        uint8_t* out = bits.data() + stride * static_cast<std::size_t>(m_height - 1 - y);
        for (int x = 0; x < m_width; ++x, out += bytesPerPixel) {
            const uint32_t pixel = in[x]; // 0x00RRGGBB in native order
            out[0] = static_cast<uint8_t>(pixel);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel >> 16);
        }
    }
    const std::vector<uint8_t> header =
        MakeDibHeader(m_width, m_height, static_cast<uint16_t>(m_bitsPerPixel), DibCompressionRgb, 0);

    DibDescription dib;
    dib.header = header.data();
    dib.headerBytes = header.size();
    dib.bits = bits.data();
    dib.bitsBytes = bits.size();
    dib.colourType = PngColourRgb;
    dib.interlace = false;
    dib.gamma = -1.0;
    dib.texts.push_back(DibPngText{"Software", "Norvale"});
    dib.withTime = true;
    return WriteDIBToPNG(dib, file);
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
