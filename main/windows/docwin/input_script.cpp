// Input scripts: the parser of one step a line, and the step applied to a window.
#include "windows/docwin/input_script.h"

#include "document/paper/paper.h"
#include "paint/brush/paint_modes.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/window_message.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"
#include "windows/tablet/wintab32.h"
#include "windows/toolform/palette_steps.h"
// ---- layer and mask views
#include "platform/desktop/messages.h"
#include "windows/toolform/layer_steps.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QStringList>
#include <QTabletEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The sub-kinds by their number, without the "tsk" prefix.
constexpr std::array<const char *, kToolSubKindCount> kSubKindNames = {
    "DrawLocus",
    "DrawLine",
    "DrawCurve",
    "DrawMultiLine",
    "DrawRectangle",
    "DrawEllipse",
    "DrawPolygon",
    "ChangePenSize",
    "Gradient",
    "FillRectangle",
    "FillEllipse",
    "FillPolygon",
    "FillLasso",
    "SeedFill",
    "SeedErase",
    "SelectRectangle",
    "SelectEllipse",
    "SelectPolygon",
    "SelectLasso",
    "SelectDragMove",
    "SelectKeyMove",
    "TransformSelection",
    "TransformLayer",
    "TransformSelectionWithLayer",
    "MagicWand",
    "LayerDragMove",
    "LayerKeyMove",
    "LayerDragMoveWithSelection",
    "LayerKeyMoveWithSelection",
    "FillText",
    "SelectText",
    "Trim",
    "SpuitForeground",
    "GrabberPosition",
    "GrabberRotation",
    "ZoomIn",
    "ZoomOut",
};

// Positions and steps beyond this are no input a window can get; refusing them keeps every sum
// of coordinates far from overflowing.
constexpr int32_t kMaxCoordinate = 1000000;

// Holds one script line while it is parsed. words[0] is the step's name, so index i is the i-th
// value after it. The checks return true when the word is good; otherwise they record an error and
// return false, so callers can chain them with &&. They index words without a bounds test, so
// count() or a size test has to come first.
struct CLineReader
{
    int32_t line;
    QStringList words;
    QString error;

    // Keeps the first error only, so a later failure on the same line cannot hide the original
    // cause. The result is false in either case, which lets callers write "return r.fail(...)".
    bool fail(const QString &what)
    {
        if (error.isEmpty())
            error = QStringLiteral("line %1: %2").arg(line).arg(what);
        return false;
    }
    // Checks how many values follow the step's name: "press L 10 20" has four words and so counts
    // as 3. Passing it is what makes the later word indexes valid.
    bool count(int32_t min, int32_t max)
    {
        const int32_t n = int32_t(words.size()) - 1;
        if (n < min)
            return fail(QStringLiteral("%1 needs %2 value(s)").arg(words[0]).arg(min));
        if (n > max)
            return fail(QStringLiteral("%1 takes at most %2 value(s)").arg(words[0]).arg(max));
        return true;
    }
    // Reads base 10 only, so "0x10" is refused, as is a number too large for 32 bits. out keeps
    // its old value when the check fails.
    bool integer(int i, int32_t min, int32_t max, int32_t &out)
    {
        bool ok = false;
        const int32_t v = words[i].toInt(&ok, 10);
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a whole number").arg(words[i]));
        if (v < min || v > max)
            return fail(QStringLiteral("%1 is outside %2..%3").arg(v).arg(min).arg(max));
        out = v;
        return true;
    }
    // T is deduced from min, max and out together, so all three must have the same type; callers
    // pass 3600.0f for a float field and name the type when the call should be explicit.
    template <typename T> bool real(int i, T min, T max, T &out)
    {
        bool ok = false;
        const T v = T(words[i].toDouble(&ok));
        if (!ok || !std::isfinite(v))
            return fail(QStringLiteral("\"%1\" is not a number").arg(words[i]));
        if (v < min || v > max)
            return fail(QStringLiteral("%1 is outside %2..%3").arg(words[i]).arg(min).arg(max));
        out = v;
        return true;
    }
    // Reads two neighbouring words as whole pixels. s is written after both have passed, so a bad
    // y does not leave a new x behind.
    bool position(int i, SInputStep &s)
    {
        int32_t x = 0, y = 0;
        if (!integer(i, -kMaxCoordinate, kMaxCoordinate, x) ||
            !integer(i + 1, -kMaxCoordinate, kMaxCoordinate, y))
            return false;
        s.x = x;
        s.y = y;
        return true;
    }
    // Reads the words from index from to the end of the line as modifiers, in free order. No words
    // at all is valid, and a repeated one changes nothing because the bits are combined with OR.
    bool modifiers(int from, SInputStep &s)
    {
        static const std::array<std::pair<const char *, uint8_t>, 5> kMods = {{
            {"shift", imShift},
            {"ctrl", imCtrl},
            {"alt", imAlt},
            {"space", imSpace},
            {"double", imDouble},
        }};
        for (int i = from; i < words.size(); ++i) {
            // Set by a match in the table; a word that matches no row ends the parse instead of
            // being skipped.
            bool known = false;
            for (const auto &[name, bit] : kMods)
                if (words[i] == QLatin1String(name)) {
                    s.mods = uint8_t(s.mods | bit);
                    known = true;
                }
            if (!known)
                return fail(QStringLiteral("unknown modifier \"%1\"").arg(words[i]));
        }
        return true;
    }
    // Two-way choice: isA becomes true for a and false for b, and stays untouched on a wrong word.
    // The comparison is case-sensitive, so "ON" is refused where "on" is meant.
    bool choice(int i, const char *a, const char *b, bool &isA)
    {
        if (words[i] == QLatin1String(a) || words[i] == QLatin1String(b)) {
            isA = words[i] == QLatin1String(a);
            return true;
        }
        return fail(QStringLiteral("%1 takes %2 or %3, not \"%4\"").arg(words[0], a, b, words[i]));
    }
};

