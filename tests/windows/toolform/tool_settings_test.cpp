// The tool window's settings in the profile: the tool details as ToolSubMode bits, the palettes'
// stored values read soundly, the cursor rows, the slider orientation, the preset files, and all
// of it through the store and back.
#include "palette_fixture.h"

#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "ui/colour/colour_pickers.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/popup_sliders.h"
#include "ui/lists/event_list_view.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/views/loupe.h"
#include "ui/views/navigator_preview.h"
#include "windows/toolform/layout_model.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace {

using D = TToolDetail;
using K = TToolKind;

// A cursor file: the picture written as an icon, then marked as a cursor with its hot spot.
QByteArray cursorBytes(QSize size, QPoint hot)
{
    // The ICO writer supplies a complete directory and picture, so only the type word and the hot
    // spot have to be patched to turn the bytes into a cursor.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(qRgba(200, 40, 40, 255));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "ico");
    // This is EXPECT and not ASSERT because gtest's fatal checks return without a value, which a
    // function returning QByteArray cannot do.
    EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    // The six-byte header and the first sixteen-byte directory entry make 22 bytes. With fewer,
    // the indexed writes below could fall outside the array, so the bytes go back unpatched.
    if (bytes.size() < 22)
        return bytes;
    bytes[2] = 2; // type: a cursor
    // An icon's entry has its colour planes in bytes 10 and 11 and its bits per pixel in 12 and
    // 13. A cursor's entry has the hot spot there, low byte first: a y of 900 (0x384) is written
    // as 0x84, 0x03.
    bytes[10] = char(hot.x() & 0xFF);
    bytes[11] = char(hot.x() >> 8);
    bytes[12] = char(hot.y() & 0xFF);
    bytes[13] = char(hot.y() >> 8);
    return bytes;
}

// Returns the full path of the new file. The local QFile closes as the function returns, which
// flushes its buffer, so a test can hand the path to a reader straight away.
QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

// Adds nothing to PaletteFixture; it only gives these tests a suite name of their own. The form,
// the profile, the main window and the temporary directory are reached through the base.
struct ToolSettings : PaletteFixture
{
};

TEST_F(ToolSettings, ToolSubModeBitsNameOneDetailPerButton)
{
    // Starting from the default details means that just the three buttons changed below can add
    // bits to the encoded value.
    std::array<TToolDetail, kToolKindCount> last = initialLastTools();
    last[size_t(K::tkPencil)] = D::tdPencil4;
    last[size_t(K::tkEraser)] = D::tdSeedEraser;
    last[size_t(K::tkSelect)] = D::tdSelectLasso;
    // The blur and burn buttons start on details with bits of their own (25 and 26).
    EXPECT_EQ(encodeToolSubMode(initialLastTools()), 0x06000000u);
    // The default 0x06000000 gains bits 2, 18 and 21 (0x00240004). Pencil 4 is bit 21; the seed
    // eraser and the lasso share out bits 2 and 18. The decoder picks each button's own bit from
    // the same word.
    EXPECT_EQ(encodeToolSubMode(last), 0x06240004u);
    EXPECT_EQ(decodeToolSubMode(0x00240004u, K::tkPencil), D::tdPencil4);
    EXPECT_EQ(decodeToolSubMode(0x00240004u, K::tkEraser), D::tdSeedEraser);
    EXPECT_EQ(decodeToolSubMode(0x00240004u, K::tkSelect), D::tdSelectLasso);
    // Two bits of one button: the first listed wins.
    EXPECT_EQ(decodeToolSubMode(0x00200001u, K::tkPencil), D::tdPencil1);
    // Bit 25 is blur 4, and it is the answer although the lower bit 8 is set as well. Precedence
    // follows the list of details, not the bit numbers.
    EXPECT_EQ(decodeToolSubMode(0x02000100u, K::tkBlurFinger), D::tdBlur4);
    // With no bit for the button there is no answer, rather than some default, so a caller can
    // tell "nothing stored" from a stored detail.
    EXPECT_EQ(decodeToolSubMode(0x00240004u, K::tkWaterColor), std::nullopt);
}

