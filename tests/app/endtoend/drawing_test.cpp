// Drawing as a person draws: a new document from the File menu, strokes with the mouse and a pen,
// undo and redo by their keys, a rectangle selection cleared with Delete, a filter from the
// filter menu and its repeat, the free transform committed with Enter, and the layer palette's
// buttons and fields.
#include "app/endtoend/end_to_end.h"

#include "app/mainform/status_texts.h"
#include "document/paper/headless.h"
#include "platform/tablet/wintab.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/popup_sliders.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/toolform/tool_form.h"

#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace endtoend;

namespace {

struct EndToEndDrawing : ::testing::Test
{
    EndToEndDrawing()
    {
        // The machine has a pen tablet.
        SWintabTestSetup tablet;
        tablet.present = true;
        setWintabTestSetup(tablet);
    }
    ~EndToEndDrawing() override
    {
        program.kill();
        resetWintab();
    }

    // Dark pixels of column x of a picture (a stroke's width where it crosses the column).
    static int darkInColumn(const QImage &picture, int x)
    {
        int n = 0;
        for (int y = 0; y < picture.height(); ++y)
            n += qGray(picture.pixel(x, y)) < 128;
        return n;
    }
    // Pixels of picture that differ from before inside and outside rect.
    static std::pair<int, int> changedInAndOut(const QImage &before, const QImage &after,
                                               const QRect &rect)
    {
        int in = 0, out = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != after.pixel(x, y))
                    (rect.contains(x, y) ? in : out)++;
        return {in, out};
    }
    QString state() { return dumpPaperState(*program.form().AC()->paper); }
    // The tool the tool window shows as current.
    TToolSubKind toolDetail() { return program.form().Tool()->FToolSubMode(); }
    // A palette's number field as a person sets it: a click on its number opens the editor,
    // the value is typed and Enter closes it.
    static void setField(TNumLabelEditPopup &field, const QString &value)
    {
        QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
        settle(10);
        ASSERT_TRUE(gCaptureNumEdit && gCaptureNumEdit->isVisible()) << "the field opened no editor";
        gCaptureNumEdit->selectAll();
        QTest::keyClicks(gCaptureNumEdit, value);
        QTest::keyClick(gCaptureNumEdit, Qt::Key_Return);
        settle(700); // the field settles on its timer
    }
    // Canvas points as the pointer meets them in the document's view.
    std::vector<QPointF> onCanvas(const std::vector<QPointF> &canvas) const
    {
        std::vector<QPointF> out;
        for (const QPointF &p : canvas)
            out.push_back(program.onCanvas(p));
        return out;
    }

    CProgram program;
};

} // namespace

TEST_F(EndToEndDrawing, MouseAndPenStrokesUndoAndRedo)
{
    program.start();
    TDrawWindow *doc = program.newDocument({640, 480});
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Caption, QStringLiteral("名称未設定 1"));
    EXPECT_EQ(program.form().statusText(int(eStatusItem::stiReso)), QStringLiteral("640 × 480 px"));
    CDrawWindowWidget *view = program.documentWidget();
    ASSERT_TRUE(view);
    view->subWindow()->resize(700, 560);
    settle(20);

    // Three mouse strokes with the pencil, each changing the layer.
    const QImage blank = documentPicture(*doc);
    QString last = state();
    const std::vector<std::vector<QPointF>> strokes = {
        {{60, 60}, {200, 80}, {340, 120}},
        {{80, 300}, {160, 240}, {260, 200}, {380, 180}},
        {{420, 60}, {430, 200}, {440, 360}},
    };
    for (const auto &s : strokes) {
        program.mouseStroke(onCanvas(s));
        const QString now = state();
        EXPECT_NE(now, last) << "a mouse stroke left the document as it was";
        last = now;
    }
    EXPECT_GT(differingPixels(blank, documentPicture(*doc)), 100);

    // Two pen strokes with falling pressure, the pencil 12 pixels wide: each narrows towards
    // its end.
    ASSERT_TRUE(program.form().Tool());
    setField(*program.form().Tool()->EdtNibRadius, QStringLiteral("12"));
    // Pen pressure drives the size: its toggle beside the size field, pressed when it is up.
    if (!program.form().Tool()->FBtnPresSize->Down())
        QTest::mouseClick(program.form().Tool()->FBtnPresSize, Qt::LeftButton);
    settle(20);
    EXPECT_TRUE(program.form().Tool()->FBtnPresSize->Down()) << "pressure does not drive the size";
    for (int row : {400, 440}) {
        const QImage before = documentPicture(*doc);
        std::vector<QPointF> points;
        std::vector<double> pressures;
        for (int i = 0; i <= 30; ++i) {
            points.push_back(program.onCanvas(QPointF(100 + i * 10, row)));
            pressures.push_back(1.0 - 0.9 * i / 30.0);
        }
        program.tabletStroke(points, pressures);
        const QImage after = documentPicture(*doc);
        EXPECT_GT(differingPixels(before, after), 50) << "the pen stroke at " << row;
        const int wide = darkInColumn(after, 130) - darkInColumn(before, 130);
        const int narrow = darkInColumn(after, 370) - darkInColumn(before, 370);
        EXPECT_GT(wide, narrow) << "at full pressure " << wide << ", at low " << narrow;
        EXPECT_GT(narrow, 0) << "the stroke still reaches its end";
    }

    // Undo and redo by their keys.
    const QString drawn = state();
    const QImage drawnPicture = documentPicture(*doc);
    program.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(state(), drawn) << "Ctrl+Z undid nothing";
    program.key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(state(), drawn) << "Ctrl+Y did not restore the stroke";
    EXPECT_EQ(differingPixels(drawnPicture, documentPicture(*doc)), 0);
}

