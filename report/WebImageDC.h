#pragma once

// A memory device context for one report chart: a cairo image surface of the
// chart's size that a chart back end paints into, saved as a PNG file. On a
// display of 256 colours or fewer the picture is kept as a 24-bit bitmap,
// otherwise as the screen's 32-bit pixels; both become 8-bit RGB PNG files
// with a "Software" text and the UTC time of writing, written from the
// surface's rows without a copy of the picture.

#include <cairo.h>

#include <cstdio>
#include <string>

class CWebImageDC {
public:
    CWebImageDC() = default;
    ~CWebImageDC();
    CWebImageDC(const CWebImageDC&) = delete;
    CWebImageDC& operator=(const CWebImageDC&) = delete;

    // Creates the surface and its context; false when either fails.
    bool Create(int width, int height);
    // Writes the picture to a temporary file beside the path and renames it
    // into place; on any failure the temporary file is removed, an earlier
    // file at the path is kept, and the result is false. No link at the folder
    // is followed; one at the path is replaced.
    bool SaveAsPNG(const std::string& path);
    // The picture as the bytes of a PNG file; false when it cannot be made.
    bool EncodePNG(std::string& out);
    // Writes the picture as PNG to an open file.
    bool WriteBitmapPNG(std::FILE* file);

    cairo_t* GetContext() const { return m_context; }
    cairo_surface_t* GetSurface() const { return m_surface; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // Bits per pixel of the bitmap the picture is kept as: 24 or 32.
    int GetBitsPerPixel() const { return m_bitsPerPixel; }

private:
    int m_width = 0;
    int m_height = 0;
    int m_bitsPerPixel = 32;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_context = nullptr;
};