// Text tool (text_tool.cpp)
// Words separated by blanks; a word in double quotes keeps its blanks and may be empty, with \n a
// new line, \" a quote and \\ a backslash. An unquoted # starts a comment.
bool splitQuotedWords(QStringView text, CLineReader &r)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text[i].isSpace())
            ++i;
        // Reached between words, so a # here starts a comment that runs to the end of the line.
        if (i >= n || text[i] == u'#')
            break;
        QString word;
        if (text[i] != u'"') {
            // An unquoted word also ends at #, so 12#note gives the word 12, and the next turn of
            // the outer loop stops at the #. A quote in the middle of such a word is an ordinary
            // character.
            while (i < n && !text[i].isSpace() && text[i] != u'#')
                word += text[i++];
            r.words.push_back(word);
            continue;
        }
        // Steps over the opening quote; from here on blanks and # belong to the word.
        ++i;
        bool closed = false;
        while (i < n) {
            const QChar c = text[i++];
            if (c == u'"') {
                closed = true;
                break;
            }
            // A backslash as the very last character has nothing to escape and is kept as text.
            // The loop then ends with no closing quote, so the line is refused below.
            if (c != u'\\' || i >= n) {
                word += c;
                continue;
            }
            const QChar e = text[i++];
            if (e == u'n')
                word += u'\n';
            else if (e == u'"' || e == u'\\')
                word += e;
            else
                return r.fail(QStringLiteral("unknown escape \"\\%1\"").arg(e));
        }
        // Tells the two ways out of the loop apart: a closing quote, or the end of the text.
        if (!closed)
            return r.fail(QStringLiteral("a quoted word is not closed"));
        // Pushed even when empty, so that "" keeps its place and the words after it keep their
        // indexes.
        r.words.push_back(word);
    }
    return true;
}

// text X Y "TEXT" "FACE" SIZE [bold] [italic] [vertical] [spacing N] [leading N] [mask] [at X Y]
bool parseTextWords(CLineReader &r, SInputStep &s)
{
    // Reads the five fixed values first, then the options in whatever order they come. When an
    // option with a value is repeated, the last one wins.
    s.kind = eInputStepKind::Text;
    SInputTextStep &t = s.textStep;
    int32_t x = 0, y = 0;
    // The upper limit is the fixed values plus each option once: 5, four single words, spacing and
    // leading with 2 words each, and at with 3, which makes 5 + 4 + 4 + 3 = 16. count() runs
    // first, so words 1 to 5 exist when they are read.
    if (!r.count(5, 16) || !r.integer(1, -kMaxCoordinate, kMaxCoordinate, x) ||
        !r.integer(2, -kMaxCoordinate, kMaxCoordinate, y) || !r.integer(5, 1, 999, t.size))
        return false;
    s.x = x;
    s.y = y;
    t.text = r.words[3];
    t.face = r.words[4];
    for (int i = 6; i < r.words.size(); ++i) {
        const QString &o = r.words[i];
        if (o == QLatin1String("bold"))
            t.bold = true;
        else if (o == QLatin1String("italic"))
            t.italic = true;
        else if (o == QLatin1String("vertical"))
            t.vertical = true;
        else if (o == QLatin1String("mask"))
            t.mask = true;
        else if (o == QLatin1String("spacing") || o == QLatin1String("leading")) {
            // The total count does not show that this option has its value: in a line ending in
            // "spacing" there is no word after it, and reading words[i + 1] would run past the
            // list.
            if (i + 1 >= r.words.size())
                return r.fail(QStringLiteral("%1 needs a value").arg(o));
            // Advancing i here consumes the value, so the loop does not take the number for the
            // next option.
            if (!r.integer(++i, -999, 999, o == QLatin1String("spacing") ? t.spacing : t.leading))
                return false;
        } else if (o == QLatin1String("at")) {
            // Both coordinates must be present: with i at "at", the words i + 1 and i + 2 are
            // needed.
            if (i + 2 >= r.words.size())
                return r.fail(QStringLiteral("at needs a point"));
            t.moved = true;
            // The || guarantees the order of the two increments: x is taken first, then y.
            if (!r.integer(++i, -kMaxCoordinate, kMaxCoordinate, t.moveTo.x) ||
                !r.integer(++i, -kMaxCoordinate, kMaxCoordinate, t.moveTo.y))
                return false;
        } else
            return r.fail(QStringLiteral("unknown text option \"%1\"").arg(o));
    }
    return true;
}

