// Fuzz target of the PNG reader: any bytes, read as a PNG file from memory, whole and by its
// header alone (as the clipboard asks for another program's picture); the header read must say
// what the whole read hands out.
#include "platform/codec/png_codec.h"

#include "image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    codec::SPngHeader header;
    const codec::CodecStatus headerStatus = codec::pngReadHeader(buffer, header, kFuzzMaxSide);
    buffer.seek(0);
    codec::CodecImage img;
    if (codec::pngReadImage(buffer, img, kFuzzMaxSide) == codec::CodecStatus::Nothing &&
        (headerStatus != codec::CodecStatus::Nothing || header.width != img.info.biWidth ||
         header.height != std::abs(img.info.biHeight) || header.bitCount != img.info.biBitCount))
        std::abort();
    return fuzzImageReader(data, size, codec::pngReadImage);
}
