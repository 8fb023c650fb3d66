// libpng as the benches' peer: BGRA pictures written and read row by row, on one thread (libpng has no
// other), at the zlib level the native file's blocks are compressed at.
#pragma once

#include "platform/codec/block_compress.h"

#include <QString>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>

// Writes a w x h picture whose row y (B, G, R, A in memory) row(y) gives.
inline bool writePeerPng(const QString &path, uint32_t w, uint32_t h,
                         const std::function<const uint32_t *(uint32_t y)> &row)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, codec::kBlockDeflateLevel);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_bgr(png);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// Reads a picture row by row into where(w, h, y) gives for row y.
inline bool readPeerPng(const QString &path,
                        const std::function<uint32_t *(uint32_t w, uint32_t h, uint32_t y)> &where)
{
    FILE *f = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_bgr(png);
    const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    for (uint32_t y = 0; y < h; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(where(w, h, y)), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}