// Turns the words of one line into a step, chosen by the first word. A branch sets s.kind before
// it checks the values, so s can be half filled when the result is false; the callers then drop
// it. The order of the palette branches matters, because the layer views get the first look at
// names that the tool window also handles. The caller guarantees at least one word.
bool parseWords(CLineReader &r, SInputStep &s)
{
    // Refers into r.words, so it must not be used once r.words has been replaced, as the zoom
    // branch does.
    const QString &w = r.words[0];
    if (w == QLatin1String("press") || w == QLatin1String("release")) {
        s.kind = w == QLatin1String("press") ? eInputStepKind::Press : eInputStepKind::Release;
        // Button, x and y, then room for the five modifiers.
        if (!r.count(3, 3 + 5))
            return false;
        const QString &b = r.words[1];
        if (b == QLatin1String("L"))
            s.button = eInputButton::Left;
        else if (b == QLatin1String("R"))
            s.button = eInputButton::Right;
        else if (b == QLatin1String("M"))
            s.button = eInputButton::Middle;
        else
            return r.fail(QStringLiteral("%1 takes the button L, R or M, not \"%2\"").arg(w, b));
        return r.position(2, s) && r.modifiers(4, s);
    }
    if (w == QLatin1String("move")) {
        s.kind = eInputStepKind::Move;
        return r.count(2, 2 + 5) && r.position(1, s) && r.modifiers(3, s);
    }
    if (w == QLatin1String("tablet")) {
        s.kind = eInputStepKind::Tablet;
        // A double, so that T is deduced as double for the coordinates. Pen positions may
        // therefore have fractions, unlike the whole pixels of press, release and move.
        const double range = kMaxCoordinate;
        if (!r.count(3, 4) || !r.real(1, -range, range, s.x) || !r.real(2, -range, range, s.y) ||
            !r.real(3, 0.0, 1.0, s.pressure))
            return false;
        // With five words the last one can only be "eraser"; the word count alone then decides the
        // flag below.
        if (r.words.size() == 5 && r.words[4] != QLatin1String("eraser"))
            return r.fail(QStringLiteral("tablet takes \"eraser\" last, not \"%1\"").arg(r.words[4]));
        s.on = r.words.size() == 5;
        return true;
    }
    if (w == QLatin1String("proximity")) {
        s.kind = eInputStepKind::Proximity;
        return r.count(1, 1) && r.choice(1, "in", "out", s.on);
    }
    if (w == QLatin1String("key")) {
        s.kind = eInputStepKind::Key;
        if (!r.count(2, 3) || !r.choice(1, "down", "up", s.on))
            return false;
        // Accepts a key's name or its numeric code.
        const std::optional<int32_t> vk = virtualKeyFromName(r.words[2]);
        if (!vk)
            return r.fail(QStringLiteral("unknown key \"%1\"").arg(r.words[2]));
        s.vk = *vk;
        if (r.words.size() == 4 && r.words[3] != QLatin1String("repeat"))
            return r.fail(QStringLiteral("key takes \"repeat\" last, not \"%1\"").arg(r.words[3]));
        // "repeat" is accepted after "up" as well, but has an effect only on a key going down.
        s.repeat = r.words.size() == 4;
        return true;
    }
    if (w == QLatin1String("tool")) {
        s.kind = eInputStepKind::Tool;
        if (!r.count(1, 1))
            return false;
        const std::optional<TToolSubKind> k = toolSubKindFromName(r.words[1]);
        if (!k)
            return r.fail(QStringLiteral("unknown tool \"%1\"").arg(r.words[1]));
        s.subKind = *k;
        return true;
    }
    if (w == QLatin1String("level")) {
        s.kind = eInputStepKind::Level;
        int32_t n = 0;
        // The range lets 3 through, although no level has that number; the default case below
        // refuses it with a message that lists the valid ones.
        if (!r.count(1, 1) || !r.integer(1, 1, 5, n))
            return false;
        switch (n) {
        case 1:
            s.level = ePaintLevel::PAINT_LEVEL_qZ1;
            return true;
        case 2:
            s.level = ePaintLevel::PAINT_LEVEL_qZ2;
            return true;
        case 4:
            s.level = ePaintLevel::PAINT_LEVEL_qZ4;
            return true;
        case 5:
            s.level = ePaintLevel::PAINT_LEVEL_qZ5;
            return true;
        default:
            return r.fail(QStringLiteral("level takes 1, 2, 4 or 5, not %1").arg(n));
        }
    }
    if (w == QLatin1String("zoom")) {
        s.kind = eInputStepKind::Zoom;
        if (!r.count(1, 1))
            return false;
        // Empty parts are kept: "3:" splits into "3" and "", passes the size test and is then
        // refused as not a whole number.
        const QStringList parts = r.words[1].split(u':');
        if (parts.size() != 2)
            return r.fail(QStringLiteral("zoom takes N:D, not \"%1\"").arg(r.words[1]));
        // Replacing the words lets integer() check both halves with its usual messages: "zoom 3:2"
        // becomes zoom, 3, 2 and gives num 3 and den 2. w refers into the old list and is invalid
        // after this line.
        r.words = QStringList{w, parts[0], parts[1]};
        return r.integer(1, 1, 1000, s.num) && r.integer(2, 1, 1000, s.den);
    }
    if (w == QLatin1String("rotate")) {
        s.kind = eInputStepKind::Rotate;
        return r.count(1, 1) && r.real(1, -3600.0f, 3600.0f, s.degrees);
    }
    if (w == QLatin1String("scroll")) {
        s.kind = eInputStepKind::Scroll;
        return r.count(2, 2) && r.integer(1, -kMaxCoordinate, kMaxCoordinate, s.dx) &&
               r.integer(2, -kMaxCoordinate, kMaxCoordinate, s.dy);
    }
    if (w == QLatin1String("hscroll") || w == QLatin1String("vscroll")) {
        s.kind = w == QLatin1String("hscroll") ? eInputStepKind::HScrollBar
                                                : eInputStepKind::VScrollBar;
        // The index in this table becomes the step's scrollCode, which is later cast to
        // TScrollCode. The order must therefore match that enumeration; adding or moving a name
        // shifts the codes behind it.
        static const std::array<const char *, 9> kCodes = {
            "lineup", "linedown", "pageup", "pagedown", "position",
            "track",  "top",      "bottom", "endscroll",
        };
        if (!r.count(2, 2))
            return false;
        const auto code = std::find_if(kCodes.begin(), kCodes.end(), [&](const char *c) {
            return r.words[1] == QLatin1String(c);
        });
        if (code == kCodes.end())
            return r.fail(QStringLiteral("unknown scroll code \"%1\"").arg(r.words[1]));
        s.scrollCode = uint8_t(code - kCodes.begin());
        // The scroll position travels in dx for both bars.
        return r.integer(2, -kMaxCoordinate, kMaxCoordinate, s.dx);
    }
    if (w == QLatin1String("grid")) {
        s.kind = eInputStepKind::Grid;
        if (!r.count(1, 1))
            return false;
        // Tested before the number, because "off" would fail as an integer.
        if (r.words[1] == QLatin1String("off")) {
            s.on = false;
            return true;
        }
        s.on = true;
        // One number stands for both sides of a grid cell.
        return r.integer(1, 2, 10000, s.dx);
    }
    if (w == QLatin1String("snap")) {
        s.kind = eInputStepKind::Snap;
        return r.count(1, 1) && r.choice(1, "on", "off", s.on);
    }
    if (w == QLatin1String("client")) {
        s.kind = eInputStepKind::Client;
        // dx and dy carry the client width and height here, not a distance.
        return r.count(2, 2) && r.integer(1, 0, 20000, s.dx) && r.integer(2, 0, 20000, s.dy);
    }
    // Free transform (free_transform.cpp)
    if (w == QLatin1String("transform")) {
        s.kind = eInputStepKind::Transform;
        return r.count(1, 1) && r.choice(1, "select", "layer", s.on);
    }
    // Text tool (text_tool.cpp)
    if (w == QLatin1String("text"))
        return parseTextWords(r, s);
    // Layer and mask views (toolform/layer_steps.cpp)
    if (w == QLatin1String("answer")) {
        s.kind = eInputStepKind::Answer;
        return r.count(1, 1) && r.choice(1, "yes", "no", s.on);
    }
    // The size test guards words[1]. A lone "palette" skips this block and gets its error from the
    // count in the tool window's branch.
    if (w == QLatin1String("palette") && r.words.size() >= 2) {
        const QString &op = r.words[1];
        // Shared by enter and exit, which differ only in the step number. For the palette steps
        // num holds the operation, as an eLayerStep or an ePaletteStep depending on kind.
        auto field = [&](eLayerStep k) {
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(k);
            if (!r.count(2, 2))
                return false;
            s.name = r.words[2];
            // fail() returns false, so an unknown name both records the error and gives the
            // result.
            return isLayerFieldName(s.name) ||
                   r.fail(QStringLiteral("unknown field \"%1\"").arg(s.name));
        };
        if (op == QLatin1String("enter"))
            return field(eLayerStep::Enter);
        if (op == QLatin1String("exit"))
            return field(eLayerStep::Exit);
        if (op == QLatin1String("wait")) {
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(eLayerStep::Wait);
            return r.count(2, 2) && r.integer(2, 0, 3600000, s.dx);
        }
        if (op == QLatin1String("blend")) {
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(eLayerStep::Blend);
            if (!r.count(2, 2))
                return false;
            const std::optional<int32_t> m = blendModeFromName(r.words[2]);
            if (!m)
                return r.fail(QStringLiteral("unknown blend mode \"%1\"").arg(r.words[2]));
            // dx carries the blend mode's number.
            s.dx = *m;
            return true;
        }
        if (op == QLatin1String("drop")) {
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(eLayerStep::Drop);
            if (!r.count(3, 3))
                return false;
            s.name = r.words[2];
            if (s.name != QLatin1String("layer") && s.name != QLatin1String("mask"))
                return r.fail(QStringLiteral("drop takes layer or mask, not \"%1\"").arg(s.name));
            const std::optional<int32_t> b = dropButtonFromName(r.words[3]);
            if (!b)
                return r.fail(QStringLiteral("unknown button \"%1\"").arg(r.words[3]));
            // The name tells what is dropped and dx on which button.
            s.dx = *b;
            return true;
        }
        // The layer views' own buttons and field; the tool window's others follow below.
        if (op == QLatin1String("click") && r.words.size() >= 3 &&
            layerButtonFromName(r.words[2])) {
            // Reached only for a button the layer views know. Other names fall through to the tool
            // window's click below, so a name known to both goes to the layer views.
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(eLayerStep::Click);
            s.name = r.words[2];
            s.dx = *layerButtonFromName(s.name);
            // Operation and button, then at most one modifier.
            return r.count(2, 3) && r.modifiers(3, s);
        }
        // Claimed only for a layer field's name; another name goes on to the tool window's value
        // branch.
        if (op == QLatin1String("value") && r.words.size() >= 3 && isLayerFieldName(r.words[2])) {
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(eLayerStep::Value);
            s.name = r.words[2];
            return r.count(3, 3) && r.real<float>(3, -100000.0f, 100000.0f, s.degrees);
        }
        if (op == QLatin1String("drag")) {
            s.kind = eInputStepKind::PaletteView;
            s.num = int32_t(eLayerStep::Drag);
            // The operation and the label count as two, so a drag has between 1 and 998 values.
            if (!r.count(3, 1000))
                return false;
            s.name = r.words[2];
            if (!isDragLabelName(s.name))
                return r.fail(QStringLiteral("unknown label \"%1\"").arg(s.name));
            // The values are kept in script order, and the first bad one ends the parse.
            for (int i = 3; i < r.words.size(); ++i) {
                float p = 0;
                if (!r.real<float>(i, -100000.0f, 100000.0f, p))
                    return false;
                s.values.push_back(p);
            }
            return true;
        }
    }
    // Tool window (toolform/palette_steps.cpp)
    if (w == QLatin1String("palette")) {
        s.kind = eInputStepKind::Palette;
        // Makes words 1 and 2 available to the branches below and sets the outer limit. Most
        // operations narrow it with a count of their own; key does not, so it can have 6 - 2 = 4
        // modifiers.
        if (!r.count(2, 6))
            return false;
        const QString &op = r.words[1];
        s.name = r.words[2];
        if (op == QLatin1String("detail")) {
            s.num = int32_t(ePaletteStep::Detail);
            if (!toolDetailFromName(s.name))
                return r.fail(QStringLiteral("unknown tool detail \"%1\"").arg(s.name));
            return r.count(2, 2);
        }
        if (op == QLatin1String("key")) {
            s.num = int32_t(ePaletteStep::Key);
            const std::optional<int32_t> vk = virtualKeyFromName(s.name);
            if (!vk)
                return r.fail(QStringLiteral("unknown key \"%1\"").arg(s.name));
            s.vk = *vk;
            return r.modifiers(3, s);
        }
        if (op == QLatin1String("value")) {
            s.num = int32_t(ePaletteStep::Value);
            if (!isPaletteModelName(s.name))
                return r.fail(QStringLiteral("unknown value \"%1\"").arg(s.name));
            return r.count(3, 3) && r.real<float>(3, -100000.0f, 100000.0f, s.degrees);
        }
        if (op == QLatin1String("click")) {
            s.num = int32_t(ePaletteStep::Click);
            if (!isPaletteControlName(s.name))
                return r.fail(QStringLiteral("unknown control \"%1\"").arg(s.name));
            return r.count(2, 2);
        }
        return r.fail(QStringLiteral("palette takes detail, key, value or click, not \"%1\"").arg(op));
    }
    // Steps without values; an extra word after them is an error.
    static const std::array<std::pair<const char *, eInputStepKind>, 6> kPlain = {{
        {"tick", eInputStepKind::Tick},
        {"mirror", eInputStepKind::Mirror},
        {"undo", eInputStepKind::Undo},
        {"redo", eInputStepKind::Redo},
        {"activate", eInputStepKind::Activate},
        {"deactivate", eInputStepKind::Deactivate},
    }};
    for (const auto &[name, kind] : kPlain)
        if (w == QLatin1String(name)) {
            s.kind = kind;
            return r.count(0, 0);
        }
    return r.fail(QStringLiteral("unknown step \"%1\"").arg(w));
}

} // namespace

