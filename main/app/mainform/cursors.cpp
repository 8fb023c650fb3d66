/*
 * Supplies the mouse cursors by number and sets them on the document windows. TMainForm::cursor
 * takes the user's loaded cursor for its number and otherwise asks cursorShape, which looks the
 * number up in the name table, draws the picture on first use and keeps it in a cache. The names
 * are more than labels: drawCursor and variantMark derive the glyph from them. loadCursorFile
 * merely stores the cursor, so a call of cursor() has to follow before it shows.
 */
#include "app/mainform/cursors.h"

#include "app/mainform/main_form.h"
#include "platform/desktop/cursor_file.h"
#include "windows/shell_host.h"
#include "windows/toolform/layout_model.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

struct SCursorName
{
    int32_t number;
    const char *name;
};

// Each name must begin with the three characters "CR_", which drawCursor cuts off, and its ending
// can choose the mark. 38 has no row, so it yields an empty name.
constexpr SCursorName kCursors[] = {
    {5, "CR_SELECT"},           {6, "CR_SELECTPLUS"},       {7, "CR_SELECTMINUS"},
    {8, "CR_SELECTAND"},        {9, "CR_DRAG"},             {10, "CR_COPY"},
    {11, "CR_DELETE"},          {12, "CR_PENCIL"},          {13, "CR_ERASER"},
    {14, "CR_BRUSH"},           {15, "CR_AIRBRUSH"},        {16, "CR_BLUR"},
    {17, "CR_FINGERTIP"},       {18, "CR_SPREAD"},          {19, "CR_BURN"},
    {20, "CR_DODGE"},           {21, "CR_BUCKET"},          {22, "CR_MAGICWAND"},
    {23, "CR_MAGICWANDPLUS"},   {24, "CR_MAGICWANDMINUS"},  {25, "CR_MAGICWANDAND"},
    {26, "CR_MOVE"},            {27, "CR_TEXT"},            {28, "CR_SPUIT"},
    {29, "CR_SPUITPLUS"},       {30, "CR_SPUITMINUS"},      {31, "CR_GRABBER"},
    {32, "CR_ZOOMIN"},          {33, "CR_ZOOMOUT"},         {34, "CR_DETAIL"},
    {35, "CR_DETAILPLUS"},      {36, "CR_DETAILMINUS"},     {37, "CR_DETAILAND"},
    {39, "CR_TRANSFORMRECT"},   {40, "CR_TRANSFORMSCALE0"}, {41, "CR_TRANSFORMSCALE45"},
    {42, "CR_TRANSFORMSCALE90"}, {43, "CR_TRANSFORMSCALE135"}, {44, "CR_TRANSFORMROT0"},
    {45, "CR_TRANSFORMROT45"},  {46, "CR_TRANSFORMROT90"},  {47, "CR_TRANSFORMROT135"},
    {48, "CR_TRANSFORMROT180"}, {49, "CR_TRANSFORMROT225"}, {50, "CR_TRANSFORMROT270"},
    {51, "CR_TRANSFORMROT315"}, {52, "CR_TRANSFORMANCHOR"}, {53, "CR_TRANSFORMCTRL"},
};

// The mark beside the cross: +, - or & for the add, subtract and intersect variants.
QChar variantMark(const QString &name)
{
    // The zoom cursors carry no PLUS or MINUS ending and are therefore named outright.
    if (name.endsWith(QStringLiteral("PLUS")) || name == QStringLiteral("CR_ZOOMIN"))
        return QLatin1Char('+');
    if (name.endsWith(QStringLiteral("MINUS")) || name == QStringLiteral("CR_ZOOMOUT"))
        return QLatin1Char('-');
    if (name.endsWith(QStringLiteral("AND")))
        return QLatin1Char('&');
    return QChar();
}

QCursor drawCursor(int32_t n, const QString &name)
{
    QPixmap pm(32, 32);
    // A new pixmap has undefined contents, so it is cleared before anything is painted.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // A cross with a white outline stays visible over any canvas.
    for (int pass = 0; pass < 2; ++pass) {
        // White at width 3 goes first and black at width 1 over it; the other way round the white
        // would cover the black.
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        p.drawLine(0, 7, 14, 7);
        p.drawLine(7, 0, 7, 14);
    }
    // The tool's letter, and its variant mark, set it apart from the others.
    const QString body = name.mid(3);
    // "CR_PENCIL" becomes "PENCIL" and then "P"; "CR_SPUITPLUS" ends up as "S+" once its mark is
    // added.
    QString glyph = body.left(1);
    if (n >= 39)
        glyph = QStringLiteral("T");
    const QChar mark = variantMark(name);
    if (!mark.isNull())
        glyph += mark;
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    // Covers x 13 to 30 and y 14 to 27, which leaves room for the one-pixel shifts below inside
    // the 32 x 32 picture.
    const QRect box(13, 14, 18, 14);
    p.setPen(Qt::white);
    // Nine white copies, shifted by up to one pixel each way, form the outline under the black
    // glyph.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            p.drawText(box.translated(dx, dy), Qt::AlignCenter, glyph);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignCenter, glyph);
    // Painting has to end before the pixmap is handed to the cursor.
    p.end();
    // The hot spot (7, 7) is where the two lines cross; move both together.
    return QCursor(pm, 7, 7);
}

} // namespace

QString cursorResourceName(int32_t n)
{
    for (const SCursorName &c : kCursors)
        if (c.number == n)
            return QString::fromLatin1(c.name);
    return {};
}

QCursor cursorShape(int32_t n)
{
    if (n == kCursorHidden)
        return QCursor(Qt::BlankCursor);
    // Shared by all callers without a lock, and pixmaps belong to the GUI thread, so call this
    // from there. Numbers without a name return before the insert and take no entry.
    static QHash<int32_t, QCursor> cache;
    if (auto it = cache.constFind(n); it != cache.constEnd())
        return *it;
    const QString name = cursorResourceName(n);
    if (name.isEmpty())
        return QCursor(Qt::ArrowCursor);
    const QCursor c = drawCursor(n, name);
    cache.insert(n, c);
    return c;
}

// ---- the main window's cursors

void TMainForm::cursor(int32_t n)
{
    // Number 38 is the user's file; until one was read it shows as the arrow, as an unknown
    // number does.
    const QCursor c = n == kCursorFromFile && m_fileCursor ? *m_fileCursor : cursorShape(n);
    // The cursor goes to the inner widget, not to the subwindow, whose frame is left alone.
    // Windows opened after this call are not reached by it.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (QWidget *w = sub->widget())
            w->setCursor(c);
}

bool TMainForm::loadCursorFile(const QString &path)
{
    std::optional<SCursorImage> c = readCursorFile(path);
    // A file that cannot be read leaves an earlier loaded cursor in place.
    if (!c)
        return false;
    m_fileCursor = QCursor(QPixmap::fromImage(c->image), c->hotSpot.x(), c->hotSpot.y());
    return true;
}