TEST_F(ToolSettings, RestoredDetailsBecomeTheButtonsLastAndThePencilsTheCurrentTool)
{
    // This word has bits for the pencil, the eraser and the selection only. The water colour
    // button has none, so its detail is noted before the restore and must come out of it
    // unchanged.
    prof().ToolSubMode = 0x00240004u;
    const TToolDetail waterBefore = form->FState.FLastTools[size_t(K::tkWaterColor)];
    ASSERT_TRUE(form->RestoreToolDetails());
    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkPencil)], D::tdPencil4);
    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkEraser)], D::tdSeedEraser);
    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkSelect)], D::tdSelectLasso);
    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkWaterColor)], waterBefore);
    // The eraser is not the current tool, yet its button must already show the restored detail's
    // picture.
    EXPECT_EQ(form->FToolButtons[size_t(K::tkEraser)]->GlyphType(),
              toolDetailToGlyphType(D::tdSeedEraser));
    EXPECT_EQ(form->FToolDetail(), D::tdPencil4);

    // Bits 0 and 21 both belong to the pencil, and pencil 1 wins. The eraser and the selection
    // have no bit this time, so they keep what the first restore gave them.
    prof().ToolSubMode = 0x00200001u;
    form->RestoreToolDetails();
    EXPECT_EQ(form->FToolDetail(), D::tdPencil1);
    // Saving encodes the buttons afresh instead of keeping the old word: pencil 4's bit 21 is
    // gone, and bits 2, 18, 25 and 26 appear for buttons the stored word did not mention.
    form->SaveSettings();
    EXPECT_EQ(prof().ToolSubMode, 0x06040005u); // pencil 1, seed eraser, lasso, blur 4, burn 4
}

TEST_F(ToolSettings, StoredPaletteValuesOutsideTheirRangeReadSoundly)
{
    struct Case
    {
        int32_t loupe;
        float magnification;
    };
    // The stored number is the divisor of the magnification, so 4 reads as 1/4 = 0.25. Only 1, 2,
    // 4 and 8 count; zero, negative and other values read as 0.5, which also keeps zero out of the
    // division.
    for (const Case &c : {Case{1, 1.0f}, Case{2, 0.5f}, Case{4, 0.25f}, Case{8, 0.125f},
                          Case{0, 0.5f}, Case{3, 0.5f}, Case{-4, 0.5f}, Case{16, 0.5f}})
        EXPECT_FLOAT_EQ(loupeMagnificationOf(c.loupe), c.magnification) << c.loupe;
    // The way back for saving: 1 / 0.25 gives 4 and 1 / 0.125 gives 8.
    EXPECT_EQ(storedLoupeMagnification(0.25f), 4);
    EXPECT_EQ(storedLoupeMagnification(0.125f), 8);

    struct Nav
    {
        int16_t cx, cy;
        bool forced;
    };
    // A forced size holds only if both sides lie in 16..256, ends included. 17x15 fails by its
    // height alone and 16x257 by one pixel, so one bad side is enough to turn the forcing off.
    for (const Nav &n : {Nav{16, 64, true}, Nav{256, 16, true}, Nav{15, 64, false},
                         Nav{17, 15, false}, Nav{16, 257, false}, Nav{-1, -1, false}})
    {
        TSizeShort s;
        s.cx = n.cx;
        s.cy = n.cy;
        EXPECT_EQ(navigatorForcedOf(s), n.forced) << n.cx << "x" << n.cy;
    }

    // A negative capacity reads as the default 5, while 0 is a real choice and stays 0. Values up
    // to 50 are kept and larger ones are cut to 50.
    for (auto [stored, capacity] : {std::pair{-1, 5}, {-100, 5}, {0, 0}, {7, 7}, {50, 50},
                                    {51, 50}})
        EXPECT_EQ(eventCapacityOf(stored), capacity) << stored;

    // Both results start at -1, which is no expected answer, so a call that left them unwritten
    // would show up.
    int32_t kind = -1, space = -1;
    // The high word is the picker's kind and the low word its colour space: 0x00020006 is kind 2,
    // space 6 (cpHSL). The mask has one bit for each space the picker offers; 0x1FF allows spaces
    // 0 to 8.
    colorSamplerOf(0x00020006, 0x1FF, kind, space);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(space, cpHSL);
    EXPECT_EQ(storedColorSampler(2, cpHSL), 0x00020006);
    // The two halves are checked separately. The unknown kind falls back to 0, while space 3
    // (cpHSV) is good and stays.
    colorSamplerOf(0x00070003, 0x1FF, kind, space); // no kind 7
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(space, cpHSV);
    colorSamplerOf(0x0001000C, 0x1FF, kind, space); // no space 12
    EXPECT_EQ(space, cpRGB);
    // 0x1F8 has bits 3 to 8 set, so the stored space 0 is not on offer and the lowest one that is,
    // 3 (cpHSV), takes its place.
    colorSamplerOf(0x00010000, 0x1F8, kind, space); // a picker without RGB: its first space
    EXPECT_EQ(space, cpHSV);
}

