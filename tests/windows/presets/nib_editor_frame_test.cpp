// The nib frame: a brush setting shown and read back, the radius track's bend, the nib picture
// (its fields, its scale range, its bytes both ways, loading, removing, the create button) and
// the curve buttons.
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "document/paper/headless.h"
#include "document/paper/headless_document.h"
#include "paint/brush/paint_modes.h"
#include "paint/brush/paint_param.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/presets/pen_set_files.h"
#include "support/captured_messages.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "windows/presets/nib_editor_frame.h"
#include "windows/presets/preset_kinds.h"
#include "windows/shell_host.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using enum TPaintMode;

namespace {

// A picture nib of the given size filled with one value.
TPaintParam imageNib(sSize size, uint8_t v)
{
    TPaintParam p(pmPencil5);
    // One byte per pixel with no row padding, so a 64 x 32 nib needs 2048 values. Both sides are
    // widened to size_t before the product is taken.
    std::vector<uint8_t> bytes(size_t(size.x) * size_t(size.y), v);
    p.SetShapeImage(bytes.data(), size);
    p.setShapeImageScale(1);
    return p;
}

} // namespace

// Puts a setting into the frame, checks the fields in the units the user sees, then reads the
// frame into a fresh setting. The frame and the settings are made anew for each case, so nothing
// carries over.
TEST(NibEditorFrame, ASettingIsShownAndReadBack)
{
    struct Case
    {
        float aspect, minRadius, rotation;
        float numAspect, numMinRad, numDegree;
    };
    // Aspect is shown as its distance from 1 in percent, so 0.25 gives (1 - 0.25) * 100 = 75. The
    // minimum radius is shown as a plain percentage, 0.5 as 50. A rotation above 180 turns into
    // its negative twin: 200 - 360 = -160, while 30 stays as it is.
    const Case cases[] = {
        {1.0f, 0.5f, 200, 0, 50, -160},
        {0.25f, 1.0f, 30, 75, 100, 30},
    };
    for (const Case &c : cases) {
        TPaintParam p(pmPencil5);
        p.setAspect(c.aspect);
        p.setMinRadius(c.minRadius);
        p.setRotation(c.rotation);
        p.setRadius(12.5f);
        p.setFlat(0.25f);
        p.setDigitize(true);
        TFramePenNibEditor f;
        int changes = 0;
        f.OnChange = [&](QObject *) { ++changes; };
        ASSERT_TRUE(f.SetPaintParam(&p));
        EXPECT_FLOAT_EQ(f.NumAspect->Value(), c.numAspect);
        EXPECT_FLOAT_EQ(f.NumMinRad->Value(), c.numMinRad);
        EXPECT_FLOAT_EQ(f.NumDegree->Value(), c.numDegree);
        EXPECT_FLOAT_EQ(f.NumRadius->Value(), 12.5f);
        EXPECT_FLOAT_EQ(f.NumFlat->Value(), 25);
        // The check box is the opposite of Digitize: a digitized nib has no smoothing, so the box
        // is clear here, and reading it back has to give true again.
        EXPECT_FALSE(f.ChkAntiAlias->isChecked());
        TPaintParam back(pmPencil5);
        ASSERT_TRUE(f.GetPaintParam(&back));
        EXPECT_FLOAT_EQ(back.Aspect(), c.aspect);
        EXPECT_FLOAT_EQ(back.MinRadius(), c.minRadius);
        EXPECT_FLOAT_EQ(back.Radius(), 12.5f);
        EXPECT_TRUE(back.Digitize());
    }
    TFramePenNibEditor f;
    EXPECT_FALSE(f.SetPaintParam(nullptr));
    EXPECT_FALSE(f.GetPaintParam(nullptr));
}

