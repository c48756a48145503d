#include "report/DibToPng.h"

#include <png.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadLe16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// One colour component of a bit-field pixel, scaled to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit Field(uint32_t m) : mask(m)
    {
        if (m != 0) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    // 32-bit pixels: the component moved into the top of a byte.
    uint8_t Shifted(uint32_t pixel) const
    {
        if (mask == 0) return 0;
        const uint32_t c = (pixel & mask) >> shift;
        return static_cast<uint8_t>(bits <= 8 ? c << (8 - bits) : c >> (bits - 8));
    }
    // 16-bit pixels: the component scaled to 0..255.
    uint8_t Scaled(uint32_t pixel) const
    {
        if (mask == 0) return 0;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255u / (mask >> shift));
    }
};

// Where the writer takes the picture's rows from, top row first: the rows
// as they lie in memory, or each one converted to 8-bit R, G, B into a
// buffer of one output row just before libpng takes it. Converting row by
// row keeps no second copy of the picture: for a report chart that copy
// and the page faults of its fresh memory cost more than the encoding.
struct RowSource {
    enum Kind { AsIs, Bgr24, Bgrx32, Bitfields32, Pixels16, Xrgb32 };
    Kind kind;
    const uint8_t* top; // the top row
    std::ptrdiff_t step; // bytes from a row to the next one down the picture
    png_uint_32 width;
    Field red;
    Field green;
    Field blue;
    png_bytep buffer; // one output row: 3 x width bytes
};

png_bytep ReadRow(const RowSource& source, png_uint_32 y)
{
    const uint8_t* in = source.top + source.step * static_cast<std::ptrdiff_t>(y);
    if (source.kind == RowSource::AsIs) return const_cast<png_bytep>(in);
    png_bytep out = source.buffer;
    const png_uint_32 width = source.width;
    switch (source.kind) {
    case RowSource::Bgr24:
        for (png_uint_32 x = 0; x < width; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    case RowSource::Bgrx32:
        for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    case RowSource::Bitfields32:
        for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
            const uint32_t pixel = ReadLe32(in);
            out[0] = source.red.Shifted(pixel);
            out[1] = source.green.Shifted(pixel);
            out[2] = source.blue.Shifted(pixel);
        }
        break;
    case RowSource::Pixels16:
        for (png_uint_32 x = 0; x < width; ++x, in += 2, out += 3) {
            const uint32_t pixel = ReadLe16(in);
            out[0] = source.red.Scaled(pixel);
            out[1] = source.green.Scaled(pixel);
            out[2] = source.blue.Scaled(pixel);
        }
        break;
    case RowSource::Xrgb32:
        for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
            uint32_t pixel;
            std::memcpy(&pixel, in, sizeof pixel); // 0x00RRGGBB in the machine's order
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
        }
        break;
    case RowSource::AsIs:
        break;
    }
    return source.buffer;
}

// Everything libpng is given, prepared before the writing starts, so that
// the function that sets the jump point holds no object with a destructor.
struct PngPlan {
    std::FILE* file;
    png_uint_32 width;
    png_uint_32 height;
    int bitDepth;
    int colourType;
    int interlace;
    png_colorp palette;
    int paletteCount;
    double gamma;
    png_textp texts;
    int textCount;
    int withTime;
    png_bytep transEntries;
    int transCount;
    png_color_16p transColour;
    const RowSource* rows;
};

extern "C" void PngWriteData(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length) png_error(png, "write failed");
}

extern "C" void PngFlush(png_structp) {}

extern "C" void PngWarning(png_structp, png_const_charp) {}