TEST_F(ToolSettings, TheListsAndDropDownsTakeTheirStoredSettings)
{
    // Double-click editing is carried by the lvcEditDialog command in the drop-downs' command
    // sets. Turning it off has to remove the command from both.
    prof().OptionListDblClick = false;
    prof().BrushListType = lvIconM;
    prof().LayerListType = lvListM;
    prof().MaskListType = 42; // none such: the list keeps its own
    const TListViewType maskBefore = form->FLstMask->ListType();
    form->RestoreToolDetails();
    EXPECT_FALSE(form->FDrpPenMtd->SupportCommand().contains(lvcEditDialog));
    EXPECT_FALSE(form->FDrpGrad->SupportCommand().contains(lvcEditDialog));
    EXPECT_EQ(form->FLstPenMtd->ListType(), lvIconM);
    EXPECT_EQ(form->FLstLyr->ListType(), lvListM);
    EXPECT_EQ(form->FLstMask->ListType(), maskBefore);
    // The restore must also put the command back, not only take it away, since the same drop-downs
    // live through both calls.
    prof().OptionListDblClick = true;
    form->RestoreToolDetails();
    EXPECT_TRUE(form->FDrpPenMtd->SupportCommand().contains(lvcEditDialog));
    EXPECT_TRUE(form->FDrpGrad->SupportCommand().contains(lvcEditDialog));
}