// Accepts the number or the name, with or without "tsk" and in either case: "13", "SeedFill" and
// "tskseedfill" give the same sub-kind.
std::optional<TToolSubKind> toolSubKindFromName(QStringView name)
{
    bool ok = false;
    const int n = name.toInt(&ok, 10);
    // A word that is a number is settled here: one out of range gives nothing and is not tried as
    // a name.
    if (ok)
        return n >= 0 && n < kToolSubKindCount ? std::optional(TToolSubKind(n)) : std::nullopt;
    if (name.startsWith(QLatin1String("tsk"), Qt::CaseInsensitive))
        name = name.mid(3);
    // The index is the sub-kind's number, so the name table must stay in the order of
    // TToolSubKind.
    for (size_t i = 0; i < kSubKindNames.size(); ++i)
        if (name.compare(QLatin1String(kSubKindNames[i]), Qt::CaseInsensitive) == 0)
            return TToolSubKind(i);
    return std::nullopt;
}

// Takes a code from 1 to 254 or a key's name. Longer words are tried as a number first, then
// compared with the names.
std::optional<int32_t> virtualKeyFromName(QStringView name)
{
    bool ok = false;
    // Base 0: "0x2E" as hex, "46" as decimal. A single digit is the digit key's name below.
    if (name.size() > 1) {
        // Base 0 also reads a leading zero as octal, so "010" is code 8.
        const int n = name.toInt(&ok, 0);
        if (ok)
            return n >= 1 && n <= 254 ? std::optional(n) : std::nullopt;
    }
    // Goes upwards, so when two codes have the same name the lower one is returned.
    for (int32_t vk = 1; vk <= 254; ++vk) {
        QString text;
        // Blanks are removed from the key's name because a script word cannot contain any; a
        // two-word name is written as one word.
        if (keyNameOfVk(vk, text) &&
            name.compare(text.remove(u' '), Qt::CaseInsensitive) == 0)
            return vk;
    }
    return std::nullopt;
}

