/*
 * Keeps an ordered list of named colours and moves it to and from palette files. Load and Save are
 * shells that turn a non-zero code from LoadCode or SaveCode into a warning; the work happens in
 * those two, on top of the readers and writers of the single formats. The list, the cell layout,
 * the last path and the modified flag are the shared state, and changes to it are announced
 * through notify(). LoadDefault tries the profile's files first and can fall back on 256 computed
 * colours.
 */
#include "paint/palette/swatches.h"

#include "core/profile/app_profile.h"
#include "format/chunk.h"
#include "platform/system/file_stream.h"
#include "platform/desktop/messages.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <new>

namespace {

const QString &undefinedName()
{
    static const QString name = QStringLiteral("Undefined");
    return name;
}

QString failMessage(const char *format, const QString &what, int32_t code)
{
    return QString::fromUtf8(format).arg(what).arg(code);
}

// The .aco reader marks colours it converted from CMYK; they may be dropped on request.
void offerToDropCmyk(std::vector<TColor32> &colors)
{
    // The fourth byte tells the colour space only for colours from acoColor(); in a .qpl file it
    // is plain file data that may equal this value too, so call this for .aco data only.
    const auto isCmyk = [](const TColor32 &c) { return c.a == kAcoSpaceCMYK; };
    const auto cmyk = std::count_if(colors.begin(), colors.end(), isCmyk);
    if (cmyk == 0) {
        return;
    }
    const QString question =
        QStringLiteral(
            "CMYKパレットは正常に色を変換できません！\rCMYKパレットは破棄してよいですか？ "
            "(%1色中%2色)")
            .arg(colors.size())
            .arg(cmyk);
    if (showConfirm(question, kavrin::cbYes | kavrin::cbNo) == kavrin::mrYes) {
        colors.erase(std::remove_if(colors.begin(), colors.end(), isCmyk), colors.end());
    }
}

} // namespace

TColor32 defaultSwatchColor(int32_t i)
{
    // Repeats the three bits to fill eight: 0 gives 0, 5 gives 182 and 7 gives 255. The index
    // supplies red from its low three bits, green from the next three and blue from the top two,
    // so 77 gives red 182, green 36, blue 85.
    const auto level8 = [](int32_t n) { return uint8_t((n << 5) | (n << 2) | (n >> 1)); };
    TColor32 c;
    c.b = uint8_t((i / 64) * 0x55);
    c.g = level8((i / 8) % 8);
    c.r = level8(i % 8);
    c.a = 0;
    return c;
}

void TSwatchMngr::notify()
{
    if (OnChange) {
        OnChange(*this);
    }
}

void TSwatchMngr::setModified(bool v)
{
    // Notifies even when the flag keeps its value, because LoadCode relies on this call to
    // announce a new list.
    FModified = v;
    notify();
}

void TSwatchMngr::setLastPath(const QString &path)
{
    if (path != FLastPath) {
        FLastPath = path;
        notify();
    }
}

bool TSwatchMngr::InsertItem(int32_t idx, TColor32 color)
{
    TSwatchItem item;
    item.FColor = color;
    item.FName = undefinedName();
    return InsertItem(idx, item);
}

bool TSwatchMngr::InsertItem(int32_t idx, const TSwatchItem &item)
{
    const int32_t before = ItemCount();
    stopShortOfMemory([&] {
        auto copy = std::make_unique<TSwatchItem>(item);
        // An index that is not valid means append; MakeDefault passes -1 for this.
        if (IsValidIndex(idx)) {
            FList.insert(FList.begin() + idx, std::move(copy));
        } else {
            FList.push_back(std::move(copy));
        }
    });
    setModified(true);
    return ItemCount() > before;
}

bool TSwatchMngr::DeleteItem(int32_t idx)
{
    if (!IsValidIndex(idx)) {
        return false;
    }
    FList.erase(FList.begin() + idx);
    setModified(true);
    return true;
}

int32_t TSwatchMngr::readPalette(const QString &path, ePaletteType type, SPaletteData &data) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    switch (type) {
    case ptBinary:
        return readBinaryPalette(file, data);
    case ptAdobe:
        return readAdobePalette(file, data);
    // Serves .pcs and .txt; LoadCode has already turned ptNone away. readAll() cannot report a
    // failure itself, hence the look at error().
    default: {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            return -1;
        }
        return readTextPalette(bytes, data);
    }
    }
}