TEST_F(ToolSettings, CursorRowsFollowTheProfileAndItsCursorFile)
{
    using S = TToolSubKind;
    const QString good = writeFile(dir, "hand.cur", cursorBytes({32, 32}, {3, 5}));
    // These are the opening bytes of an animated cursor, not of a .cur file. The length is given
    // because the text holds zero bytes, at which a plain C string would end.
    const QString bad = writeFile(dir, "broken.cur", QByteArray("RIFF\0\0\0\0ACON", 12));

    // The brushes' cursor file is not even read when the detail cross is chosen.
    prof().DrawToolCursor = 1;
    prof().CursorFile = good;
    form->SetCursorTable();
    EXPECT_TRUE(main().cursorFiles.empty());
    for (int m = 0; m < kPaintModeCount; ++m)
        EXPECT_EQ(form->BrushCursors(m), kCursorDetail);

    // With the cross switched off the file is read once and serves all the paint modes, not once
    // for each mode.
    prof().DrawToolCursor = 0;
    form->SetCursorTable();
    ASSERT_EQ(main().cursorFiles.size(), 1u);
    for (int m = 0; m < kPaintModeCount; ++m)
        EXPECT_EQ(form->BrushCursors(m), kCursorFromFile);
    // This stops the test before the next line dereferences an absent cursor.
    ASSERT_TRUE(main().fileCursor);
    EXPECT_EQ(main().fileCursor->hotSpot, QPoint(3, 5));

    // A file that cannot be understood and one that does not exist end the same way: each paint
    // mode falls back to the built-in row of its tool, such as 12 for the pencil.
    for (const QString &file : {bad, dir.filePath(QStringLiteral("missing.cur"))})
    {
        prof().CursorFile = file;
        form->SetCursorTable();
        EXPECT_EQ(form->BrushCursors(int(TPaintMode::pmPencil5)), 12);
        EXPECT_EQ(form->BrushCursors(int(TPaintMode::pmSpread4)), 18);
        EXPECT_EQ(form->BrushCursors(int(TPaintMode::pmDodge1)), 20);
    }

    // The cursor row expected with OtherToolCursor at 0 (standard) and at 1 (precise). Row 34 is
    // the precise cursor; tools whose two numbers are equal, such as the zooms at 32 and 33, keep
    // their own picture either way.
    struct Row
    {
        S kind;
        int32_t standard, precise;
    };
    for (const Row &r : {Row{S::tskDrawLocus, 5, 34}, Row{S::tskChangePenSize, 5, 5},
                         Row{S::tskSeedFill, 21, 34}, Row{S::tskSeedErase, 13, 34},
                         Row{S::tskMagicWand, 22, 34}, Row{S::tskLayerKeyMove, 26, 26},
                         Row{S::tskSelectText, 27, 27}, Row{S::tskSpuitForeground, 28, 34},
                         Row{S::tskGrabberRotation, 31, 31}, Row{S::tskZoomIn, 32, 32},
                         Row{S::tskZoomOut, 33, 33}, Row{S::tskTrim, 5, 34}})
    {
        prof().OtherToolCursor = 0;
        // The table is rebuilt after each change of the profile, before the row is looked up.
        form->SetCursorTable();
        EXPECT_EQ(form->ToolCursors(r.kind), r.standard) << int(r.kind);
        prof().OtherToolCursor = 1;
        form->SetCursorTable();
        EXPECT_EQ(form->ToolCursors(r.kind), r.precise) << int(r.kind);
    }
}

TEST_F(ToolSettings, TheCursorFilesHotSpotIsKeptInsideThePicture)
{
    struct Case
    {
        QSize size;
        QPoint hot, expected;
    };
    // The last valid pixel is size - 1, so (31, 31) stays in a 32x32 picture, while (40, 900) in a
    // 16x24 one is pulled back to (15, 23). The file is still accepted.
    for (const Case &c : {Case{{32, 32}, {0, 0}, {0, 0}}, Case{{32, 32}, {31, 31}, {31, 31}},
                          Case{{16, 24}, {40, 900}, {15, 23}}})
    {
        const std::optional<SCursorImage> cur = readCursorBytes(cursorBytes(c.size, c.hot));
        ASSERT_TRUE(cur);
        EXPECT_EQ(cur->image.size(), c.size);
        EXPECT_EQ(cur->hotSpot, c.expected);
    }
    // An icon is not a cursor; nor is a cut file.
    QByteArray icon = cursorBytes({16, 16}, {0, 0});
    // Only the type word differs from a good cursor here, so it alone must be the reason for the
    // refusal.
    icon[2] = 1;
    EXPECT_FALSE(readCursorBytes(icon));
    EXPECT_FALSE(readCursorBytes(QByteArray()));
    // The directory promises each picture's bytes and where they lie: a file that holds less,
    // cut anywhere (in the directory, the picture's header or its pixels), gives no cursor.
    const QByteArray whole = cursorBytes({16, 16}, {0, 0});
    // Cuts run from 0 to one byte short of the whole; the full length is left out because it does
    // give a cursor.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(readCursorBytes(whole.left(cut))) << "cut at " << cut;
}

