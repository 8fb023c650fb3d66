// Fuzz target of the cursor file reader: any bytes, read as a .cur file from memory. A cursor
// handed out must have a picture and a hot spot inside it, or the target aborts.
#include "platform/desktop/cursor_file.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<SCursorImage> c = readCursorBytes(bytes);
    if (c && (c->image.isNull() || !c->image.rect().contains(c->hotSpot)))
        std::abort();
    return 0;
}