// Has three results: true with a step, true without one for a blank or comment line, and false
// with error set. Callers must test step even after true.
bool parseInputStep(QStringView text, int32_t line, std::optional<SInputStep> &step,
                    QString &error)
{
    step.reset();
    // Text tool (text_tool.cpp): its words may be quoted
    if (text.trimmed().startsWith(QLatin1String("text ")) ||
        text.trimmed().startsWith(QLatin1String("text\t"))) {
        // Text lines need their own splitter: the plain path below would cut a quoted text at #
        // and shrink its runs of blanks. A bare "text" does not match the test above and fails in
        // the plain path for its missing values.
        CLineReader q{line, {}, {}};
        if (!splitQuotedWords(text, q)) {
            error = q.error;
            return false;
        }
        SInputStep s;
        s.line = line;
        if (!parseWords(q, s)) {
            error = q.error;
            return false;
        }
        step = s;
        return true;
    }
    // Outside text lines there are no quotes, so the first # ends the line wherever it stands.
    const qsizetype hash = text.indexOf(u'#');
    if (hash >= 0)
        text = text.left(hash);
    // simplified() turns tabs and runs of blanks into single blanks and drops a carriage return at
    // the end, so files with Windows line ends parse too. Skipping empty parts makes a blank line
    // an empty list instead of one empty word.
    CLineReader r{line, text.toString().simplified().split(u' ', Qt::SkipEmptyParts), {}};
    if (r.words.isEmpty())
        return true;
    SInputStep s;
    s.line = line;
    if (!parseWords(r, s)) {
        error = r.error;
        return false;
    }
    step = s;
    return true;
}