int32_t TSwatchMngr::LoadCode(const QString &path, bool append)
{
    try {
        const ePaletteType type = paletteTypeOfPath(path);
        if (type == ptNone) {
            return CS_BAD_TYPE;
        }
        if (!QFile::exists(path)) {
            return CS_FILE_MISSING;
        }
        SPaletteData data;
        const int32_t n = readPalette(path, type, data);
        if (n <= 0) {
            showWarning(n < 0 ? QStringLiteral("パレットファイルのロードに失敗しました！")
                              : QStringLiteral("扱えないパレットデータ形式でした！"));
            return CS_NOTHING_SAVED;
        }
        // With 256 announced and 250 read the message names 6. Text files announce -1 and never
        // get here.
        if (data.announced > n) {
            showWarning(QStringLiteral("%1個の%2が読み込めませんでした！")
                            .arg(data.announced - n)
                            .arg(QStringLiteral("パレット")));
        }
        if (type == ptAdobe) {
            offerToDropCmyk(data.colors);
        }
        // Dropping every colour leaves nothing to load: the swatches in place stay.
        if (data.colors.empty()) {
            return CS_NOTHING_SAVED;
        }

        // The items are made before FList is touched, so running out of memory while creating them
        // leaves the swatches in place.
        std::vector<std::unique_ptr<TSwatchItem>> items;
        items.reserve(data.colors.size());
        for (const TColor32 &c : data.colors) {
            auto item = std::make_unique<TSwatchItem>();
            item->FColor = c;
            item->FName = undefinedName();
            items.push_back(std::move(item));
        }
        if (!append) {
            FList.clear();
        }
        FList.reserve(FList.size() + items.size());
        std::move(items.begin(), items.end(), std::back_inserter(FList));
        // An .aco file has no layout, so the current cell size and counts stay.
        if (data.hasLayout) {
            FItemSize = data.layout.itemSize;
            FRepeatSize = data.layout.repeatSize;
        }
        // Set directly rather than through setLastPath(), so listeners get one call, made when
        // list, layout and path are all in place.
        FLastPath = path;
        setModified(append);
        return CS_OK;
    } catch (const std::bad_alloc &) {
        return CS_EXCEPTION;
    }
}

bool TSwatchMngr::Load(const QString &path, bool append)
{
    const int32_t code = LoadCode(path, append);
    if (code != 0) {
        showWarning(
            failMessage("%1の読み込みに失敗しました! (err=%2)", QStringLiteral("色見本"), code));
    }
    return code == 0;
}

int32_t TSwatchMngr::SaveCode(const QString &path)
{
    const ePaletteType type = paletteTypeOfPath(path);
    if (type == ptNone) {
        return CS_BAD_TYPE;
    }
    if (FList.empty()) {
        return CS_NOTHING_SAVED;
    }
    std::vector<TColor32> colors;
    try {
        colors.reserve(FList.size());
        for (const auto &item : FList) {
            colors.push_back(item->FColor);
        }
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    }
    // QSaveFile normally collects the data in a temporary file and replaces the target on commit,
    // so the failure paths below cancel rather than leave a half-written palette.
    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(path);
    if (!stream) {
        return kPaletteWriteFailed;
    }
    QSaveFile &file = *stream;
    bool written = false;
    try {
        const SPaletteLayout layout{FItemSize, FRepeatSize};
        switch (type) {
        case ptBinary:
            written = writeBinaryPalette(file, colors, layout);
            break;
        case ptAdobe:
            written = writeAdobePalette(file, colors);
            break;
        default:
            written = writeTextPalette(file, colors, layout, type == ptText);
            break;
        }
    } catch (const std::bad_alloc &) {
        file.cancelWriting();
        return CS_EXCEPTION;
    }
    if (!written) {
        file.cancelWriting();
        return kPaletteWriteFailed;
    }
    if (!commitSaveFile(file)) {
        return kPaletteWriteFailed;
    }
    // When the path changes, listeners are called twice, and in the first call the modified flag
    // still has its old value.
    setLastPath(path);
    setModified(false);
    return CS_OK;
}

bool TSwatchMngr::Save(const QString &path)
{
    clearSaveFailure();
    const int32_t code = SaveCode(path);
    if (code != 0) {
        showWarning(withSaveFailureReason(failMessage("%1の保存に失敗しました! (err=%2)",
                                                      QStringLiteral("パレットファイル"), code)));
    }
    return code == 0;
}

bool TSwatchMngr::MakeDefault()
{
    // Appends behind whatever the list holds and stops at the first failure, keeping what went in.
    // Each insertion notifies, so a full run makes 256 notifications.
    for (int32_t i = 0; i < 256; ++i) {
        if (!InsertItem(-1, defaultSwatchColor(i))) {
            return false;
        }
    }
    return true;
}

bool TSwatchMngr::LoadDefault(bool make)
{
    CAppProfile *profile = gAppProfile.get();
    QString file = profile ? profile->palFile : QString();
    bool found = !file.isEmpty() && QFile::exists(file);
    if (!found && profile) {
        const QString folders[] = {
            profile->palPath,
            QDir(profile->presetPath).filePath(QStringLiteral("preset")),
            QDir(profile->appPath).filePath(QStringLiteral("preset")),
        };
        // Folders are tried in this order up to the first with a default.qpl. The profile is
        // changed on the way, so after a complete miss it points at the last non-empty folder.
        for (int i = 0; i < 3 && !found; ++i) {
            if (folders[i].isEmpty()) {
                continue;
            }
            profile->palPath = folders[i];
            profile->palFile = QDir(folders[i]).filePath(QStringLiteral("default.qpl"));
            found = QFile::exists(profile->palFile);
        }
        file = profile->palFile;
    }
    if (found && Load(file, false)) {
        return true;
    }
    if (make) {
        MakeDefault();
    }
    if (profile) {
        // Forgets the file that was missing or failed to load; palPath is left as the search set
        // it.
        profile->palFile.clear();
    }
    setLastPath(QString());
    // True whenever swatches are present, even if make was false and they were there before the
    // call.
    return ItemCount() > 0;
}
