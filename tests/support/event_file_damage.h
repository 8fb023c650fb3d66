// A damage table of one event file: from a whole file of thumbnail, packed head and one packed
// segment, a copy per field of its heads with that field changed (and the stored form built from
// the same events, a copy per field of its head), each with the status its load gives and the
// words render mode and the player's box say.
#pragma once

#include "platform/codec/block_compress.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <vector>

struct SEventFileDamage
{
    const char *field;
    QByteArray bytes;
    int code;
    QString words;    // render mode's line: "... (err=N)"
    QString boxWords; // the player's box, its last line
};

inline std::vector<SEventFileDamage> eventFileDamageTable(const QByteArray &whole)
{
    const qsizetype head = whole.indexOf("QEVP");
    const qsizetype seg = whole.indexOf("QBEV");
    const auto u32 = [](const QByteArray &b, qsizetype at) {
        return qFromLittleEndian<uint32_t>(b.constData() + at);
    };
    const auto with32 = [&](QByteArray b, qsizetype at, uint32_t v) {
        qToLittleEndian<uint32_t>(v, b.data() + at);
        return b;
    };
    // One byte of the field at `at` one more.
    const auto bumped = [](QByteArray b, qsizetype at) {
        b[at] = char(b[at] + 1);
        return b;
    };
    const QString damaged = QStringLiteral("イベントデータが壊れています");
    const auto says = [](const char *words, int code) {
        return QStringLiteral("%1 (err=%2)").arg(QLatin1String(words)).arg(code);
    };
    const QString damagedIs = QStringLiteral("its event data is damaged");
    const auto row = [&](const char *field, QByteArray bytes, int code) {
        return SEventFileDamage{field, std::move(bytes), code,
                                QStringLiteral("%1 (err=%2)").arg(damagedIs).arg(code), damaged};
    };

    // The stored form of the same events: the segment unpacked behind a 40-byte head.
    const uint32_t dataLen = u32(whole, head + 28);
    QByteArray data(qsizetype(dataLen), '\0');
    const auto *packed = reinterpret_cast<const uint8_t *>(whole.constData()) + seg + 28;
    if (codec::codecDecompress(std::span(packed, u32(whole, seg + 16)),
                               std::span(reinterpret_cast<uint8_t *>(data.data()), dataLen)) !=
        codec::CodecStatus::Nothing)
        return {};
    QByteArray stored = whole.mid(head, 40);
    stored.replace(0, 4, "QEVS");
    const uint32_t padded = (dataLen + 3) & ~3u;
    stored = with32(stored, 4, 32 + padded) + data + QByteArray(qsizetype(padded - dataLen), '\0');

    QByteArray newer = whole;
    qToLittleEndian<uint16_t>(51, newer.data() + head + 16);
    QByteArray nothing = whole.left(seg);
    for (qsizetype at : {head + 24, head + 28, head + 40})
        nothing = with32(nothing, at, 0);

    return {
        row("thumbnail size", with32(whole, 4, u32(whole, 4) - 4), 16),
        row("event head size", bumped(whole, head + 4), 17),
        {"file version", newer, 12, says("the file was written by a newer version", 12),
         QStringLiteral("このプログラムより新しい版で保存されたファイルです")},
        row("event count", bumped(whole, head + 27), 39),
        row("data length", bumped(whole, head + 28), 39),
        row("segment count 0", with32(whole, head + 40, 0), 42),
        row("segment count", bumped(whole, head + 40), 39),
        row("segment length", bumped(whole, head + 44), 44),
        row("segment tag", bumped(whole, seg), 16),
        row("segment size", with32(whole, seg + 4, u32(whole, seg + 4) - 4), 39),
        row("segment offset", bumped(whole, seg + 8), 39),
        row("segment raw length", bumped(whole, seg + 12), 39),
        row("segment packed length", with32(whole, seg + 16, u32(whole, seg + 16) - 1), 39),
        row("a packed event byte", bumped(whole, seg + 28 + qsizetype(u32(whole, seg + 16)) / 2),
            39),
        {"a whole head that announces nothing", nothing, 42, says("it holds no events", 42),
         QStringLiteral("イベントがありません")},
        row("stored head size", with32(stored, 4, 32), 17),
        row("stored data length", bumped(stored, 29), 17),
        row("stored event count", bumped(stored, 27), 39),
        {"stored data cut", stored.left(stored.size() - 8), 9, says("the file is cut short", 9),
         QStringLiteral("ファイルが途中で切れています")},
    };
}
