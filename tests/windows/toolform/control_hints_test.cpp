// Every control of the tool window and its palettes that has a hint shows it in two places: the
// short part (before the bar) as its tool tip, the long part (after it, or the whole hint when it
// has no bar) in the status bar. The table walks the controls with their hints as the program
// gives them.
#include "palette_fixture.h"

#include "ui/controls/airmap_controls.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/fields/popup_sliders.h"
#include "ui/controls/item_picker.h"
#include "ui/graphics/glyph_manager.h"

#include <QApplication>
#include <QString>

namespace {

struct SHintCase
{
    const char *what;
    const QWidget *control;
    const char *hint; // "short|long", or one text for both
};

void expectHint(const SHintCase &c)
{
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.control) << "no such control";
    const QString hint = QString::fromUtf8(c.hint);
    const qsizetype bar = hint.indexOf(u'|');
    EXPECT_EQ(c.control->toolTip(), bar < 0 ? hint : hint.left(bar));
    EXPECT_EQ(c.control->statusTip(), bar < 0 ? hint : hint.mid(bar + 1));
}

} // namespace

struct ControlHints : PaletteFixture
{
};

TEST_F(ControlHints, EveryHintedControlShowsItsShortAndLongHint)
{
    const TToolForm &f = *form;
    const auto button = [&f](TToolKind kind) -> const QWidget * {
        return f.FToolButtons[size_t(kind)];
    };
    using K = TToolKind;
    const SHintCase cases[] = {
        // the tool buttons
        {"pencil", button(K::tkPencil), "鉛筆"},
        {"eraser", button(K::tkEraser), "消しゴム"},
        {"watercolour", button(K::tkWaterColor), "透明水彩"},
        {"airbrush", button(K::tkAirBrush), "エアーブラシ"},
        {"blur and finger", button(K::tkBlurFinger), "ぼかし / 指先 / のばし"},
        {"burn and dodge", button(K::tkBurnDodge), "焼き込み / 覆い焼き"},
        {"figure fill", button(K::tkFillFigure), "図形塗りつぶし"},
        {"fill and gradient", button(K::tkFillGradient), "塗りつぶし / グラデーション"},
        {"select", button(K::tkSelect), "選択"},
        {"magic wand", button(K::tkMagicWand), "自動選択"},
        {"layer move", button(K::tkLayerMove), "レイヤ移動"},
        {"text", button(K::tkText), "文字"},
        {"crop", button(K::tkTrim), "切り抜き"},
        {"picker", button(K::tkSpuit), "スポイト"},
        {"hand", button(K::tkGrabber), "手のひら"},
        {"zoom", button(K::tkZoom), "ズーム"},
        // the option view
        {"drawing method", f.FDrpSubMode, "描画方法|クリック: 描画方法の設定メニューを開く"},
        {"density map", f.FDrpAirMap,
         "濃度分布範囲|クリック: 濃度分布範囲の設定ウィンドウを開く"},
        {"pressure density", f.FBtnPresDens,
         "筆圧濃度|オン: 筆圧による濃度変更を有効, オフ: 筆圧による濃度変更を無効"},
        {"pressure size", f.FBtnPresSize,
         "筆圧サイズ|オン: 筆圧によるブラシ半径の変更を有効, オフ: "
         "筆圧によるブラシ半径の変更を無効"},
        {"anti-aliasing", f.FBtnToolAA,
         "アンチエイリアス|オン: アンチエイリアス有効, オフ:アンチエイリアス無効"},
        {"smoothing", f.EdtSmoothLevel, "手ぶれ補正強度を設定"},
        // the navigator
        {"zoom in", f.FBtnZoomIn, "拡大表示|クリック: 拡大表示"},
        {"zoom out", f.FBtnZoomOut, "縮小表示|クリック: 縮小表示"},
        {"view scale", f.EdtDispScale,
         "表示倍率|表示倍率を変更, Ctrl++( Ctrl+Space+クリック ): 拡大, Ctrl+-( "
         "Ctrl+Alt+Space+クリック ): 縮小"},
        {"view scale label", f.FLblDispScale,
         "表示倍率|表示倍率を変更, Ctrl++( Ctrl+Space+クリック ): 拡大, Ctrl+-( "
         "Ctrl+Alt+Space+クリック ): 縮小"},
        {"view angle", f.EdtDispRot,
         "表示角度|表示角度を変更( Alt+ドラッグ ), Alt+クリック: 表示角度 0°"},
        {"view angle label", f.FLblDispRot,
         "表示角度|表示角度を変更( Alt+ドラッグ ), Alt+クリック: 表示角度 0°"},
        // the layer view
        {"blend mode", f.FDrpLyrMode, "演算モード|クリック: 演算モードの設定メニューを開く"},
        {"layer opacity", f.EdtLyrDens, "レイヤ不透明度|レイヤ不透明度を変更"},
        // the free transform
        {"transform x", f.EdtOptDatXRange, "X座標|X座標を設定"},
        {"transform y", f.EdtOptDatYRange, "Y座標|Y座標を設定"},
        {"transform width", f.EdtOptScaleWRange, "幅|幅を設定"},
        {"transform height", f.EdtOptScaleHRange, "高さ|高さを設定"},
        {"transform angle", f.EdtOptRotRange, "角度|角度を設定"},
        {"scale lock", f.FBtnScaleFix, "縦横比を固定|オン: 縦横比固定有効, オフ:縦横比固定無効"},
    };
    for (const SHintCase &c : cases)
        expectHint(c);
}

// A key is named as it is printed on the key: a hint that spells one in full-width letters
// ("Ａｌｔ") is read as a different word and found by no search.
TEST_F(ControlHints, NoHintSpellsAKeyInFullWidthLetters)
{
    const auto fullWidthLatin = [](const QString &text) {
        for (const QChar c : text)
            if ((c >= u'\uFF10' && c <= u'\uFF19') || (c >= u'\uFF21' && c <= u'\uFF3A') ||
                (c >= u'\uFF41' && c <= u'\uFF5A'))
                return true;
        return false;
    };
    // The palettes are windows of their own: every widget the tool window made.
    const QWidgetList widgets = QApplication::allWidgets();
    ASSERT_TRUE(widgets.contains(form->EdtDispScale));
    for (const QWidget *w : widgets) {
        EXPECT_FALSE(fullWidthLatin(w->toolTip())) << w->toolTip().toStdString();
        EXPECT_FALSE(fullWidthLatin(w->statusTip())) << w->statusTip().toStdString();
    }
}

// A glyph label drags its field's value: it tells what it changes with the field's own hint.
TEST_F(ControlHints, AValueLabelCarriesTheHintOfItsField)
{
    const TToolForm &f = *form;
    const struct
    {
        const char *what;
        const QWidget *label, *field;
    } pairs[] = {
        {"opacity", f.FLblOptDens, f.EdtOptDens},
        {"spacing", f.FLblBrushSpace, f.EdtBrushSpace},
        {"effect 1", f.FLblBrushEfct[0], f.EdtBrushEfct[0]},
        {"effect 2", f.FLblBrushEfct[1], f.EdtBrushEfct[1]},
        {"effect 3", f.FLblBrushEfct[2], f.EdtBrushEfct[2]},
        {"radius", f.FLblNibRadius, f.EdtNibRadius},
        {"minimum radius", f.FLblNibMinRad, f.EdtNibMinRad},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(p.label && p.field);
        EXPECT_EQ(p.label->toolTip(), p.field->toolTip());
        EXPECT_EQ(p.label->statusTip(), p.field->statusTip());
    }
}