// All or nothing: the first bad line empties steps and stops, so a caller does not run the first
// half of a broken script.
bool parseInputScript(const QString &text, std::vector<SInputStep> &steps, QString &error)
{
    steps.clear();
    int32_t line = 0;
    for (QStringView l : QStringView(text).split(u'\n')) {
        std::optional<SInputStep> s;
        // The number goes up for blank and comment lines too, so errors name the line as an editor
        // counts it, from 1.
        if (!parseInputStep(l, ++line, s, error)) {
            steps.clear();
            return false;
        }
        if (s)
            steps.push_back(*s);
    }
    return true;
}

namespace {

// The key code under which the button's state is kept, so that isKeyDown can answer for buttons as
// it does for keys. mouseButton() gives the same button as the window's handlers expect it.
int32_t buttonKey(eInputButton b)
{
    switch (b) {
    case eInputButton::Right:
        return VK_RBUTTON;
    case eInputButton::Middle:
        return VK_MBUTTON;
    default:
        return VK_LBUTTON;
    }
}

TMouseButton mouseButton(eInputButton b)
{
    switch (b) {
    case eInputButton::Right:
        return TMouseButton::mbRight;
    case eInputButton::Middle:
        return TMouseButton::mbMiddle;
    default:
        return TMouseButton::mbLeft;
    }
}

// The modifiers a pointer step names are held while it runs, on top of what is held already.
class CHeldModifiers
{
  public:
    // Presses just the keys that are not down yet and remembers them. If an earlier key step holds
    // Shift and the pointer step names shift too, Shift is not recorded here and stays down
    // afterwards. imDouble has no key and is left to shiftState().
    explicit CHeldModifiers(uint8_t mods)
    {
        const std::array<std::pair<uint8_t, int32_t>, 4> keys = {{
            {imShift, VK_SHIFT},
            {imCtrl, VK_CONTROL},
            {imAlt, VK_MENU},
            {imSpace, VK_SPACE},
        }};
        for (const auto &[bit, vk] : keys)
            if ((mods & bit) != 0 && !isKeyDown(vk)) {
                setKeyDown(vk, true);
                m_pressed.push_back(vk);
            }
    }
    // Gives back exactly what the constructor pressed.
    ~CHeldModifiers()
    {
        for (int32_t vk : m_pressed)
            setKeyDown(vk, false);
    }
    // A copy would release the same keys a second time, perhaps after a later step had pressed
    // them.
    CHeldModifiers(const CHeldModifiers &) = delete;
    CHeldModifiers &operator=(const CHeldModifiers &) = delete;