TEST_F(ToolSettings, SlidersPopUpVerticallyOnlyWhenTheProfileAsks)
{
    // Upright comes first and level second, so the test also sees the same sliders turn back.
    for (bool vertical : {true, false})
    {
        prof().UseVertSlider = vertical;
        EXPECT_TRUE(form->UpdateSettings());
        const TGraphicTrackbarOrientation o = vertical ? gtVertical : gtHorizontal;
        // The casts give the braced list one element type, which the loop needs to deduce it from
        // differently typed fields.
        for (TCustomNumPopupButton *f : {static_cast<TCustomNumPopupButton *>(form->EdtToolDens),
                                         static_cast<TCustomNumPopupButton *>(form->EdtBrushSpace),
                                         static_cast<TCustomNumPopupButton *>(form->EdtOptRotRange),
                                         static_cast<TCustomNumPopupButton *>(form->EdtSmoothLevel),
                                         static_cast<TCustomNumPopupButton *>(form->EdtDispScale),
                                         static_cast<TCustomNumPopupButton *>(form->EdtLyrDens)})
            EXPECT_EQ(f->Orientation(), o);
        // The display rotation is a dial unless every slider stands upright.
        EXPECT_EQ(form->EdtDispRot->Orientation(), vertical ? gtVertical : gtCounterClockWise);
    }
}

TEST_F(ToolSettings, PresetFilesAreStoredOnlyWithUseLastFile)
{
    form->FPenMtdMngr->setLastPath(QStringLiteral("/sets/brush.pmt"));
    form->FPenNibMngr->setLastPath(QStringLiteral("/sets/nib.psh"));
    form->FSwatchMngr->setLastPath(QStringLiteral("/sets/pal.pal"));
    form->FGradMngr->setLastPath(QStringLiteral("/sets/grad.grd"));
    form->FToneMngr->setLastPath(QStringLiteral("/sets/tone.qtn"));
    // An older path stands in the profile so that an unwanted write can be seen.
    prof().brushFile = QStringLiteral("/old/brush.pmt");
    prof().UseLastFile = false;
    // Saving succeeds with UseLastFile off; it merely leaves the stored path as it was.
    ASSERT_TRUE(form->SaveSettings());
    EXPECT_EQ(prof().brushFile, QStringLiteral("/old/brush.pmt"));
    // The same managers are now copied out, which shows that the switch alone held their paths
    // back.
    prof().UseLastFile = true;
    form->SaveSettings();
    EXPECT_EQ(prof().brushFile, QStringLiteral("/sets/brush.pmt"));
    EXPECT_EQ(prof().nibFile, QStringLiteral("/sets/nib.psh"));
    EXPECT_EQ(prof().palFile, QStringLiteral("/sets/pal.pal"));
    EXPECT_EQ(prof().gradFile, QStringLiteral("/sets/grad.grd"));
    EXPECT_EQ(prof().toneFile, QStringLiteral("/sets/tone.qtn"));
}