// For a drawn nib the track position runs through a pair of filters that give small radii more
// room, while for a picture nib the same track drives the scale without them. The test moves one
// frame from the first state to the second.
TEST(NibEditorFrame, TheRadiusTrackBendsOnlyForADrawnNib)
{
    TFramePenNibEditor f;
    f.NumRadius->setValue(20);
    // On a straight track over 0.1 to 200 the radius 20 would sit at 19.9 / 199.9, about 0.1. The
    // bend moves it to the middle.
    EXPECT_NEAR(f.TrkRadius()->StoredPosition(), 0.5f, 1e-5);
    f.TrkRadius()->setPosition(f.TrkRadius()->Position()); // the filters undo each other
    // The handler is called by hand so that the position just set is carried back into NumRadius.
    // If the two filters did not cancel out, the field would drift away from 20 here.
    f.TrkRadius()->OnChange(f.TrkRadius());
    EXPECT_NEAR(f.NumRadius->Value(), 20, 1e-3);

    const TPaintParam p = imageNib({64, 32}, 0);
    ASSERT_TRUE(f.SetPaintParam(&p));
    EXPECT_TRUE(f.EdtRadius->isHidden());
    EXPECT_FALSE(f.EdtScale->isHidden());
    EXPECT_EQ(f.LblRadiusUnit->text(), QStringLiteral("%"));
    EXPECT_FLOAT_EQ(f.NumScale->ValueMin(), 13);
    EXPECT_FLOAT_EQ(f.NumScale->ValueMax(), 500);
    // 256.5 is the midpoint of 13 and 500. A track that was still bent would store a position
    // above one half there, so equality with the field's own position shows that the filters are
    // off.
    f.NumScale->setValue(256.5f);
    EXPECT_FLOAT_EQ(f.TrkRadius()->StoredPosition(), f.NumScale->Position()) << "linear";

    // The same frame takes a second picture, so the limits have to be worked out again from the
    // new size and not left at 13 and 500.
    const TPaintParam big = imageNib({200, 200}, 0);
    ASSERT_TRUE(f.SetPaintParam(&big));
    EXPECT_FLOAT_EQ(f.NumScale->ValueMin(), 2);
    EXPECT_FLOAT_EQ(f.NumScale->ValueMax(), 255);
}

// Takes the nib from a canvas instead of from a setting. The limits have to match those that a 64
// x 32 setting gives, and the scale starts at 100 %, which is read back as the factor 1.
TEST(NibEditorFrame, PicturesTakeTheRoundedScaleRange)
{
    TFramePenNibEditor f;
    TMTC tc(64, 32);
    tc.PixelFill(0xFF000000u); // black
    ASSERT_TRUE(f.SetShapeTC(&tc));
    EXPECT_FLOAT_EQ(f.NumScale->ValueMin(), 13);
    EXPECT_FLOAT_EQ(f.NumScale->ValueMax(), 500);
    EXPECT_FLOAT_EQ(f.NumScale->Value(), 100);
    TPaintParam p(pmPencil5);
    ASSERT_TRUE(f.GetPaintParam(&p));
    ASSERT_TRUE(p.UseShapeImage());
    EXPECT_EQ(p.ShapeImage()[0], 255) << "black is stored as 255";
    EXPECT_FLOAT_EQ(p.ShapeImageScale(), 1);
}

// The setting and the frame hold opposite values: a byte is inverted on the way in and again on
// the way out. The check on the channel is needed because leaving out both inversions would also
// return the same bytes.
TEST(NibEditorFrame, NibBytesComeBackUnchanged)
{
    // Rows differ so that a flip shows; the values probe single and missing inversions.
    const uint8_t bytes[15] = {0, 1, 254, 255, 0, 255, 254, 1, 0, 128, 7, 7, 7, 200, 100};
    TFramePenNibEditor f;
    // The size is 5 wide and 3 high, so the rows are 0 1 254 255 0, then 255 254 1 0 128, then 7 7
    // 7 200 100. A width that is not a multiple of 4 would also reveal row padding that slipped
    // into the result.
    ASSERT_TRUE(f.SetShapeData(bytes, {5, 3}));
    EXPECT_EQ(*f.shapeChannel()->seek8(0, 0), 255) << "held as grey";
    TPaintParam p(pmPencil5);
    ASSERT_TRUE(f.GetPaintParam(&p));
    ASSERT_EQ(p.ShapeImageSize(), (sSize{5, 3}));
    EXPECT_EQ(std::vector<uint8_t>(p.ShapeImage(), p.ShapeImage() + 15),
              std::vector<uint8_t>(bytes, bytes + 15));
}

// A failed load must leave the frame as it was, apart from the warning, while the remove button
// takes it back to the drawn nib with its radius field in px.
TEST(NibEditorFrame, RemovingAndFailingToLoadAPicture)
{
    CapturedMessages messages;
    TFramePenNibEditor f;
    const TPaintParam p = imageNib({8, 8}, 30);
    ASSERT_TRUE(f.SetPaintParam(&p));
    EXPECT_TRUE(f.BtnShapeRemove->isEnabled());

    const QString path = QStringLiteral("/nonexistent/nib.png");
    EXPECT_FALSE(f.LoadShapeFile(path));
    // The whole list is compared, so a second warning for the same failure would break the test as
    // well.
    EXPECT_EQ(messages.warnings,
              QStringList{QString::fromUtf8("画像ファイルを開くことができませんでした！\r    path = ") + path});
    EXPECT_TRUE(f.hasShapeImage()) << "the nib is kept";

    int changes = 0;
    // The handler is attached after the failed load, so the count below covers the removal and
    // nothing else.
    f.OnChange = [&](QObject *) { ++changes; };
    f.BtnShapeRemove->click();
    EXPECT_FALSE(f.hasShapeImage());
    EXPECT_FALSE(f.EdtRadius->isHidden());
    EXPECT_EQ(f.LblRadiusUnit->text(), QStringLiteral("px"));
    EXPECT_FLOAT_EQ(f.NumRadius->Value(), 1);
    EXPECT_FALSE(f.BtnShapeRemove->isEnabled());
    EXPECT_EQ(changes, 1);
}