  private:
    std::vector<int32_t> m_pressed;
};

// The shift state of a pointer event: held modifiers and buttons (the pressed button included,
// the released one not), and the double click.
TShiftState shiftState(uint8_t mods)
{
    // Built from the current key state, so the caller must update that state before it asks.
    uint8_t b = 0;
    if (isKeyDown(VK_SHIFT))
        b |= TShiftState::ssShift;
    if (isKeyDown(VK_CONTROL))
        b |= TShiftState::ssCtrl;
    if (isKeyDown(VK_MENU))
        b |= TShiftState::ssAlt;
    if (isKeyDown(VK_LBUTTON))
        b |= TShiftState::ssLeft;
    if (isKeyDown(VK_RBUTTON))
        b |= TShiftState::ssRight;
    if (isKeyDown(VK_MBUTTON))
        b |= TShiftState::ssMiddle;
    // No key stands for a double click; it comes from the step alone.
    if ((mods & imDouble) != 0)
        b |= TShiftState::ssDouble;
    return TShiftState(b);
}

bool pointerStep(TDrawWindow &w, const SInputStep &s)
{
    // Must live until the handler has returned, since the handler may ask for the key state
    // itself.
    const CHeldModifiers held(s.mods);
    const int32_t x = int32_t(s.x), y = int32_t(s.y);
    switch (s.kind) {
    case eInputStepKind::Press:
        // Set before shiftState() runs, so the press reports its own button. The button stays down
        // after this step, which is how the moves that follow carry it, until a release step
        // clears it.
        setKeyDown(buttonKey(s.button), true);
        w.FormMouseDown(mouseButton(s.button), shiftState(s.mods), x, y);
        break;
    case eInputStepKind::Release:
        // Cleared first, so the release no longer reports this button while others still held
        // remain in the state.
        setKeyDown(buttonKey(s.button), false);
        w.FormMouseUp(mouseButton(s.button), shiftState(s.mods), x, y);
        break;
    default:
        w.FormMouseMove(shiftState(s.mods), x, y);
        break;
    }
    return true;
}

// Key messages as the widget sends them: with Alt held (or for F10 and Alt itself) the system
// key messages. Bit 30 of the key data marks a repeat; a key-up has bits 30 and 31 and the
// modifiers without the buttons.
bool keyStep(TDrawWindow &w, const SInputStep &s)
{
    const uint32_t vk = uint32_t(s.vk);
    // Decided before the key state changes. When Alt goes down it is not yet marked as held, which
    // is why it is tested by its own code; VK_F1 + 9 is F10.
    const bool sys = s.vk == VK_F1 + 9 || s.vk == VK_MENU || isKeyDown(VK_MENU);
    if (s.on) {
        // The state is set before the message, so a handler that asks about this key finds it
        // down.
        setKeyDown(s.vk, true);
        const uint32_t data = s.repeat ? 1u << 30 : 0;
        if (sys)
            w.sysKeyDownMessage(vk, data);
        else
            w.keyDownMessage(vk, data);
    } else {
        // Cleared before shiftState(0) is read below, so letting go of Shift reports a state
        // without Shift.
        setKeyDown(s.vk, false);
        if (sys)
            w.sysKeyUpMessage(vk, (1u << 30) | (1u << 31));
        else
            w.FormKeyUp(vk, TShiftState(uint8_t(shiftState(0).bits & (TShiftState::ssShift |
                                                                      TShiftState::ssAlt |
                                                                      TShiftState::ssCtrl))));
    }
    return true;
}

// The pen ends a tablet reports; made once, kept for the process (Qt holds on to devices).
const QPointingDevice *penDevice(bool eraser)
{
    // Both devices are made on the first call, whichever end is asked for. Their different ids and
    // pointer types keep the pen and the eraser apart as two devices.
    static const QPointingDevice *pen =
        new QPointingDevice(QStringLiteral("input script pen"), 0x5C0001,
                            QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure,
                            1, 3);
    static const QPointingDevice *rubber = new QPointingDevice(
        QStringLiteral("input script eraser"), 0x5C0002, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Eraser,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return eraser ? rubber : pen;
}

// A pen event handed to the process's tablet, whose context queues its packet and posts the
// message to its window; the message is delivered at once.
bool penEvent(QEvent::Type type, const QPointF &screen, qreal pressure, bool eraser)
{
    TWinTab32 *tab = mainForm().tablet();
    // Without an open tablet, a window to send to and a running application the event has no
    // receiver, so the step reports failure.
    if (!tab || !tab->isOpened() || !tab->m_hwnd || !QCoreApplication::instance())
        return false;
    QObject *target = tab->m_hwnd;
    // Coming near or leaving has no contact, so no button and no pressure are sent.
    if (type == QEvent::TabletEnterProximity || type == QEvent::TabletLeaveProximity) {
        QTabletEvent ev(type, penDevice(eraser), screen, screen, 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                        Qt::NoButton, Qt::NoButton);
        QCoreApplication::sendEvent(target, &ev);
    } else {
        // Lifting the tip is a release: its packet carries no pressure.
        const bool up = type == QEvent::TabletRelease;
        // While the tip is down the left button counts as held; on release the button is the cause
        // of the event but no longer among those held.
        QTabletEvent ev(type, penDevice(eraser), screen, screen, up ? 0 : pressure, 0, 0, 0, 0, 0,
                        Qt::NoModifier, Qt::LeftButton, up ? Qt::NoButton : Qt::LeftButton);
        QCoreApplication::sendEvent(target, &ev);
    }
    // The packet's message was posted, not sent, and would otherwise wait for the event loop.
    // Delivering it here lets the next step see its effect; only messages of this type for this
    // target are taken out of the queue.
    QCoreApplication::sendPostedEvents(target, TWindowMessageEvent::eventType());
    return true;
}

} // namespace

// Carries out one parsed step. The result is false when the called function reports failure or the
// tool did not change; steps whose calls report nothing give true. Values are not checked again
// here, so a step built by hand must keep to the parser's ranges.
bool applyInputStep(TDrawWindow &w, const SInputStep &s)
{
    switch (s.kind) {
    case eInputStepKind::Press:
    case eInputStepKind::Release:
    case eInputStepKind::Move:
        return pointerStep(w, s);
    case eInputStepKind::Tablet:
        // Contact is sent as a move from the first step on, with no separate press event. Zero
        // pressure means that the tip is lifted: "tablet 5 5 0" sends a release.
        return penEvent(s.pressure > 0 ? QEvent::TabletMove : QEvent::TabletRelease,
                        QPointF(s.x, s.y), s.pressure, s.on);
    case eInputStepKind::Proximity:
        // Uses the pen device and a zero position, because a proximity step names neither an end
        // nor a point.
        return penEvent(s.on ? QEvent::TabletEnterProximity : QEvent::TabletLeaveProximity,
                        QPointF(), 0, false);
    case eInputStepKind::Key:
        return keyStep(w, s);
    case eInputStepKind::Tool:
        // The change is read back on the next line, so a switch that did not take place makes the
        // step fail.
        mainForm().toolForm().ChangeToolSubMode(s.subKind, true);
        return mainForm().toolForm().FToolSubMode() == s.subKind;
    case eInputStepKind::Level:
        return w.switchPaintLevel(s.level);
    case eInputStepKind::Tick:
        // Fires the auto-scroll timer by hand, so a script decides when a tick happens instead of
        // waiting for the clock.
        w.TimerAutoScroll.fire();
        return true;
    case eInputStepKind::Zoom:
        w.changeZoom(s.num, s.den, false);
        return true;
    case eInputStepKind::Rotate:
        w.dispatchRotate(s.degrees, true);
        return true;
    case eInputStepKind::Mirror:
        w.dispatchReverse(true);
        return true;
    case eInputStepKind::Scroll:
        w.scrollViewBy(s.dx, s.dy);
        return true;
    case eInputStepKind::Undo:
        return w.Undo();
    case eInputStepKind::Redo:
        return w.Redo();
    case eInputStepKind::Activate:
        w.FormActivate();
        return true;
    case eInputStepKind::Deactivate:
        w.FormDeactivate();
        return true;
    case eInputStepKind::HScrollBar:
        // The cast relies on the order of the code names in the parser.
        w.ScrollBar1Scroll(TScrollCode(s.scrollCode), s.dx);
        return true;
    case eInputStepKind::VScrollBar:
        w.ScrollBar2Scroll(TScrollCode(s.scrollCode), s.dx);
        return true;
    case eInputStepKind::Grid:
        // On uses dx for both sides of a cell. Off passes the paper's present size back, so
        // switching the grid off does not lose it.
        if (s.on)
            w.paper->SetGrid(true, s.dx, s.dx, false);
        else
            w.paper->SetGrid(false, w.paper->m_gridSize.x, w.paper->m_gridSize.y, false);
        return true;
    case eInputStepKind::Snap:
        // changeSnap() takes no wanted state, so it is called only when the present one differs;
        // "snap on" twice leaves snapping on.
        if (w.bSnap != s.on)
            w.changeSnap();
        return true;
    case eInputStepKind::Client:
        w.FormResize({s.dx, s.dy});
        return true;
    // Free transform (free_transform.cpp)
    case eInputStepKind::Transform:
        return s.on ? w.transformSelect() : w.transformLayer();
    // Text tool (text_tool.cpp)
    case eInputStepKind::Text:
        return applyTextStep(w, s);
    // Tool window (toolform/palette_steps.cpp)
    case eInputStepKind::Palette:
        return applyPaletteStep(s);
    // Layer and mask views (toolform/layer_steps.cpp)
    case eInputStepKind::PaletteView:
        return applyLayerStep(s);
    case eInputStepKind::Answer:
        setScriptAnswer(s.on ? kavrin::mrYes : kavrin::mrNo);
        return true;
    }
    // Reached only for a kind that has no case above.
    return false;
}

// Opens the process's tablet with this object as the receiver of its messages, which also makes it
// the target penEvent() needs. False when there is no tablet or it does not open.
bool CHeadlessTabletTarget::open()
{
    TWinTab32 *tab = mainForm().tablet();
    return tab && tab->Open(this);
}

// Stands in for a window as the tablet's receiver and passes its messages on to a drawing window.
bool CHeadlessTabletTarget::event(QEvent *e)
{
    if (e->type() != TWindowMessageEvent::eventType())
        return QObject::event(e);
    // The active window is looked up for each message, so a change of window between two pen steps
    // takes effect at once. With no active window the message is dropped, yet still counts as
    // handled.
    if (TDrawWindow *w = mainForm().activeWindow())
        w->tabletMessage(static_cast<TWindowMessageEvent *>(e)->message());
    return true;
}
