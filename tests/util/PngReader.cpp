/*
 * Decodes a PNG file with libpng into a PngImage holding its header facts, time, texts and pixels.
 * ReadPng opens the file and passes Take as a callback to ReadRaw, which does the libpng work on
 * the plain RawPng. Take copies the results into the C++ image while libpng's memory is still
 * alive. Failures to open or decode come back through ok and error.
 */
#include "util/PngReader.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace nvltest {

namespace {

struct RawPng {
    png_uint_32 width, height;
    int bitDepth, colourType, interlace;
    int paletteCount;
    int hasGamma, hasTime;
    png_time time;
    png_textp texts;
    int textCount;
    int transCount;
    png_bytepp rows;
};

// Plain C: setjmp in a function without C++ objects. The rows are read
// expanded to 8-bit RGB; texts are copied out by the caller before destroy.
int ReadRaw(std::FILE* file, RawPng* raw, void (*take)(RawPng*, void*), void* context)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return 0;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return 0;
    }
    // No error handler was passed in, so libpng jumps back to this point when reading fails, and a
    // decoding error further down ends in the return of 0 below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    // Read before the conversions are set up, so bit depth and colour type describe the file as
    // stored, not the RGB rows.
    png_get_IHDR(png, info, &raw->width, &raw->height, &raw->bitDepth, &raw->colourType, &raw->interlace, nullptr,
                 nullptr);
    png_colorp palette = nullptr;
    raw->paletteCount = 0;
    if (png_get_valid(png, info, PNG_INFO_PLTE)) png_get_PLTE(png, info, &palette, &raw->paletteCount);
    double gamma = 0;
    raw->hasGamma = png_get_gAMA(png, info, &gamma) != 0;
    png_bytep trans = nullptr;
    raw->transCount = 0;
    png_color_16p transColour = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &trans, &raw->transCount, &transColour);
    // Expanding turns palette and low-depth grey into full samples and transparency into alpha,
    // which is then stripped. After these calls each pixel has three bytes, and Take relies on
    // that.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    if (raw->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    // Must follow the conversions and precede png_get_rowbytes, which otherwise would give the row
    // size of the stored format.
    png_read_update_info(png, info);
    raw->rows = static_cast<png_bytepp>(png_malloc(png, sizeof(png_bytep) * raw->height));
    for (png_uint_32 y = 0; y < raw->height; ++y)
        raw->rows[y] = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
    png_read_image(png, raw->rows);
    // Also reads the chunks behind the image data, so time and texts are asked for only
    // afterwards.
    png_read_end(png, info);
    png_timep time = nullptr;
    raw->hasTime = png_get_tIME(png, info, &time) != 0;
    if (raw->hasTime) raw->time = *time;
    raw->textCount = png_get_text(png, info, &raw->texts, nullptr);
    take(raw, context);
    for (png_uint_32 y = 0; y < raw->height; ++y) png_free(png, raw->rows[y]);
    png_free(png, raw->rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return 1;
}

void Take(RawPng* raw, void* context)
{
    auto* image = static_cast<PngImage*>(context);
    image->width = raw->width;
    image->height = raw->height;
    image->bitDepth = raw->bitDepth;
    image->colourType = raw->colourType;
    image->interlace = raw->interlace;
    image->paletteCount = raw->paletteCount;
    image->hasGamma = raw->hasGamma != 0;
    image->hasTime = raw->hasTime != 0;
    if (image->hasTime) {
        image->year = raw->time.year;
        image->month = raw->time.month;
        image->day = raw->time.day;
        image->hour = raw->time.hour;
        image->minute = raw->time.minute;
        image->second = raw->time.second;
    }
    for (int i = 0; i < raw->textCount; ++i)
        image->texts.emplace_back(raw->texts[i].key, std::string(raw->texts[i].text, raw->texts[i].text_length));
    image->transCount = raw->transCount;
    image->pixels.reserve(static_cast<std::size_t>(raw->width) * raw->height);
    for (png_uint_32 y = 0; y < raw->height; ++y)
        for (png_uint_32 x = 0; x < raw->width; ++x) {
            // Three bytes per pixel, packed as 0xRRGGBB: the bytes 0x12, 0x34, 0x56 become
            // 0x123456.
            const png_bytep p = raw->rows[y] + 3 * x;
            image->pixels.push_back((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
        }
}

} // namespace

PngImage ReadPng(const std::string& path)
{
    PngImage image;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        image.error = "cannot open " + path;
        return image;
    }
    RawPng raw{};
    image.ok = ReadRaw(file, &raw, Take, &image) != 0;
    if (!image.ok) image.error = "libpng could not read " + path;
    std::fclose(file);
    return image;
}

} // namespace nvltest