TEST_F(ToolSettings, RoundTripThroughTheStoreKeepsEverySetting)
{
    form->LoadSettings();
    // These details are put straight into the buttons' memory without becoming current. The pencil
    // goes through changeToolDetail instead, because the restore makes the pencil's detail the
    // current tool.
    form->FState.FLastTools[size_t(K::tkEraser)] = D::tdEraser4;
    form->FState.FLastTools[size_t(K::tkBurnDodge)] = D::tdBurn1;
    form->FState.FLastTools[size_t(K::tkText)] = D::tdSelectText;
    form->changeToolDetail(D::tdPencil1);
    // The palettes' controls as a user leaves them.
    form->FPreview->SetUseForce(true);
    // Both sides must lie in 16..256, or the size would read back as not forced.
    form->FPreview->SetForceSize({16, 200});
    form->FPreview->SetCounterRotate(true);
    // The kind is chosen before the space because a picker need not offer every space.
    form->SetColSampKind(nullptr, 2);
    form->FColSamp->setColorSpace(cpHSL);
    form->FColSamp->setSliderColorChange(false);
    form->FLstSwt->SetListType(lvListL);
    // 33 lies within 0..50, so it comes back uncut; the loupe's 0.25 below is likewise one of the
    // four magnifications that can be stored.
    form->FLstEvent->SetCapacity(33);
    form->FLoupe->SetMagnification(0.25f);
    form->FLoupe->SetGrid(false);
    form->FLstPenMtd->SetListType(lvIconS);
    form->FLstLyr->SetListType(lvListS);
    // Only the drop-down is changed here, not OptionListDblClick, so the save has to carry the
    // missing command over to the profile.
    TListViewCommandTypes commands = form->FDrpPenMtd->SupportCommand();
    form->FDrpPenMtd->SetSupportCommand(commands.remove(lvcEditDialog));
    TColorPickerValue fore;
    color32ToColorPickerValue(makeColor32(10, 20, 30, 255), fore);
    form->setForegroundColor(fore);
    // The bytes are alpha, red, green, blue from the top: 0xFF, 0x1E = 30, 0x14 = 20, 0x0A = 10.
    // That is the colour made above, as makeColor32 takes blue first.
    prof().colorFG.all = 0xFF1E140A; // the colour view writes it as the colour changes
    prof().UseVertSlider = true;

    restart();

    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkEraser)], D::tdEraser4);
    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkBurnDodge)], D::tdBurn1);
    EXPECT_EQ(form->FState.FLastTools[size_t(K::tkText)], D::tdSelectText);
    EXPECT_EQ(form->FToolDetail(), D::tdPencil1);
    // The values as read are checked before the controls, so a failure tells whether the reading
    // or the handing on to a control went wrong.
    const SPaletteSettings &r = form->FPaletteSettings;
    EXPECT_TRUE(r.navigatorForced);
    EXPECT_EQ(r.navigatorSize.x, 16);
    EXPECT_EQ(r.navigatorSize.y, 200);
    EXPECT_TRUE(r.counterRotate);
    EXPECT_EQ(r.pickerKind, 2);
    EXPECT_EQ(r.pickerSpace, cpHSL);
    EXPECT_FALSE(r.sliderColorChange);
    EXPECT_EQ(r.swatchListType, lvListL);
    EXPECT_EQ(r.eventCapacity, 33);
    EXPECT_FLOAT_EQ(r.loupeMagnification, 0.25f);
    EXPECT_FALSE(r.loupeGrid);
    // ... and the controls hold them again.
    EXPECT_TRUE(form->FPreview->UseForce());
    EXPECT_EQ(form->FPreview->ForceSize().y, 200);
    EXPECT_TRUE(form->FPreview->CounterRotate());
    EXPECT_EQ(form->colSampKind(), 2);
    EXPECT_EQ(form->FColSamp->ColorSpace(), cpHSL);
    EXPECT_FALSE(form->FColSamp->SliderColorChange());
    EXPECT_EQ(form->FLstSwt->ListType(), lvListL);
    EXPECT_EQ(form->FLstEvent->Capacity(), 33);
    EXPECT_FLOAT_EQ(form->FLoupe->Magnification(), 0.25f);
    EXPECT_FALSE(form->FLoupe->Grid());
    EXPECT_EQ(form->FLstPenMtd->ListType(), lvIconS);
    EXPECT_EQ(form->FLstLyr->ListType(), lvListS);
    EXPECT_FALSE(form->FDrpPenMtd->SupportCommand().contains(lvcEditDialog));
    const TColor32 c = colorPickerValueToColor32(form->ForegroundColor(), 255);
    EXPECT_EQ(c.b, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.r, 30);
    // The slider setting was changed only in the profile, so a vertical slider here shows that the
    // start applies it without a separate UpdateSettings call in the test.
    EXPECT_EQ(form->EdtBrushSpace->Orientation(), gtVertical);
}