// The libpng calls. A libpng error jumps back to setjmp below; nothing here
// needs a destructor to run.
bool WritePngPlan(const PngPlan* plan)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, PngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, plan->file, PngWriteData, PngFlush);
    // Rows unfiltered: charts are large areas of a few flat colours, and
    // for them plain rows deflate smaller than libpng's adaptive choice
    // (every filter tried on every row) and in about half the time.
    // Compression level 3, the best of zlib's fast levels: deflating is
    // about half the time of writing a report's charts, and level 3 takes a
    // fifth less than level 4 (the first lazy-matching level) for files
    // about a sixth larger, near the size filtered rows at zlib's default
    // level 6 give in less than half its time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, plan->width, plan->height, plan->bitDepth, plan->colourType,
                 plan->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (plan->palette != nullptr && plan->colourType != PNG_COLOR_TYPE_GRAY &&
        plan->colourType != PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_PLTE(png, info, plan->palette, plan->paletteCount);
    if (plan->gamma > 0) png_set_gAMA(png, info, plan->gamma);
    if (plan->textCount > 0) png_set_text(png, info, plan->texts, plan->textCount);
    if (plan->withTime) {
        png_time stamp;
        // png_convert_from_time_t breaks the time down with gmtime: UTC.
        png_convert_from_time_t(&stamp, std::time(nullptr));
        png_set_tIME(png, info, &stamp);
    }
    if (plan->transCount > 0 || plan->transColour != nullptr)
        png_set_tRNS(png, info, plan->transEntries, plan->transCount, plan->transColour);
    png_write_info(png, info);
    const int passes = plan->interlace ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < plan->height; ++y) png_write_row(png, ReadRow(*plan->rows, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The chunks of the description and the rows, written as a PNG file of the
// given format.
bool WritePng(const DibDescription& dib, png_uint_32 width, png_uint_32 height, int bitDepth, int colourType,
              std::vector<png_color>& palette, const RowSource& rows, std::FILE* file)
{
    std::vector<png_text> texts(dib.texts.size());
    for (std::size_t i = 0; i < dib.texts.size(); ++i) {
        texts[i] = png_text{};
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<png_charp>(dib.texts[i].key.c_str());
        texts[i].text = const_cast<png_charp>(dib.texts[i].text.c_str());
        texts[i].text_length = dib.texts[i].text.size();
    }
    // Entries are alpha values of the palette; a colour marks grey or RGB pixels.
    std::vector<png_byte> transEntries;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        transEntries.assign(dib.transparentEntries.begin(),
                            dib.transparentEntries.begin() +
                                static_cast<std::ptrdiff_t>(std::min(dib.transparentEntries.size(), palette.size())));
    png_color_16 transColour{};
    const bool withTransparentColour = dib.transparentColour && colourType != PNG_COLOR_TYPE_PALETTE;
    if (withTransparentColour) {
        transColour.red = dib.transparentColour->red;
        transColour.green = dib.transparentColour->green;
        transColour.blue = dib.transparentColour->blue;
        transColour.gray = dib.transparentColour->red;
    }

    const PngPlan plan{file,
                       width,
                       height,
                       bitDepth,
                       colourType,
                       dib.interlace ? 1 : 0,
                       palette.empty() ? nullptr : palette.data(),
                       static_cast<int>(palette.size()),
                       dib.gamma,
                       texts.empty() ? nullptr : texts.data(),
                       static_cast<int>(texts.size()),
                       dib.withTime ? 1 : 0,
                       transEntries.empty() ? nullptr : transEntries.data(),
                       static_cast<int>(transEntries.size()),
                       withTransparentColour ? &transColour : nullptr,
                       &rows};
    return WritePngPlan(&plan);
}

} // namespace

std::vector<uint8_t> MakeDibHeader(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                                   uint32_t coloursUsed, const std::vector<uint8_t>& extra)
{
    std::vector<uint8_t> out;
    PutLe32(out, 40);
    PutLe32(out, static_cast<uint32_t>(width));
    PutLe32(out, static_cast<uint32_t>(height));
    PutLe16(out, 1);
    PutLe16(out, bitCount);
    PutLe32(out, compression);
    const uint64_t stride = ((static_cast<uint64_t>(width > 0 ? width : 0) * bitCount + 31) / 32) * 4;
    PutLe32(out, static_cast<uint32_t>(stride * static_cast<uint64_t>(height > 0 ? height : -int64_t(height))));
    PutLe32(out, 0);
    PutLe32(out, 0);
    PutLe32(out, coloursUsed);
    PutLe32(out, 0);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

bool WriteDIBToPNG(const DibDescription& dib, std::FILE* file)
{
    if (file == nullptr || dib.header == nullptr || dib.headerBytes < 40 || dib.bits == nullptr) return false;
    const uint8_t* h = dib.header;
    const uint32_t headerSize = ReadLe32(h);
    if (headerSize != 40 && headerSize != 108) return false;
    if (dib.headerBytes < headerSize) return false;
    const uint32_t compression = ReadLe32(h + 16);
    if (compression != DibCompressionRgb && compression != DibCompressionBitfields) return false;
    if (dib.transparentEntries.size() > 256) return false;

    const int32_t width = static_cast<int32_t>(ReadLe32(h + 4));
    const int32_t height = static_cast<int32_t>(ReadLe32(h + 8));
    const int bitCount = ReadLe16(h + 14);
    const uint32_t coloursUsed = ReadLe32(h + 32);
    // Bottom-up DIBs only, and no size that PNG cannot hold.
    if (width <= 0 || height <= 0 || width > 1000000 || height > 1000000) return false;

    int bitDepth = 0;
    int colourType = 0;
    std::vector<png_color> palette;
    switch (dib.colourType) {
    case PngColourGrey:
        if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8 && bitCount != 16) return false;
        bitDepth = bitCount;
        colourType = PNG_COLOR_TYPE_GRAY;
        break;
    case PngColourRgb:
        if (bitCount != 16 && bitCount != 24 && bitCount != 32) return false;
        bitDepth = 8;
        colourType = PNG_COLOR_TYPE_RGB;
        break;
    case PngColourPalette: {
        if (bitCount != 1 && bitCount != 2 && bitCount != 4 && bitCount != 8) return false;
        const uint32_t most = 1u << bitCount;
        const uint32_t count = coloursUsed == 0 ? most : coloursUsed;
        if (count > most) return false;
        // The colour table lies behind the header, inside the given bytes.
        if (dib.headerBytes < headerSize + 4ull * count) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = h + headerSize + 4 * i;
            palette.push_back(png_color{entry[2], entry[1], entry[0]});
        }
        bitDepth = bitCount;
        colourType = PNG_COLOR_TYPE_PALETTE;
        break;
    }
    default:
        return false;
    }

    // The pixel rows must all be there.
    const std::size_t stride = ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32) * 4;
    if (stride > std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(height) ||
        dib.bitsBytes < stride * static_cast<std::size_t>(height))
        return false;

    // The masks of a bit-field DIB follow a 40-byte header and lie at the
    // same offsets inside a 108-byte one.
    Field red(0x7C00), green(0x03E0), blue(0x001F);
    if (compression == DibCompressionBitfields && dib.colourType == PngColourRgb && bitCount != 24) {
        if (dib.headerBytes < 52) return false;
        red = Field(ReadLe32(h + 40));
        green = Field(ReadLe32(h + 44));
        blue = Field(ReadLe32(h + 48));
    }

    // The DIB's last row is the picture's top row.
    RowSource rows{RowSource::AsIs,
                   dib.bits + stride * static_cast<std::size_t>(height - 1),
                   -static_cast<std::ptrdiff_t>(stride),
                   static_cast<png_uint_32>(width),
                   red,
                   green,
                   blue,
                   nullptr};
    std::vector<png_byte> rowBuffer;
    if (colourType == PNG_COLOR_TYPE_RGB) {
        rowBuffer.assign(static_cast<std::size_t>(width) * 3, 0);
        rows.buffer = rowBuffer.data();
        if (bitCount == 24)
            rows.kind = RowSource::Bgr24;
        else if (bitCount == 32)
            rows.kind = compression == DibCompressionBitfields ? RowSource::Bitfields32 : RowSource::Bgrx32;
        else
            rows.kind = RowSource::Pixels16;
    }
    return WritePng(dib, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                    palette, rows, file);
}

bool WriteScreenPixelsToPNG(const ScreenPixels& pixels, const DibDescription& chunks, std::FILE* file)
{
    if (file == nullptr || pixels.top == nullptr) return false;
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.width > 1000000 || pixels.height > 1000000) return false;
    if (pixels.stride < static_cast<std::size_t>(pixels.width) * 4) return false;
    std::vector<png_byte> rowBuffer(static_cast<std::size_t>(pixels.width) * 3);
    const RowSource rows{RowSource::Xrgb32,
                         pixels.top,
                         static_cast<std::ptrdiff_t>(pixels.stride),
                         static_cast<png_uint_32>(pixels.width),
                         Field(0),
                         Field(0),
                         Field(0),
                         rowBuffer.data()};
    std::vector<png_color> noPalette;
    return WritePng(chunks, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
                    PNG_COLOR_TYPE_RGB, noPalette, rows, file);
}