// A picture read from a file, or the document's shown image, becomes the nib: the scale field
// in "%" with the range of the picture's size, the remove button live, the change reported, and
// the setting holding the picture's grey inverted (black 255, white 0).
TEST(NibEditorFrame, APictureFromAFileOrTheDocumentBecomesTheNib)
{
    CapturedMessages messages;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nib.png"));
    // Column 0 is black and the rest white, so the first two bytes of the nib tell both the
    // inversion and the reading order: 255, then 0.
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        picture.setPixel(0, y, qRgb(0, 0, 0));
    ASSERT_TRUE(picture.save(path));
    // The cast to a reference throws std::bad_cast if the main form is not the headless one, so
    // the test cannot run on with a wrong form.
    auto &main = dynamic_cast<CHeadlessMainForm &>(mainForm());
    HeadlessDocument doc;
    ASSERT_TRUE(doc.paper && setupHeadlessPaper(*doc.paper, {24, 12}, 0xFFFFFF, 1));
    TTC &shown = doc.paper->vram();
    ASSERT_EQ(shown.width(), 24);
    shown.PixelFill(0xFFFFFFFFu);
    // One black pixel in the corner is enough, as the checks read the first two bytes of the first
    // row, and it gives the same 255 and 0 as the picture file.
    shown.seek32(0, 0)->all = 0xFF000000u;
    const sSize docSize{shown.width(), shown.height()};

    struct Case
    {
        const char *name;
        std::function<void(TFramePenNibEditor &)> take;
        sSize size;
    };
    // The file entry captures the path by reference and runs later, inside the loop, so path has
    // to outlive this table.
    const Case cases[] = {
        {"file", [&](TFramePenNibEditor &f) { EXPECT_TRUE(f.LoadShapeFile(path)); }, {40, 10}},
        {"document", [](TFramePenNibEditor &f) { f.BtnShapeCreate->click(); }, docSize},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        main.paper = doc.paper.get();
        TFramePenNibEditor f; // the create button needs the document when the frame is made
        const TPaintParam drawn(pmPencil5);
        // The frame starts from a drawn nib, so the scale field, the unit and the remove button
        // checked below must have been switched by taking the picture.
        ASSERT_TRUE(f.SetPaintParam(&drawn));
        ASSERT_FALSE(f.hasShapeImage());
        int changes = 0;
        f.OnChange = [&](QObject *) { ++changes; };
        c.take(f);
        // Cleared before the checks that follow, since a failing ASSERT leaves the test at once
        // and the main form would keep a pointer to a paper that is about to be destroyed.
        main.paper = nullptr;
        EXPECT_GE(changes, 1) << "the owner hears of the new nib";
        ASSERT_TRUE(f.hasShapeImage());
        EXPECT_TRUE(f.EdtRadius->isHidden());
        EXPECT_FALSE(f.EdtScale->isHidden());
        EXPECT_EQ(f.LblRadiusUnit->text(), QStringLiteral("%"));
        EXPECT_TRUE(f.BtnShapeRemove->isEnabled());
        // The limits are compared with the shared rule, because the document's size is read at run
        // time. Fixed numbers for that rule are checked in preset_kinds_test.cpp.
        const SScaleRange r = nibScaleRangePercent(c.size);
        EXPECT_FLOAT_EQ(f.NumScale->ValueMin(), float(r.min));
        EXPECT_FLOAT_EQ(f.NumScale->ValueMax(), float(r.max));
        EXPECT_FLOAT_EQ(f.NumScale->Value(), 100);

        TPaintParam p(pmPencil5);
        ASSERT_TRUE(f.GetPaintParam(&p));
        ASSERT_TRUE(p.UseShapeImage());
        ASSERT_EQ(p.ShapeImageSize(), c.size);
        EXPECT_EQ(p.ShapeImage()[0], 255) << "black";
        EXPECT_EQ(p.ShapeImage()[1], 0) << "white";
    }
    EXPECT_TRUE(messages.warnings.isEmpty());
}