TEST_F(EndToEndDrawing, ASelectionLimitsDeleteTheFilterItsRepeatAndTheTransform)
{
    program.start();
    TDrawWindow *doc = program.newDocument({640, 480});
    ASSERT_TRUE(doc);
    program.documentWidget()->subWindow()->resize(700, 560);
    settle(20);
    program.mouseStroke(onCanvas({{60, 60}, {200, 80}, {340, 120}}));

    // A rectangle selection (its tool by key), then Delete clears inside it only.
    const QRect selection(100, 50, 200, 200); // document pixels, [100, 300) x [50, 250)
    // The selection button's letter first gives its last detail (the lasso on a first start);
    // pressed again it steps through the button's details, the tool window showing each.
    program.key(Qt::Key_M);
    for (int i = 0; i < 4 && toolDetail() != TToolSubKind::tskSelectRectangle; ++i)
        program.key(Qt::Key_M);
    ASSERT_EQ(toolDetail(), TToolSubKind::tskSelectRectangle) << "M never gave the rectangle";
    program.mouseStroke(onCanvas({QPointF(selection.topLeft()), QPointF(200, 150),
                                  QPointF(selection.right() + 1, selection.bottom() + 1)}));
    const QImage beforeDelete = documentPicture(*doc);
    program.key(Qt::Key_Delete);
    const QImage afterDelete = documentPicture(*doc);
    const auto [clearedIn, clearedOut] = changedInAndOut(beforeDelete, afterDelete, selection);
    EXPECT_GT(clearedIn, 0) << "Delete cleared nothing";
    EXPECT_EQ(clearedOut, 0) << "Delete reached outside the selection";
    // Cleared to the canvas colour: only the white paper shows inside.
    QImage paper(selection.size(), afterDelete.format());
    paper.fill(Qt::white);
    EXPECT_EQ(differingPixels(afterDelete.copy(selection), paper), 0)
        << "the stroke still shows inside the selection";

    // Something to filter inside the selection, then a filter with a dialog from the filter
    // menu, accepted: only pixels inside change. Repeat applies it once more.
    program.key(Qt::Key_A); // the pencil again
    program.mouseStroke(onCanvas({{110, 60}, {290, 240}}));
    program.key(Qt::Key_M);
    const QImage beforeFilter = documentPicture(*doc);
    {
        CDialogAnswer ok([](QDialog &d) { EXPECT_TRUE(pressButton(d, QStringLiteral("OK"))); });
        EXPECT_TRUE(program.clickMenu({QStringLiteral("フィルタ(T)"),
                                       QStringLiteral("ぼかし・シャープ(B)"),
                                       QStringLiteral("ぼかし(ガウス)(G)...")}));
        EXPECT_TRUE(ok.answered()) << "the filter showed no dialog";
    }
    const QImage filtered = documentPicture(*doc);
    const auto [filteredIn, filteredOut] = changedInAndOut(beforeFilter, filtered, selection);
    EXPECT_GT(filteredIn, 0) << "the filter changed nothing";
    EXPECT_EQ(filteredOut, 0) << "the filter reached outside the selection";
    EXPECT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActFilterRepeat")));
    const auto [repeatIn, repeatOut] =
        changedInAndOut(filtered, documentPicture(*doc), selection);
    EXPECT_GT(repeatIn, 0) << "the repeat changed nothing";
    EXPECT_EQ(repeatOut, 0);

    // The free transform by its key; Enter commits it and the document takes no more input
    // as a transform.
    program.key(Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(doc->isFreeTransform()) << "Ctrl+T started no free transform";
    program.key(Qt::Key_Return);
    EXPECT_FALSE(doc->isFreeTransform()) << "Enter did not commit the transform";
}

TEST_F(EndToEndDrawing, TheLayerPaletteAddsALayerAndChangesItsModeAndOpacity)
{
    program.start();
    TDrawWindow *doc = program.newDocument({320, 240});
    ASSERT_TRUE(doc);
    TToolForm *tool = program.form().Tool();
    ASSERT_TRUE(tool);
    program.mouseStroke({{20, 20}, {200, 150}});
    const auto lines = [&] { return state().split(u'\n'); };

    // The new-layer button.
    const QString before = state();
    QTest::mouseClick(tool->FBtnLyrNew, Qt::LeftButton);
    settle(20);
    const QString added = state();
    EXPECT_NE(added, before);
    EXPECT_EQ(added.count(QStringLiteral("layer ")), before.count(QStringLiteral("layer ")) + 1)
        << added.toStdString();

    // The blend-mode drop-down: one choice, one change.
    {
        CMenuAnswer multiply(QStringLiteral("乗算"));
        QTest::mouseClick(tool->FDrpLyrMode, Qt::LeftButton);
        settle(20);
        EXPECT_TRUE(multiply.chosen()) << "the drop-down showed no list of modes";
    }
    EXPECT_EQ(tool->FDrpLyrMode->BlendModeName(), QStringLiteral("乗算"));
    const QString moded = state();
    EXPECT_NE(moded, added) << "the mode change did not reach the layer";

    // The opacity field: 50 %.
    setField(*tool->EdtLyrDens, QStringLiteral("50"));
    const QString faded = state();
    EXPECT_NE(faded, moded) << "the opacity change did not reach the layer";
    Q_UNUSED(lines);
}