// Covers both directions: a pressed button sets the curve, and a curve changed in the control
// releases the buttons.
TEST(NibEditorFrame, TheCurveButtonsFollowTheCurve)
{
    TFramePenNibEditor f;
    // The button is put down first and its handler is then called by hand, in place of a mouse
    // press.
    f.curveButtons()[3]->setDown(true); // pamSquare
    f.curveButtons()[3]->OnDown(f.curveButtons()[3]);
    EXPECT_EQ(f.airMapControl()->AirMap(), TPaintAirMap::pamSquare);
    f.airMapControl()->setAirMap(TPaintAirMap::pamFlat);
    // With pamFlat in the control no button may stay down, not even button 3 that was pressed
    // above.
    f.airMapControl()->OnChange(f.airMapControl());
    for (TItemButton *b : f.curveButtons())
        EXPECT_FALSE(b->Down());
}

TEST(NibEditorFrame, CreatingFromAPictureNeedsADocument)
{
    auto &main = dynamic_cast<CHeadlessMainForm &>(mainForm());
    {
        // The create button is expected to be off because main.paper is null at this point, so any
        // test that sets the paper has to clear it again before it ends.
        TFramePenNibEditor f;
        EXPECT_FALSE(f.BtnShapeCreate->isEnabled());
    }
    HeadlessDocument doc;
    ASSERT_TRUE(doc.paper);
    main.paper = doc.paper.get();
    TFramePenNibEditor f;
    EXPECT_TRUE(f.BtnShapeCreate->isEnabled());
    // The check above is an EXPECT, so this line is reached even when it fails, and the pointer is
    // gone before doc is destroyed.
    main.paper = nullptr;
}

// Saves a set with two nibs, loads it, passes each nib through the frame and saves it again. The
// two files must agree byte for byte, so a field that loses precision or a default that creeps in
// shows up.
TEST(NibEditorFrameRoundTrip, DrawnAndImageNibsWrittenAgainThroughTheFrameAreUnchanged)
{
    CapturedMessages messages;
    initialisePenSetFiles(); // the set writer and reader
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("a.psh")), second = dir.filePath(QStringLiteral("b.psh"));
    {
        CPenShapeMngr m;
        TPaintParam drawn(pmPencil5);
        drawn.setRadius(7.5f);
        drawn.setAspect(0.5f);
        drawn.setRotation(30);
        drawn.setMinRadius(0.25f);
        const uint8_t bytes[15] = {0, 1, 254, 255, 0, 255, 254, 1, 0, 128, 7, 7, 7, 200, 100};
        TPaintParam image(pmPencil5);
        image.SetShapeImage(bytes, {5, 3});
        image.setShapeImageScale(2);
        image.setAspect(0.75f);
        image.setRotation(90);
        // The editor offers 1..100 % as the minimum radius, so a nib it writes never holds the
        // mode's default of 0.
        image.setMinRadius(0.4f);
        for (const TPaintParam *p : {&drawn, &image}) {
            auto obj = std::make_unique<CPenShapeObj>();
            // The object is filled before it is moved into the set, because obj is empty after the
            // move. The drawn nib gets index 0 and the picture nib index 1.
            ASSERT_TRUE(p->Write(obj.get()));
            ASSERT_GE(m.appendShape(std::move(obj)), 0);
        }
        ASSERT_TRUE(m.save(first));
    }
    CPenShapeMngr m;
    ASSERT_TRUE(m.load(first, false));
    ASSERT_EQ(m.count(), 2);
    // One frame serves both nibs, so anything left over from the drawn nib would show in the
    // picture nib that follows.
    TFramePenNibEditor f;
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TPaintParam p(pmPencil5);
        ASSERT_TRUE(p.Read(m.getObj(i)));
        ASSERT_TRUE(f.SetPaintParam(&p));
        // The frame writes into the same setting that was read from the set, so a member it does
        // not touch keeps the value from the file.
        ASSERT_TRUE(f.GetPaintParam(&p));
        ASSERT_TRUE(p.Write(m.getObj(i)));
    }
    ASSERT_TRUE(m.save(second));
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray ba = a.readAll(), bb = b.readAll();
    qsizetype at = 0;
    while (at < ba.size() && at < bb.size() && ba[at] == bb[at])
        ++at;
    EXPECT_EQ(ba.size(), bb.size());
    // Together with the equal sizes this means the files are identical; alone it would also accept
    // a first file that is just the beginning of the second. The message shows 24 bytes from 8
    // before the difference. For a difference at byte 3 the start is -5, and QByteArray then
    // returns the first 19 bytes.
    EXPECT_EQ(at, ba.size()) << "first difference at byte " << at << ": "
                             << ba.mid(at - 8, 24).toHex(' ').toStdString() << " / "
                             << bb.mid(at - 8, 24).toHex(' ').toStdString();
    EXPECT_TRUE(messages.warnings.isEmpty());
}
