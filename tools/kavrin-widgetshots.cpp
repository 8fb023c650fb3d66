// Renders the interface's pictures and widgets in a few states to PNG files, for people to look
// at: kavrin-widgetshots OUTDIR [FAMILY...] writes OUTDIR/<family>/<name>.png (every family when
// none is named). --list prints the shots instead. The colours are the fixed table of the tests
// unless --system is given.
#include "app/dialogs/image_size_dialog.h"
#include "app/dialogs/jpeg_option_dialog.h"
#include "app/dialogs/resolution_dialog.h"
#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"
#include "windows/toolform/tool_form.h"
#include "windows/toolform/size_count_dialogs.h"
#include "app/shortcuts/shortcut_setup_dialog.h"
#include "app/dialogs/layer_dialogs.h"
#include "app/dialogs/new_document_dialog.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/block_layer_image.h"
#include "paint/brush/user_blend_modes.h"
#include <QRadioButton>
#include "core/image/display_canvas.h"
#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_file.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/headless_owner.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/composition.h"
#include "filters/dialogs/adjustment_dialogs.h"
#include "filters/dialogs/blur_noise_dialogs.h"
#include "filters/dialogs/histogram.h"
#include "filters/dialogs/levels_dialog.h"
#include "paint/brush/paint_param.h"
#include "paint/presets/method_icons.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "ui/base/caption_fit.h"
#include "ui/base/qt_translations.h"
#include "ui/base/system_colours.h"
#include "ui/base/user_interface.h"
#include "ui/colour/colour_cells.h"
#include "ui/colour/colour_dialog.h"
#include "ui/colour/colour_pickers.h"
#include "ui/dialogs/event_report.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/fields/drop_down_menu.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/path_label.h"
#include "ui/fields/popup_sliders.h"
#include "ui/fields/tab_strip.h"
#include "ui/fields/trackbar.h"
#include "ui/forms/base_forms.h"
#include "ui/forms/mru_list.h"
#include "ui/forms/progress.h"
#include "ui/graphics/appearance.h"
#include "ui/graphics/brush_previews.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/graphics/glyph_strip.h"
#include "ui/lists/event_list_view.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/preset_previews.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "ui/preview/preview_frame.h"
#include "ui/views/loupe.h"
#include "ui/views/navigator.h"
#include "ui/views/navigator_preview.h"
#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"
#include "document/paper/document_init.h"
#include "platform/widgets/printing.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/text/font_window.h"
#include "app/dialogs/about_box.h"
#include "app/dialogs/preferences_dialog.h"
#include "app/dialogs/preset_file_editor.h"
#include "app/dialogs/print_dialog.h"
#include "ui/lists/list_view.h"
#include <QListWidget>
#include "windows/presets/brush_editor.h"
#include "windows/presets/gradient_editor.h"
#include "windows/presets/nib_editor_frame.h"
#include "windows/presets/preset_popup.h"
#include "windows/presets/tone_editor.h"
#include "windows/presets/value_dialogs.h"
#include "windows/shell_host.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include "app/actions/action_list.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "document/paper/document_init.h"
#include "windows/render_settings.h"
#include <QMenu>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

namespace {

// Makes pictures of widgets by running plain functions, one per shot: each builds its models and
// widgets, sets them to a fixed state and returns a QImage. allShots ties the functions to a
// family and a name, and main runs the chosen ones one after another in one process. What a shot
// changes in shared state, such as the application profile or the headless main form, therefore
// reaches later shots unless it is put back. Pictures come from a control's own drawing through
// copyOf or from a Qt grab, and main sets up the user interface and the method icons before the
// first one.
struct Shot
{
    QString family;
    QString name;
    // Called when the shot is written, not when the table is built, so --list draws nothing. It
    // may return a null picture if the shot's document or window could not be made.
    std::function<QImage()> make;
};

QImage copyOf(const TMemoryGraphic &g)
{
    // The deep copy gives the picture its own pixels. g is often a local or belongs to a control
    // that is gone by the time the picture is written.
    return g.image().copy();
}

// Pictures in rows, each row's pictures side by side, gap pixels apart.
QImage grid(const QList<QList<QImage>> &rows, int gap = 2)
{
    // First pass: finds the size of the sheet. Each picture and each row counts one gap after it,
    // and the last gap is taken off again below. Four pictures 56 wide with gap 2 make 4 * 58 - 2
    // = 230.
    int w = 0, h = 0;
    for (const QList<QImage> &row : rows) {
        int rw = 0, rh = 0;
        for (const QImage &p : row) {
            rw += p.width() + gap;
            rh = std::max(rh, p.height());
        }
        w = std::max(w, rw);
        h += rh + gap;
    }
    // At least 1 x 1: with no rows w is 0 and w - gap would be negative, which gives a null image
    // that can't be painted on.
    QImage out(std::max(w - gap, 1), std::max(h - gap, 1), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // Source replaces pixels instead of blending them, so a translucent picture keeps its exact
    // alpha in the sheet.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Second pass: has to step exactly as the first one did, with the same gap and the same row
    // heights, or pictures would run out of the sheet.
    int y = 0;
    for (const QList<QImage> &row : rows) {
        int x = 0, rh = 0;
        for (const QImage &pic : row) {
            p.drawImage(x, y, pic);
            x += pic.width() + gap;
            rh = std::max(rh, pic.height());
        }
        y += rh + gap;
    }
    return out;
}

QImage glyphStrip()
{
    // One row for each glyph type and one column for each state. The width is laid out for three
    // states; the painter clips what falls outside.
    QImage out(3 * kGlyphSize, kGlyphSize * kGlyphTypeCount, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int g = 0; g < kGlyphTypeCount; ++g)
        for (int s = 0; s < kGlyphStateCount; ++s)
            p.drawImage(s * kGlyphSize, g * kGlyphSize,
                        copyOf(*gGlyphManager->GetGlyphs(TqZGlyphType(g), TGlyphState(s))));
    return out;
}

QImage appearanceImages()
{
    const TAppearanceManager &m = *gAppearanceManager;
    QList<QImage> pos, arrowsA, arrowsB, boxes, misc;
    for (int i = 0; i < 8; ++i)
        pos << copyOf(*m.GetPosImage(i));
    for (int t = 0; t < 2; ++t)
        pos << copyOf(*m.GetTabImage(TTabState(t)));
    for (int s = 0; s < 3; ++s)
        pos << copyOf(*m.GetMenuImage(TGlyphState(s)));
    // Kinds 0 to 6 go into the first arrow row and 7 to 12 into the second, three states each: 21
    // and 18 pictures.
    for (int k = 0; k < 13; ++k)
        for (int s = 0; s < 3; ++s)
            (k < 7 ? arrowsA : arrowsB) << copyOf(*m.GetArrowImage(k, TGlyphState(s)));
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < 3; ++s)
            boxes << copyOf(*m.GetCheckBoxImage(t, TGlyphState(s)))
                  << copyOf(*m.GetEyeImage(t, TGlyphState(s)));
    misc << copyOf(*m.GetLinkImage(0)) << copyOf(*m.GetLinkImage(1)) << copyOf(*m.ActiveImage())
         << copyOf(*m.ClippingImage());
    for (int j = 0; j < 2; ++j)
        for (int s = 0; s < 2; ++s)
            misc << copyOf(*gGradMarkerImages[size_t(j)][size_t(s)]);
    return grid({pos, arrowsA, arrowsB, boxes, misc});
}

QImage shapes()
{
    constexpr float pi = std::numbers::pi_v<float>;
    TMemoryGraphic g(160, 60, clWhite32);
    const TColor32 red = makeColor32(0, 0, 220, 255), blue = makeColor32(220, 60, 0, 255);
    g.FillCircle(TPointSingle{14, 14}, 11, red, blendNormal, blendNormal);
    g.DrawCircle(sPos{30, 3}, 23, 3, blue, blendNormal, blendNormal);
    g.FillEllipse({72, 14}, {14, 6}, pi / 6, red, blendNormal, blendNormal);
    g.FillEllipse({104, 14}, {14, 10}, 0.4f, 0, red, blue, blendNormal, blendNormal);
    g.GradientEllipse({138, 14}, {14, 9}, 0.5f, blue, blendNormal, blendNormal);
    g.FillRightTriangle({2, 32}, {22, 56}, blue, blendNormal, blendNormal);
    g.FillIsoscelesTriangle({26, 32, 50, 56}, red, adBottomTop, blendNormal, blendNormal);
    g.FillIsoscelesTriangle({54, 32, 80, 56}, red, makeColor32(0, 180, 0, 255), blue, adLeftRight,
                            blendNormal, blendNormal);
    const TPointSingle zig[] = {{84, 56}, {96, 34}, {110, 52}, {130, 36}, {156, 54}};
    // The 5 is the number of points in zig and has to change with it.
    g.DrawPolyLine(zig, 5, clBlack32, blendNormal, blendNormal);
    return copyOf(g);
}

QImage colourFields()
{
    TMemoryGraphic g(200, 64, clNone32);
    const auto n = blendNormal;
    g.FillHueRectangle({0, 0, 60, 12}, 0, 1, 1, 1, adLeftRight, n, n, true);
    g.FillSaturationValueRectangle({0, 14, 60, 64}, 0.5f, 1, adLeftRight, adBottomTop, n, n, true);
    g.FillHueValueRectangle({64, 0, 124, 64}, 0, 1, 1, adLeftRight, adBottomTop, n, n, true);
    g.FillHueSaturationCircle({128, 0}, 64, 0, 1, 1, n, n, true);
    return copyOf(g);
}

QImage brushShapes()
{
    QList<QImage> row;
    TShapeImageParam p;
    initShapeImageParam(p);
    p.Radius = 20;
    p.MinRadius = 0.5f;
    // p is reused for all three shapes, so aspect and rotation are set on every pass. Set for the
    // middle shape alone, they would carry over to the third.
    for (int i = 0; i < 3; ++i) {
        TMemoryGraphic g(56, 56, clWhite32);
        p.Aspect = i == 1 ? 0.4f : 1.0f;
        p.Rotation = i == 1 ? 30 : 0;
        drawBrushShape(g, p, makeColor32(30, 30, 160, 255), makeColor32(200, 190, 250, 255), i == 2,
                       1.0f);
        row << copyOf(g);
    }
    TMemoryGraphic profile(56, 56, clWhite32);
    drawAirMapProfile(profile, {4, 4, 52, 52}, TPaintAirMap::pamRoundTop, 0, 0, clBlack32);
    row << copyOf(profile);
    return grid({row});
}

QImage glyphLabels()
{
    QWidget parent;
    parent.resize(3 * 32, 32);
    parent.setAutoFillBackground(true);
    for (int i = 0; i < 3; ++i) {
        // The labels are children of parent, which deletes them when it leaves scope, so they need
        // no delete here. The other shots that create controls on a parent with new work the same
        // way.
        auto *label = new TqZGlyphLabel(&parent);
        label->SetBounds(i * 32, 0, 32, 32);
        label->setGlyphType(i == 2 ? TqZGlyphType::qgZoom : TqZGlyphType::qgPencil5);
        label->SetEnabled(i != 1);
    }
    parent.show();
    return parent.grab().toImage();
}

QImage dialogBase()
{
    TDialogBaseForm dlg;
    dlg.show();
    return dlg.grab().toImage();
}

// The shortcut setup dialog on the default bindings; with duplicate, after Ctrl+N pressed on the
// row of 開く (Ctrl+N belongs to 新規作成).
QImage shortcutSetup(bool duplicate)
{
    // A table of its own, so the shot shows the default bindings whatever else the program has
    // loaded, and the key press below changes nothing outside it.
    CShortCutMngr table;
    table.initShortCutAll();
    TShortCutSetupForm form(table);
    form.show();
    if (duplicate) {
        // The row number relies on the order in which initShortCutAll lays out the default
        // bindings. If that order changes, the press lands on another command and the clash may no
        // longer show.
        form.selectRow(2);
        // sendEvent delivers at once and returns after the editor has handled the event, so events
        // on the stack are fine and the result is in place for the grab.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
        QApplication::sendEvent(form.valueListEditor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_N, Qt::ControlModifier);
        QApplication::sendEvent(form.valueListEditor, &release);
    }
    return form.grab().toImage();
}

QImage dialogOkOnly()
{
    TDialogBaseForm dlg;
    dlg.setDialogMode(dmOK);
    dlg.show();
    return dlg.grab().toImage();
}

QImage progressDialog()
{
    TProgressDlg dlg;
    dlg.setCaptions("Progress", QString::fromUtf8("ファイルを読み込んでいます"), "layer 3 / 8");
    dlg.start(nullptr, 8, 3);
    return dlg.grab().toImage();
}

QImage progressBars()
{
    QList<QList<QImage>> rows;
    // The states cover both ends and a position past the maximum (150 of 100), and each of the
    // three kinds of text.
    const struct
    {
        int pos, max;
        TGraphicProgressBarType type;
    } states[] = {{0, 100, gpbPercent},   {45, 100, gpbPercent}, {100, 100, gpbPercent},
                  {150, 100, gpbPercent}, {7, 42, gpbPosition},  {0, 42, gpbRestTime}};
    for (const auto &s : states) {
        TGraphicProgressBar bar;
        bar.SetBounds(0, 0, 160, 18);
        bar.setTextType(s.type);
        bar.SetPositions(s.pos, s.max, 0);
        rows << QList<QImage>{copyOf(bar.picture())};
    }
    return grid(rows);
}

// Fields

QImage trackbarPicture(TGraphicTrackbarOrientation o, int w, int h, float p, bool centre,
                       bool enabled)
{
    // The bar has no parent and is not shown; its picture is taken from the control itself. bar
    // dies at the return, hence the copy.
    TGraphicTrackbar bar;
    bar.setOrientation(o);
    bar.SetBounds(0, 0, w, h);
    bar.setPosition(p);
    bar.setCenterLine(centre);
    bar.setEnabled(enabled);
    return copyOf(bar.Image());
}

QImage trackbarVertical()
{
    return trackbarPicture(gtVertical, 14, 109, 0.75f, false, true);
}

QImage trackbars()
{
    // The first row sets the width: 3 * (109 + 4) - 4 = 335 pixels. The second row, with its 14
    // and 32 pixel bars, comes to 3 * 18 + 4 * 36 - 4 = 194.
    return grid({{trackbarPicture(gtHorizontal, 109, 14, 0, false, true),
                  trackbarPicture(gtHorizontal, 109, 14, 0.5f, true, true),
                  trackbarPicture(gtHorizontal, 109, 14, 1, false, false)},
                 {trackbarPicture(gtVertical, 14, 109, 0, false, true),
                  trackbarPicture(gtVertical, 14, 109, 0.5f, true, true),
                  trackbarPicture(gtVertical, 14, 109, 1, false, false),
                  trackbarPicture(gtClockWise, 32, 32, 0.125f, false, true),
                  trackbarPicture(gtClockWise, 32, 32, 0.6f, false, false),
                  trackbarPicture(gtCounterClockWise, 32, 32, 0.125f, false, true),
                  trackbarPicture(gtCounterClockWise, 32, 32, 0.6f, false, false)}},
                4);
}

QImage popupField()
{
    // Declared before the field, so it is destroyed after it. The field is given the model's
    // address, and the same order holds in the other shots that bind a TNumMngr.
    TNumMngr model;
    model.SetValues(nullptr, 25, 0, 100);
    QWidget parent;
    TNumLabelEditPopup field(&parent);
    field.SetBounds(0, 0, 60, 20);
    field.setAssociate(&model);
    return copyOf(field.Image());
}

QImage popupFieldStates()
{
    TNumMngr model;
    model.SetValues(nullptr, 25, 0, 100);
    QList<QImage> row;
    // Three states: 0 bound and enabled, 1 without a model, 2 bound but disabled.
    for (int state = 0; state < 3; ++state) {
        QWidget parent;
        TNumLabelEditPopup field(&parent);
        field.SetBounds(0, 0, 60, 20);
        if (state != 1)
            field.setAssociate(&model); // unbound: inactive, "0"
        field.setEnabled(state != 2);
        row << copyOf(field.Image());
    }
    return grid({row}, 4);
}

// The brush editor's strip in its place (352 x 19) with each tab active, then the same tabs
// given a place too narrow for them and fitted to their captions.
QImage tabStrip()
{
    const char *captions[] = {"ブラシ設定", "ペン先設定", "ストロークオプション"};
    QList<QList<QImage>> rows;
    for (int active = 0; active < 3; ++active) {
        TGraphicTabControl tabs;
        tabs.SetBounds(0, 0, 352, 19);
        for (const char *c : captions)
            tabs.AddTab(QString::fromUtf8(c));
        tabs.setActiveIndex(active);
        rows.append({copyOf(tabs.Image())});
    }
    TGraphicTabControl fitted;
    fitted.SetBounds(0, 0, 140, 19);
    for (const char *c : captions)
        fitted.AddTab(QString::fromUtf8(c));
    fitted.setActiveIndex(1);
    // Comes after the three captions have been added, as the widths are worked out from them; 140
    // pixels is less than half of the 352 the strip has above.
    fitCaptionWidth(&fitted);
    rows.append({copyOf(fitted.Image())});
    return grid(rows, 4);
}

QImage labelFields()
{
    // The fields below are children of parent, which is declared after the model and so destroys
    // them while the model still exists.
    TNumMngr model;
    model.SetValues(nullptr, 40, 0, 100);
    QWidget parent;
    parent.resize(200, 100);
    auto *num = new TNumLabel(&parent);
    num->SetBounds(4, 4, 36, 16);
    num->setAssociate(&model);
    auto *numEdit = new TNumLabelEdit(&parent);
    numEdit->SetBounds(44, 4, 40, 16);
    numEdit->setAssociate(&model);
    auto *text = new TLabelEdit(&parent);
    text->SetBounds(88, 4, 100, 16);
    text->setCaption("Pencil");
    auto *path = new TPathLabel(&parent);
    path->SetBounds(4, 28, 120, 16);
    path->setPath("/home/user/pictures/a-long-folder-name/cat.qzi");
    path->setModified(true);
    auto *menu = new TDropDownMenu(&parent);
    menu->SetBounds(130, 30, 11, 11);
    parent.show();
    return parent.grab(QRect(0, 0, 192, 48)).toImage();
}

// Colour

TColorPickerValue shotColour()
{
    // The one colour that the pickers, cells, picker dialogs and the gradient editor are shown
    // with, so the pictures can be compared. A change here changes all of them.
    TColorPickerValue v;
    color32ToColorPickerValue(makeColor32(50, 80, 210, 255), v);
    return v;
}

// A picker of type T at w x h in the space, on the fixed colour, as painted.
template <class T> QImage pickerShot(int w, int h, TColorPickerSpace space, bool slider = true)
{
    // T is any picker with SetBounds, setColorSpace, setSliderColorChange and setColors; four
    // picker classes are used with it. Space and slider mode are set before the colour, so the
    // colour arrives at a picker already in its final mode.
    QWidget parent;
    parent.resize(w, h);
    auto *p = new T(&parent);
    p->SetBounds(0, 0, w, h);
    p->setColorSpace(space);
    p->setSliderColorChange(slider);
    p->setColors(shotColour());
    parent.show();
    return parent.grab(QRect(0, 0, w, h)).toImage();
}

QImage squareBarHSV()
{
    return pickerShot<TColorPicker>(200, 182, cpHSV);
}

QImage squareBarSpaces()
{
    // Eight colour spaces and, last, HSV again with the slider colour change turned off: three
    // rows of three. HSV with it on has its own shot in squareBarHSV.
    QList<QImage> row1, row2, row3;
    for (TColorPickerSpace s : {cpRGB, cpGRB, cpBRG})
        row1 << pickerShot<TColorPicker>(200, 182, s);
    for (TColorPickerSpace s : {cpSHV, cpVHS, cpHSL})
        row2 << pickerShot<TColorPicker>(200, 182, s);
    for (TColorPickerSpace s : {cpSHL, cpLHS})
        row3 << pickerShot<TColorPicker>(200, 182, s);
    row3 << pickerShot<TColorPicker>(200, 182, cpHSV, false);
    return grid({row1, row2, row3});
}

QImage ringPickers()
{
    return grid({{pickerShot<TTriangleColorPicker>(160, 160, cpHSV),
                  pickerShot<TTriangleColorPicker>(160, 160, cpHSL)},
                 {pickerShot<TCircleColorPicker>(160, 142, cpSHV),
                  pickerShot<TCircleColorPicker>(160, 142, cpVHS),
                  pickerShot<TCircleColorPicker>(160, 142, cpSHL),
                  pickerShot<TCircleColorPicker>(160, 142, cpLHS)}});
}

QImage sliderPickers()
{
    return grid({{pickerShot<TSliderColorPicker>(160, 80, cpRGB),
                  pickerShot<TSliderColorPicker>(160, 80, cpHSV),
                  pickerShot<TSliderColorPicker>(160, 80, cpHSL)},
                 {pickerShot<TSliderColorPicker>(160, 80, cpRGB, false),
                  pickerShot<TSliderColorPicker>(160, 80, cpHSV, false)}});
}

QImage colourCells()
{
    QWidget parent;
    parent.resize(200, 44);
    TColorPickerValue other;
    color32ToColorPickerValue(makeColor32(40, 200, 230, 255), other);
    auto *plain = new TPickerColorCell(&parent);
    plain->SetBounds(2, 2, 40, 40);
    plain->setSelectColor(shotColour());
    auto *initial = new TPickerColorCell(&parent);
    initial->SetBounds(46, 2, 40, 40);
    initial->setDrawInitialColor(true);
    initial->setInitialColor(other);
    initial->setSelectColor(shotColour());
    auto *disabled = new TPickerColorCell(&parent);
    disabled->SetBounds(90, 2, 40, 40);
    disabled->setSelectColor(shotColour());
    disabled->SetEnabled(false);
    auto *twin = new TTwinColorCell(&parent);
    twin->SetBounds(134, 2, 36, 36);
    twin->setForegroundColor(shotColour());
    auto *small = new TTwinColorCell(&parent);
    small->SetBounds(172, 2, 30, 30);
    small->setForegroundColor(other);
    small->setActivePart(tccBackgroundColor);
    parent.show();
    return parent.grab(QRect(0, 0, 204, 44)).toImage();
}

QImage pickerDialog()
{
    TColorPickerForm form;
    form.Start(shotColour());
    form.show();
    return form.grab().toImage();
}

QImage pickerDialogRing()
{
    TColorPickerForm form;
    form.Start(shotColour());
    // Done after Start has put the colour in. Qt reports a change of index made in code as it does
    // one made by hand, so the form's own handling of the box applies.
    form.ComboBoxK->setCurrentIndex(1);
    form.show();
    return form.grab().toImage();
}

// Controls: pickers, fall-off curve, mode drop-downs, pressure curve, nib shape, gradient
} // namespace

#include "document/paper/document_init.h"
#include "platform/desktop/messages.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/controls/gradient_edit.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/pressure_gamma.h"

#include "tool_support.h"

#include <QFileInfo>
#include <QMouseEvent>

namespace {

void pressAt(QWidget *w, QPoint at)
{
    // A press names the left button both as the cause and as held; the release below names it as
    // the cause with no button held any more. That is how Qt describes a real click, and widgets
    // test both values. The global position is worked out from the local one so that the two
    // agree.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QImage controlItemPickers()
{
    QWidget parent;
    parent.resize(300, 40);
    QList<QImage> row;
    // Builds one button in the wanted state and adds its picture to the row. All the buttons lie
    // at 0, 0 on the same parent, one over the other, which does no harm because each picture is
    // read from the button itself and parent is never grabbed.
    const auto add = [&](TItemPickerType t, bool toolIcon, bool down, bool enabled, bool glyph) {
        TItemPicker *p = glyph ? static_cast<TItemPicker *>(new TqZGlyphButton(&parent))
                               : new TItemButton(&parent);
        if (!glyph)
            p->OnOwnerDraw = [](QObject *, TMemoryGraphic &g) {
                g.Clear();
                g.FillRectangle({3, 3, g.Width() - 3, g.Height() - 3}, clWindowText32(), blendCopy,
                                blendCopy);
            };
        p->SetBounds(0, 0, glyph ? 28 : 30, glyph ? 28 : 20);
        p->setToolIcon(toolIcon || glyph);
        p->setPickerType(t);
        // The group is given before down, and just to the one button that is pressed; the others
        // stay outside any group.
        if (down) {
            p->setGroupIndex(1);
            p->setDown(true);
        }
        p->SetEnabled(enabled);
        row << copyOf(p->image());
    };
    add(ipIcon, false, false, true, false);
    add(ipDrop, false, false, true, false);
    add(ipIconDrop, false, false, true, false);
    add(ipDrop, false, true, true, false);
    add(ipDrop, false, false, false, false);
    add(ipIcon, false, false, true, true);
    add(ipIconDrop, false, false, false, true);
    return grid({row});
}

QImage controlAirMapPopup()
{
    QWidget parent;
    parent.resize(120, 60);
    auto *picker = new TAirMapDropDown(&parent);
    picker->SetBounds(4, 4, 40, 24);
    picker->setAirMap(TPaintAirMap::pamRoundTop);
    picker->setFlat(40);
    picker->setAdd(20);
    parent.show();
    // The click opens the popup. It has to return while the popup is still open, since the form is
    // fetched and grabbed afterwards.
    pressAt(picker, QPoint(5, 5));
    QImage out;
    // With no popup form, out stays a null picture and that is what the shot returns.
    if (TPopupBaseForm *form = picker->PopupForm()) {
        out = form->grab(QRect(0, 0, 182, 130)).toImage();
        // Closed by hand before parent and the picker on it are destroyed at the end of the
        // function.
        form->closeWithResult(kavrin::mrOk);
    }
    return out;
}

QImage controlAirMapPickers()
{
    QWidget parent;
    parent.resize(200, 40);
    QList<QImage> row;
    for (TPaintAirMap m :
         {TPaintAirMap::pamLinear, TPaintAirMap::pamCircle, TPaintAirMap::pamPinTop}) {
        auto *p = new TAirMapDropDown(&parent);
        p->SetBounds(0, 0, 40, 24);
        p->setAirMap(m);
        row << copyOf(p->image());
    }
    auto *c = new TAirMapControl(&parent);
    c->SetBounds(0, 0, 98, 96);
    c->SetParams(TPaintAirMap::pamGamma, 0.5f, 0.3f);
    row << copyOf(c->image());
    return grid({row});
}

QImage controlDropDowns()
{
    initialiseDocument(); // the blend-mode names
    QWidget parent;
    parent.resize(300, 40);
    auto *sub = new TSubPaintDropDown(&parent);
    sub->SetBounds(2, 2, 40, 32);
    sub->setSubPaintMode(TSubPaintMode::spmDrawEllipse);
    auto *blend = new TBlendModeDropDwon(&parent);
    blend->SetBounds(46, 2, 110, 22);
    blend->setBlendMode(TBlendMode::bmMultiple);
    auto *narrow = new TBlendModeDropDwon(&parent);
    narrow->SetBounds(160, 2, 44, 22);
    narrow->setBlendMode(TBlendMode::bmLinearlight);
    parent.show();
    return parent.grab(QRect(0, 0, 208, 36)).toImage();
}

QImage controlPressureGamma()
{
    QWidget parent;
    parent.resize(200, 70);
    QList<QImage> row;
    for (float g : {0.5f, 1.0f, 2.5f}) {
        auto *p = new TPressureGamma(&parent);
        p->SetBounds(0, 0, 60, 60);
        p->setGamma(g);
        row << copyOf(p->image());
    }
    return grid({row});
}

QImage controlAspectRotation()
{
    QWidget parent;
    parent.resize(100, 100);
    auto *c = new TAspectRotation(&parent);
    c->SetBounds(0, 0, 86, 88);
    // The hook draws into the control's own preview picture and is set before the aspect and
    // rotation, so it is there for any redraw they cause. It holds a plain pointer to c, which
    // parent keeps alive beyond the grab.
    c->OnDrawPreview = [c](QObject *) {
        TMemoryGraphic &g = c->Preview();
        g.FillCircle(TPointSingle{g.Width() / 2.0f, g.Height() / 2.0f}, 12,
                     makeColor32(85, 85, 85, 255), blendNormal, blendKeep);
    };
    c->SetAspectRotation(40, 30);
    c->setSupportDrop(true);
    parent.show();
    // No pointer moves over the control here, so the hover state is entered by a direct call,
    // after show and before the grab.
    c->MouseEnter();
    return parent.grab(QRect(0, 0, 86, 88)).toImage();
}

QImage controlGradientEdit()
{
    QWidget parent;
    parent.resize(240, 30);
    auto *e = new TGradientEdit(&parent);
    e->SetBounds(0, 0, 213, 24);
    e->AddStop(false, 0.3f);
    e->AddStop(false, 0.6f);
    e->AddStop(false, 0.7f);
    // From here on stops are addressed by index, and the indices mean what the shot wants only
    // once the three stops above are in. Adding or moving a stop shifts what UnionLeft, SetColor,
    // SetOpaque and setSelectIndex act on.
    e->UnionLeft(3);
    e->SetColor(shotColour(), 1);
    e->SetOpaque(0.4f, 4);
    e->setSelectIndex(1);
    return copyOf(e->image());
}

// Lists

// A view placed on a host of the given size and shown, the host's picture.
QImage hosted(QWidget &host, TqZListView &view, QSize size)
{
    // The view is a local of the caller but becomes a child of host, and a QWidget deletes its
    // children. Callers therefore take the view out again with setParent(nullptr) after the grab,
    // which also leaves the host free for another view.
    host.resize(size);
    view.setParent(&host);
    view.SetBounds(0, 0, size.width(), size.height());
    // Needed although the host is shown next: setParent hides a widget, and a child hidden by it
    // stays so until it is shown itself.
    view.show();
    host.show();
    // Drawn explicitly, so that the items are up to date in the grab and don't depend on a later
    // repaint.
    view.DrawItems();
    return host.grab(QRect(QPoint(0, 0), size)).toImage();
}

// Four built-in gradients and three more: seven.
void fillShotGradients(CGradMngr &m)
{
    m.makeDefault();
    // a keeps alpha 0 and b is opaque blue, so these gradients run from clear to solid. Only the
    // green of a differs: 0, 80 and 160 for the three passes.
    sRGBA a{}, b{};
    a.R = 255;
    b.B = 255;
    b.A = 255;
    for (int i = 0; i < 3; ++i) {
        a.G = uint8_t(80 * i);
        m.appendGrad(a, b);
        // A new gradient is appended at the end, so it is found at count() - 1. The names start at
        // 5 because the four built-in ones come first.
        m.getGrad(m.count() - 1)->crsg->setName(QStringLiteral("gradient %1").arg(i + 5));
    }
    m.setCurGrad(2);
}

QImage listGrid7()
{
    CGradMngr m;
    fillShotGradients(m);
    // The set is declared before the view that is attached to it, so it outlives the view. The
    // other list shots keep the same order.
    QWidget host;
    TGradientListView v;
    v.SetSupportCommand({lvcSelect});
    v.Attach(&m);
    QImage shot = hosted(host, v, QSize(118, 94));
    v.setParent(nullptr);
    return shot;
}

QImage listGradientRows()
{
    CGradMngr m(true);
    fillShotGradients(m);
    QWidget host;
    TGradientListView v;
    v.SetSupportCommand({lvcSelect});
    v.SetListType(lvListM);
    v.Attach(&m);
    QImage shot = hosted(host, v, QSize(180, 130));
    v.setParent(nullptr);
    return shot;
}

QImage listDropStrip()
{
    CGradMngr m;
    fillShotGradients(m);
    QList<QImage> row;
    QWidget host;
    // Both views use one host in turn. The first is taken out before the second goes in, or the
    // second grab could show both.
    TGradientListView multi, single;
    multi.SetSupportCommand({lvcSelect});
    multi.SetListType(lvDropMulti);
    multi.Attach(&m);
    row << hosted(host, multi, QSize(125, 24));
    multi.setParent(nullptr);
    single.SetSupportCommand({lvcSelect});
    single.SetListType(lvCheckDrop);
    single.Attach(&m);
    single.SetChecked(true);
    row << hosted(host, single, QSize(80, 24));
    single.setParent(nullptr);
    return grid({row});
}

QImage listSwatches()
{
    TSwatchMngr m;
    // Forty clearly different colours, every part within a byte: i * 6 ends at 234, 240 - i * 5 at
    // 45, and i * 37 wraps, so item 7 gets 259 % 256 = 3.
    for (int i = 0; i < 40; ++i)
        m.InsertItem(i, makeColor32(uint8_t(i * 6), uint8_t(240 - i * 5), uint8_t((i * 37) % 256), 255));
    QWidget host;
    TSwatchListView v;
    v.SetSupportCommand({lvcSelect});
    v.Attach(&m);
    v.SelectItem(7, true);
    // Ten steps of 12 pixels plus 20 for the rest, 140 in all. The tone, nib and method lists size
    // themselves the same way with steps of 32.
    QImage shot = hosted(host, v, QSize(16 + 10 * 12 + 4, 40));
    v.setParent(nullptr);
    v.Detach();
    return shot;
}

QImage listTones()
{
    CToneMngr m;
    m.makeDefault();
    m.appendPattern(48.0f, 48.0f, 12, 4.0f);
    m.setCurPat(1);
    QWidget host;
    TToneListView v;
    v.SetSupportCommand({lvcSelect});
    v.Attach(&m);
    QImage shot = hosted(host, v, QSize(16 + 3 * 32 + 4, 38));
    v.setParent(nullptr);
    return shot;
}

QImage listNibs()
{
    CPenShapeMngr m;
    m.appendDefaultShapes();
    auto big = std::make_unique<CPenShapeObj>();
    big->enable = true;
    // A radius far larger than the list's 32 pixel step, to show how a nib that can't be drawn at
    // its true size looks.
    big->setRadiusSingle(100);
    m.appendShape(std::move(big));
    m.setCurIndex(2);
    QWidget host;
    TPenNibListView v;
    v.SetSupportCommand({lvcSelect});
    v.Attach(&m);
    QImage shot = hosted(host, v, QSize(16 + 5 * 32 + 4, 70));
    v.setParent(nullptr);
    return shot;
}

QImage listBrushMethods()
{
    CPenMethodMngr m;
    m.makeDefault();
    QWidget host;
    TPenMethodListView v;
    v.SetSupportCommand({lvcSelect});
    v.Attach(&m, nullptr, nullptr);
    v.SetShowAll(true);
    v.SetSelectIndex(3);
    QImage shot = hosted(host, v, QSize(16 + 5 * 32 + 4, 102));
    v.setParent(nullptr);
    return shot;
}

QImage listPreviews()
{
    TPenNibPreview nib;
    TShapeImageParam p;
    initShapeImageParam(p);
    p.Radius = 12;
    p.Aspect = 0.6f;
    p.Rotation = 30;
    nib.SetShapeImageParam(p);
    nib.SetBounds(0, 0, 40, 40);
    TSwatchPreview swatch;
    swatch.SetColor(makeColor32(40, 120, 220, 255));
    swatch.SetBounds(0, 0, 40, 40);
    // The gradient and tone sets are declared before the previews that are given items out of
    // them, so the items are still there when the previews are drawn and destroyed.
    CGradMngr grads;
    fillShotGradients(grads);
    TGradientPreview grad;
    SGradAttr attr;
    initGradAttr(attr);
    grad.SetGradient(grads.getGrad(2), attr);
    grad.SetBounds(0, 0, 64, 40);
    CToneMngr tones;
    tones.makeDefault();
    TTonePreview tone;
    tone.SetTone(dynamic_cast<const CPat8 *>(tones.getPattern(0)));
    tone.SetBounds(0, 0, 40, 40);
    return grid({{copyOf(nib.Image()), copyOf(swatch.Image()), copyOf(grad.Image()),
                  copyOf(tone.Image())}});
}

// A picture of red, green and blue ramps over a dark background, half of it translucent.
void paintFilterShotPicture(TMTC &tc, int w, int h)
{
    tc.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing by the size less one makes the last column or row reach the full 255: with
            // w = 96, x = 95 gives 255. The max keeps a picture one pixel wide or high from
            // dividing by zero.
            const uint32_t r = uint32_t(x * 255 / std::max(w - 1, 1));
            const uint32_t g = uint32_t(y * 255 / std::max(h - 1, 1));
            // A sawtooth along the diagonal: it climbs from 0 to 63 * 3 = 189 and starts again
            // every 64 pixels.
            const uint32_t b = uint32_t((x + y) % 64 * 3);
            const uint32_t a = x < w / 2 ? 255u : 128u;
            tc.seek32(x, y)->all = a << 24 | r << 16 | g << 8 | b;
        }
}

QImage filterHistograms()
{
    TMTC pic;
    paintFilterShotPicture(pic, 96, 64);
    CMaskData none(0);
    CHistogram h;
    h.SetParams(&pic, {0, 0}, &none, {0, 0, 96, 64});
    QList<QImage> row;
    for (eHistogramType t : {HISTOGRAM_RGB, HISTOGRAM_R, HISTOGRAM_Y}) {
        h.SetHistogramType(t);
        // The same h is switched to another type on the next pass, so each view is copied before
        // that happens.
        row << h.ViewTC().imageView().copy();
    }
    return grid({row}, 4);
}

QImage filterLevelsBars()
{
    QList<QList<QImage>> rows;
    TLevelsTrackbar in;
    in.SetBounds(0, 0, 264, 12);
    in.SetPosition(ltpMin, 0.1f);
    in.SetPosition(ltpMax, 0.8f);
    in.SetPosition(ltpMid, 0.3f);
    rows << QList<QImage>{copyOf(in.Image())};
    for (TLevelsChannel c : {lcRGB, lcRed, lcGreen, lcBlue}) {
        TLevelsTrackbar out;
        out.setTrackbarType(ltOutput);
        out.SetBounds(0, 0, 264, 12);
        out.setChannel(c);
        out.SetPosition(ltpMin, 0.2f);
        rows << QList<QImage>{copyOf(out.Image())};
    }
    return grid(rows, 4);
}

QImage filterPreviewFrame()
{
    TMTC pic;
    paintFilterShotPicture(pic, 400, 300);
    SPreviewSource src;
    src.canvas = &pic;
    src.layerSize = {400, 300};
    // The effect area is centred on the 400 x 300 layer: its middle is (200, 150), which is also
    // the middle of the layer.
    src.effectRect = {100, 100, 300, 200};
    TPreviewFrame frame;
    frame.AttachSource(src);
    // As the dialogs do after attaching: drawn at the centred position.
    frame.DrawViewTC();
    frame.show();
    QList<QImage> row;
    row << frame.grab().toImage();
    // The second picture is the same frame with Num1 moved to its lowest value; the source stays
    // attached.
    frame.Num1->setValue(frame.Num1->ValueMin());
    row << frame.grab().toImage();
    return grid({row}, 4);
}

// A filter dialog's layout as built, before it is attached to a filter.
template <class Dialog> QImage filterDialog()
{
    // Works for any dialog that can be built without arguments. Each instance, such as
    // filterDialog<TFormLevels4>, is a plain function and can go straight into the table of shots.
    Dialog d;
    d.show();
    return d.grab().toImage();
}

QImage navigationNavigator()
{
    QWidget parent;
    auto *g = new TGrabberControl(&parent);
    g->SetRotation(30);
    g->SetScale(1);
    QImage surface(TGrabberControl::kWidth, TGrabberControl::kHeight, QImage::Format_ARGB32);
    // QColor::fromRgba reads alpha from the top byte, so it is forced to 255 here and the control
    // is painted onto an opaque button face.
    surface.fill(QColor::fromRgba(clBtnFace32().bgra | 0xFF000000u));
    g->PaintTo(surface, 0, 0);
    return surface;
}

// A small picture with a transparent corner, for the loupe and the preview.
void fillShotCanvas(TMTC &tc, bool transparentCorner)
{
    // The clear corner covers the first third each way and keeps a colour under its zero alpha, so
    // a reader that ignores alpha shows up as blue. The ramps divide by the full size and stop
    // short of 255: 47 * 255 / 48 = 249 on a 48 pixel canvas.
    for (int y = 0; y < tc.height(); ++y)
        for (int x = 0; x < tc.width(); ++x)
            tc.seek32(x, y)->all =
                transparentCorner && x < tc.width() / 3 && y < tc.height() / 3
                    ? 0x00336699u
                    : 0xFF000000u | uint32_t(x * 255 / tc.width()) << 16 |
                          uint32_t(y * 255 / tc.height()) << 8 | 0x60u;
}

QImage navigationLoupe()
{
    QWidget parent;
    TMTC canvas(48, 48);
    fillShotCanvas(canvas, true);
    QList<QImage> row;
    for (TLoupeBackground b : {lbNone, lbCanvas, lbTransparent}) {
        auto *l = new TLoupeControl(&parent);
        l->SetBounds(0, 0, 64, 64);
        l->SetMagnification(0.25f);
        l->SetBackground(b);
        // The point 16, 16 is the inner corner of the clear area (48 / 3 = 16), so clear and solid
        // pixels meet there. The angle is in radians; pi / 12 is 15 degrees.
        l->DrawImages(canvas, 16, 16, float(std::numbers::pi / 12));
        row << l->Image().presentImage();
    }
    return grid({row});
}

QImage navigationPreview()
{
    QWidget parent, window;
    QList<QImage> row;
    for (float rot : {0.0f, float(std::numbers::pi / 6)}) {
        auto *p = new TPreviewControl(&parent);
        p->SetBounds(0, 0, 120, 100);
        p->SetWindow(&window);
        p->SetDisplaySize({800, 600});
        p->SetClientSize({300, 200});
        p->SetDisplayScale(1);
        // Supplies the preview's picture in place of a real document window. It has to be set
        // before UpdatePreview, which is told below that the image has changed.
        p->OnDrawImage = [](QObject *, TMTC &img, int, int) { fillShotCanvas(img, false); };
        p->SetDisplayCenter({500, 250});
        p->SetDisplayRotation(rot);
        p->UpdatePreview({psModifyImage});
        row << p->Image().presentImage();
    }
    return grid({row});
}

QImage documentListsEvents()
{
    QWidget parent;
    parent.resize(180, 140);
    auto *v = new TEventListView(&parent);
    v->SetBounds(0, 0, 160, 140);
    v->SetCanAppend(true);
    // Twelve equal events in a row, then a single one, a pair and another stroke: sixteen in all,
    // with repeats both next to each other and apart.
    for (int i = 0; i < 12; ++i)
        v->AppendItem(TEventCode::ecLayer_Draw_Stroke);
    v->AppendItem(TEventCode::ecImage_Transform_Rotate_90);
    v->AppendItem(TEventCode::ecMask_Create_New);
    v->AppendItem(TEventCode::ecMask_Create_New);
    v->AppendItem(TEventCode::ecLayer_Draw_Stroke);
    parent.show();
    return parent.grab(QRect(0, 0, 180, 140)).toImage();
}

// A document window for the layer list: a headless document, its gate open.
struct ShotDocumentWindow : IDocumentListWindow
{
    ShotDocumentWindow()
    {
        initialiseDocument();
        // doc stays null if no document can be made. Callers test it before using the window.
        doc = TPaper::Create(&owner);
        if (doc) {
            owner.attach(*doc);
            setupHeadlessPaper(*doc, {64, 40}, 0xFFFFFF, 4);
        }
    }
    ~ShotDocumentWindow() override
    {
        // The owner lets go of the document while it still exists; only then is the document
        // freed.
        owner.detach();
        doc.reset();
    }
    TPaper *paper() const override { return doc.get(); }
    TFlowImage *flowImage() const override { return nullptr; }
    // Every edit command is accepted, so the list doesn't hold anything back because of the
    // document's state.
    bool canAcceptEditCmd(bool, bool, bool) override { return true; }
    void refreshAfterEvent(bool, bool, bool) override {}
    bool isKeyOnly() const override { return false; }
    void updateEventProcs(bool) override {}
    bool doLayerVisAll(bool) override { return false; }
    void doLayerInfoWin() override {}
    void DoMaskInfoWin() override {}

    // Declared before doc because Create is given its address: the owner is built first and
    // destroyed last.
    CHeadlessPaperOwner owner;
    std::unique_ptr<TPaper> doc;
};

QImage documentListsLayers()
{
    ShotDocumentWindow window;
    if (!window.doc)
        return {};
    CLayerMngr &layers = window.doc->layerMngr();
    // A coloured shape on layer 1, a hidden layer 2, layer 3 in a group above 2 and clipped.
    if (CLayerData *l = layers.getLayer(1)) {
        l->trans = 128;
        l->title = QStringLiteral("Colour");
        l->maskProtected = true;
    }
    if (CLayerData *l = layers.getLayer(2))
        l->visible = false;
    if (CLayerData *l = layers.getLayer(3)) {
        l->setGroupLevel(1);
        l->ChangeUnderLyrClip(true);
    }
    layers.setCurIndex(1);
    QWidget parent;
    parent.resize(200, 160);
    auto *v = new TLayerListView(&parent);
    v->SetSupportCommand({lvcSelect, lvcMove, lvcDrag, lvcDrop});
    v->SetBounds(0, 0, 180, 160);
    v->Attach(&window);
    parent.show();
    const QImage out = parent.grab(QRect(0, 0, 200, 160)).toImage();
    // The list lets go of the window while both are alive; the picture has already been taken.
    v->Detach();
    return out;
}

// Dialogs

// Lets the dialogs' file lists fill in (they are read on another thread).
void settle(int ms)
{
    // The timer alone ends the loop, so a call takes at least ms even with nothing to do. Any
    // handler or timer that falls due runs inside it, which is also how freshly shown windows get
    // laid out and painted before a grab.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A folder for the file dialogs: a picture, a recorded event file and a sub-folder.
class DialogFolder
{
  public:
    DialogFolder()
    {
        // dir is a member and so exists before this body runs. The files have to be written before
        // a dialog opens on the folder.
        QImage img(320, 200, QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixelColor(x, y, QColor(x * 255 / 320, y * 255 / 200, 160));
        img.save(path("landscape.png"), "PNG");
        QDir(dir.path()).mkdir(QStringLiteral("sketches"));
        writeEvents();
    }
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString folder() const { return dir.path(); }

  private:
    // A painted document whose recording renames a layer.
    void writeEvents() const
    {
        // The application hooks are declared first and so stay in place for as long as the
        // document is used.
        CHeadlessPaperApp app;
        ShotDocumentWindow window;
        if (!window.doc)
            return;
        TPaper &paper = *window.doc; // 64 x 40, four layers
        // On failure the folder simply has no replay.qe5; the dialogs are still shown.
        if (!startPaintModeQZ5(paper))
            return;
        // A block of 48 x 28 pixels inside the 64 x 40 canvas. It is painted before recording
        // starts, so it is part of the starting picture and not of the events.
        for (int y = 6; y < 34; ++y)
            for (int x = 8; x < 56; ++x)
                paper.getLayerData(1)->imageTC->setPixel(
                    x, y, 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 4) << 8 | 0x60);
        UpdateVRAM(paper, false, true);
        const int32_t depth = eventUndoDepth(16);
        // Recording has to be running before the rename below, or there would be no event to
        // export. The same depth is passed for both limits.
        if (!paper.eventMngr().startRecording(appMainStroke(), appMainToneMngrFor(&paper), depth,
                                              depth))
            return;
        eventLayerName(paper, paper.getActiveFlow(), 1, QStringLiteral("Sky"), true);
        exportEventFile(path("replay.qe5"), paper, true, -1, -1, true);
    }
    // Removes the folder and what is in it when destroyed, so a DialogFolder has to live until its
    // dialog has been grabbed and closed. The shots keep it as a local for that.
    QTemporaryDir dir;
};

// Runs a file dialog procedure and grabs its dialog once prepare has done its part.
QImage grabFileDialog(const std::function<void()> &run,
                      const std::function<void(QFileDialog &)> &prepare)
{
    QImage out;
    // run opens a modal dialog and does not return until it closes, so the work is queued
    // beforehand and runs inside the dialog's own event loop. The lambda may use locals by
    // reference because this function is still waiting in run at that time.
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        // The first wait lets the folder's listing arrive before prepare selects in it, the second
        // lets the preview follow. A file dialog shot takes a second or more for this.
        settle(700);
        prepare(*d);
        settle(300);
        out = d->grab().toImage();
        // Ends the modal loop, so run returns and the shot goes on. The dialog counts as
        // cancelled.
        d->reject();
    });
    run();
    return out;
}

// Selects a file of the list, which the preview follows.
void selectInList(QFileDialog &d, const QString &path)
{
    d.selectFile(path);
    // The preview is told directly and so doesn't depend on a selection made in code being
    // reported. A dialog of another class just gets its file selected.
    if (auto *prev = dynamic_cast<CPrevOpenDialog *>(&d))
        prev->SelectionChange(path);
}

QImage dialogOpenImage()
{
    DialogFolder f;
    QString path, folder = f.folder();
    int index = 7;
    // path, index and folder are written by the call if at all; the shot ignores them, as the
    // dialog is cancelled. They need to live until it returns, which they do as locals here.
    return grabFileDialog(
        [&] { execFileDialog(path, ofAllImagesR, QString(), &index, &folder); },
        [&](QFileDialog &d) { selectInList(d, f.path("landscape.png")); });
}

QImage dialogSaveImage()
{
    DialogFolder f;
    QString path, folder = f.folder();
    int index = 3; // JPEG: the name takes ".jpg"
    return grabFileDialog(
        [&] { execFileDialog(path, ofAllImagesW, QStringLiteral("sketch.qzi"), &index, &folder); },
        [&](QFileDialog &d) {
            // The preview of the file under the pointer; the typed name stays.
            if (auto *prev = dynamic_cast<CPrevOpenDialog *>(&d))
                prev->SelectionChange(f.path("landscape.png"));
        });
}

QImage dialogOpenEvents()
{
    DialogFolder f;
    QString path, folder = f.folder();
    bool stopped = false;
    int index = 6;
    return grabFileDialog(
        [&] { execOpenEventDialog(path, stopped, QStringLiteral("replay"), &index, &folder); },
        [&](QFileDialog &d) { selectInList(d, f.path("replay.qe5")); });
}

QImage dialogSaveEvents()
{
    DialogFolder f;
    QString path, folder = f.folder();
    return grabFileDialog(
        [&] { execSaveEventDialog(path, QStringLiteral("replay.qe4"), nullptr, &folder); },
        [](QFileDialog &) {});
}

QImage dialogEventReport()
{
    // Owns the pictures while p carries plain pointers to them, so it has to stay until the form
    // has been grabbed.
    std::vector<std::unique_ptr<TMTC>> images;
    TEventReportParam p;
    p.Reason = rrEnd;
    p.FileName = QStringLiteral("replay.qe5");
    p.Continue = true;
    p.Time = 3723042;
    p.Step = 1234;
    // Wide, tall and square, smaller and larger, to show how each shape is fitted into its place
    // in the report.
    const sSize sizes[] = {{97, 64}, {64, 97}, {80, 80}, {97, 97}, {40, 30}, {96, 54}, {120, 120}};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        auto img = std::make_unique<TMTC>(sizes[i].x, sizes[i].y);
        for (int y = 0; y < sizes[i].y; ++y)
            for (int x = 0; x < sizes[i].x; ++x)
                img->seek32(x, y)->all = 0xFF000000u | uint32_t(x * 2 + int(i) * 30) % 256 << 16 |
                                         uint32_t(y * 2) % 256 << 8 | uint32_t(i * 35);
        // Taken before the pointer moves into the vector. The object itself stays where it is, so
        // the address remains right even when the vector grows.
        p.Image[i] = img.get();
        images.push_back(std::move(img));
    }
    TFormEventReport form;
    form.setReport(p);
    form.show();
    settle(100);
    return form.grab().toImage();
}

// A first pane of 200 x 19 with three tabs, the middle one active.
QImage dockTabStrip()
{
    TDockViewManager pane;
    std::vector<std::unique_ptr<TCustomDockView>> views;
    for (const char *caption : {"ツール", "カラー", "レイヤー"}) {
        views.push_back(std::make_unique<TCustomDockView>());
        views.back()->setCaption(QString::fromUtf8(caption));
        pane.AddTab(views.back().get());
    }
    pane.setActiveIndex(1);
    QImage out = copyOf(pane.Image());
    // views is declared after pane and would be destroyed first, so each view is taken out of the
    // pane while both exist.
    for (auto &v : views)
        pane.RemoveTab(v.get());
    return out;
}

// A palette window with two panes, the lower one collapsed.
QImage dockPaletteWindow()
{
    QWidget mainWindow;
    mainWindow.setGeometry(400, 100, 300, 200);
    TDockFloatManager manager(&mainWindow);
    TDockFloatForm *form = manager.AddForm();
    form->setWindowTitle(QStringLiteral("Palettes"));
    form->move(20, 20);
    const char *captions[] = {"ナビゲーター", "ルーペ", "レイヤー"};
    for (int i = 0; i < 3; ++i) {
        auto *v = new TCustomDockView;
        v->setCaption(QString::fromUtf8(captions[i]));
        // The hook paints its own view and so captures the pointer by value; v itself is gone at
        // the end of the pass. It leaves 2 pixels free at the left, right and bottom.
        v->OnPaint = [v](QObject *) {
            QPainter p(v);
            p.fillRect(v->rect().adjusted(2, 0, -2, -2), Qt::white);
            p.drawText(v->rect(), Qt::AlignCenter, v->Caption());
        };
        // The first two views share pane 0 as tabs, the third goes into pane 1 below.
        form->DockView(i == 2 ? 1 : 0, v);
    }
    // Pane 1 has to have been filled by the loop above before it can be collapsed.
    form->Pane(1)->setCollapsed(true);
    form->ShowMM();
    settle(50);
    return form->grab().toImage();
}

// Toolform

// A tool window as at its first activation, showing detail; its window or its option view.
struct ShotToolForm
{
    explicit ShotToolForm(TToolDetail detail)
    {
        // The profile is shared by the whole run, so an earlier shot may have made it already; it
        // is made here only if missing.
        if (!gAppProfile)
            initialiseAppProfile();
        mainWindow.setGeometry(400, 100, 300, 200);
        form = std::make_unique<TToolForm>(mainWindow, palettes);
        // The headless main form has to know the tool window before the first-time setup, so that
        // code reaching it through the main form finds this one.
        headlessMainForm().setToolForm(form.get(), form->Stroke());
        // As at the main window's first activation: the lists select their first items.
        form->InitFirstTime();
        form->changeToolDetail(detail);
        form->UpdateOptionView(true);
    }
    ~ShotToolForm()
    {
        // The main form is shared and outlives this shot. Without this it would keep a pointer to
        // a tool window that is destroyed right after.
        headlessMainForm().setToolForm(nullptr, nullptr);
        // The paint level the tool window chose is no other shot's.
        headlessMainForm().storedLevel.reset();
    }
    QImage optionView()
    {
        // The option view is shown on its own, so the tool window itself need not be visible for
        // its picture.
        form->FOptionView->show();
        settle(50);
        return form->FOptionView->grab().toImage();
    }
    // The order of the members matters: form is built on mainWindow and palettes, and being last
    // it is destroyed first.
    QWidget mainWindow;
    TDockFloatManager palettes{&mainWindow};
    std::unique_ptr<TToolForm> form;
};

QImage toolFormWindow()
{
    ShotToolForm s(TToolDetail::tdPencil5);
    s.form->move(20, 20);
    s.form->show();
    settle(50);
    // The client area: 56 x 330.
    return s.form->Client()->grab().toImage();
}

QImage toolFormOption(TToolDetail detail)
{
    ShotToolForm s(detail);
    return s.optionView();
}

QImage toolFormOptionTransform()
{
    ShotToolForm s(TToolDetail::tdSelectRectangle);
    s.form->FOptionView->show();
    auto w = TDrawWindow::Create();
    // If the document can't be made, the option view is still pictured, just without a transform
    // running.
    if (w && setupHeadlessPaper(*w->paper, {200, 100}, 0xFFFFFF, 1))
    {
        TPaper &p = *w->paper;
        auto md = std::make_unique<CMaskData>(0, 200, 100);
        // Selects a block of 100 x 60 pixels in the middle of the 200 x 100 canvas, so the
        // transform has something to take hold of.
        for (int32_t y = 20; y < 80; ++y)
            for (int32_t x = 50; x < 150; ++x)
                md->maskTC->setPixel(x, y, 255);
        // Clears the masks the document came with, so the new one is alone at index 0 and becomes
        // the current one.
        p.maskMngr().deleteAll();
        p.maskMngr().insertAt(0, md);
        p.maskMngr().setCurIndex(0);
        p.bEnbMask = true;
        // The tool window is bound before the transform starts, so that it can follow the start
        // and switch its options.
        s.form->SetWindow(w.get());
        w->transformSelect();
    }
    QImage img = s.optionView();
    if (w)
    {
        // Ends the transform, then unbinds the tool window. w is declared after s and is destroyed
        // first, so s would otherwise be left with a window that is gone.
        w->transformEnd(false);
        s.form->SetWindow(nullptr);
    }
    return img;
}

// Toolviews: layer and mask views, replay panel
// A tool window bound to a document of three layers (the middle one at 50 % in multiply and
// protected) and two masks.
struct ShotLayerViews
{
    // The document's names (blend modes) before the tool window's controls are made.
    ShotLayerViews() : s((initialiseDocument(), TToolDetail::tdPencil5))
    {
        w = TDrawWindow::Create();
        if (!w || !setupHeadlessPaper(*w->paper, {200, 100}, 0xFFFFFF, 3))
            return;
        TPaper &p = *w->paper;
        CLayerData *mid = p.getLayerData(1);
        mid->trans = 128;
        mid->mode = blendModeToLayerMode(TBlendMode::bmMultiple);
        mid->maskProtected = true;
        auto md = std::make_unique<CMaskData>(0, 200, 100);
        for (int32_t y = 20; y < 80; ++y)
            for (int32_t x = 40; x < 120; ++x)
                md->maskTC->setPixel(x, y, 255);
        md->title = QStringLiteral("マスク2");
        // Inserting at the current count puts the mask at the end, after the one already there.
        p.maskMngr().insertAt(p.maskMngr().getMaskCount(), md);
        p.layerMngr().setCurIndex(1);
        // Bound last, when layers and masks are complete, so the views fill from the finished
        // document.
        s.form->SetWindow(w.get());
    }
    ~ShotLayerViews()
    {
        // w is declared after s and goes first, so the tool window has to let go of it before the
        // members are destroyed.
        s.form->SetWindow(nullptr);
    }
    QImage view(int index)
    {
        // index is one of TToolForm's view numbers, such as vwLayer. Layer and mask views are both
        // refreshed, whichever is being pictured.
        TCustomDockView *v = s.form->FViews[size_t(index)];
        // Away from the pointer, which would hover a control at the screen's corner.
        v->move(300, 300);
        v->show();
        s.form->UpdateLayerView();
        s.form->UpdateMaskView();
        settle(50);
        return v->grab().toImage();
    }
    ShotToolForm s;
    std::unique_ptr<TDrawWindow> w;
};

QImage toolViewsLayer()
{
    ShotLayerViews v;
    return v.view(TToolForm::vwLayer);
}

QImage toolViewsMask()
{
    ShotLayerViews v;
    return v.view(TToolForm::vwMask);
}

QImage toolViewsReplayPanel()
{
    ShotToolForm s(TToolDetail::tdPencil5);
    // Play mode goes on before the values are set, and the event view is refreshed after the
    // parameters, so the panel shows them.
    s.form->SetPlayMode(true);
    s.form->FPlayParam->SetDefaultParam(TPaintMode::pmWaterColor5);
    s.form->FPlayParam->setDensity(0.8f);
    s.form->UpdateEventView();
    s.form->SetPlayColor(0xFFC04020u, 0xFFF0F0E0u);
    s.form->SetPlayProgress(37, 120, 0);
    QImage img = s.optionView();
    // Turned off again after the grab, so the tool window is taken down in its normal mode.
    s.form->SetPlayMode(false);
    return img;
}

// Preset menus

// A preset menu as it opens: prepared by its opening handler, drawn without being run.
QImage presetMenuShot(QMenu &menu)
{
    // Qt sends this signal when a menu is popped up. The menu isn't popped up here, so it is sent
    // by hand to let the handlers set the entries up.
    Q_EMIT menu.aboutToShow();
    // Has to follow the signal: a handler may show, hide or rename entries, and the size is
    // measured from what is there.
    menu.adjustSize();
    return menu.grab().toImage();
}

QImage presetMenuOption(TToolDetail detail)
{
    ShotToolForm s(detail);
    return presetMenuShot(*s.form->PopOption);
}

QImage presetMenuBrush()
{
    ShotToolForm s(TToolDetail::tdPencil5);
    return presetMenuShot(*s.form->PopBrush);
}

QImage presetMenuSwatch()
{
    ShotToolForm s(TToolDetail::tdPencil5);
    return presetMenuShot(*s.form->PopSwatch);
}

QImage presetSwatchView()
{
    ShotToolForm s(TToolDetail::tdPencil5);
    QWidget *view = s.form->FViews[TToolForm::vwSwatch];
    // A fixed size, so the number of swatches in a row doesn't depend on how the view happened to
    // be laid out.
    view->resize(204, 122);
    view->show();
    settle(50);
    return view->grab().toImage();
}

// Presets

QImage presetsDialog(TFormValue &dlg)
{
    // Takes the base class, so it serves TFormValue itself and the dialogs built on it: split,
    // selection extension and log count.
    dlg.show();
    settle(30);
    return dlg.grab().toImage();
}

QImage presetsValue()
{
    TFormValue dlg;
    return presetsDialog(dlg);
}

QImage presetsSplit()
{
    TFormSplit dlg;
    return presetsDialog(dlg);
}

QImage presetsSelExt()
{
    TFormSelExt dlg;
    return presetsDialog(dlg);
}

QImage presetsNibFrame()
{
    TFramePenNibEditor frame;
    frame.show();
    settle(30);
    return frame.grab(QRect(0, 0, 352, 384)).toImage();
}

// The brush editor over the default sets, handed over as the tool window does.
QImage presetsBrushEditor(TBrushEditorType type)
{
    CPenMethodMngr methods;
    methods.makeDefault();
    methods.setCurIndex(11); // the version-5 watercolour: every effect in use
    CPenShapeMngr nibs;
    nibs.makeDefault();
    nibs.setCurIndex(2);
    // Cleared after the sets have been filled and their current items picked, so the editor starts
    // on sets that count as unchanged.
    methods.setModified(false);
    nibs.setModified(false);
    TPaintParam current(TPaintMode::pmPencil5);
    CHeadlessToolForm &tool = headlessMainForm().tool;
    // The editor finds its sets through the shared headless tool form, which here borrows the
    // locals above.
    tool.penMethods = &methods;
    tool.penNibs = &nibs;
    tool.paintParam = &current;
    QImage out;
    {
        // The editor lives in a block of its own, so it is destroyed while the borrowed pointers
        // are still valid.
        TFormBrushEditor e;
        e.SetEditorType(type);
        e.show();
        settle(50);
        out = e.grab(QRect(0, 0, 608, 448)).toImage();
    }
    // The locals end with this function, so the shared tool form must not keep their addresses for
    // the next shot.
    tool.penMethods = nullptr;
    tool.penNibs = nullptr;
    tool.paintParam = nullptr;
    return out;
}

QImage presetsBrushEditorBrush()
{
    return presetsBrushEditor(TBrushEditorType::beEditPenMtd);
}

QImage presetsBrushEditorNib()
{
    return presetsBrushEditor(TBrushEditorType::beEditPenNib);
}

QImage presetsPopup(TPresetPopupForm *popup)
{
    // Takes ownership of the popup, which the create functions return as a plain pointer. It is
    // destroyed on return, before the caller's view and set that it was made from.
    std::unique_ptr<TPresetPopupForm> f(popup);
    if (!f)
        return {};
    f->show();
    f->ListView()->DrawItems();
    settle(50);
    return f->grab().toImage();
}

QImage presetsBrushPopup()
{
    CPenMethodMngr m;
    m.makeDefault();
    TPenMethodListView view;
    // The list view is not shown. It serves as the view the popup is opened from and has to be
    // attached to the same set that the popup is given.
    view.Attach(&m, nullptr, nullptr);
    return presetsPopup(createPenMethodPopup(view, &m));
}

QImage presetsGradientPopup()
{
    CGradMngr m;
    fillShotGradients(m);
    TGradientListView view;
    view.Attach(&m);
    return presetsPopup(createGradientPopup(view, &m));
}

QImage presetsTonePopup()
{
    CToneMngr m;
    m.makeDefault();
    TToneListView view;
    view.Attach(&m);
    return presetsPopup(createTonePopup(view, &m));
}

// An editor over a set the headless tool window lends it, grabbed whole.
template <class TForm, class TSet>
QImage presetsEditor(TSet *&slot, TSet &set)
{
    // Puts the set's address into the tool form's slot and keeps the old value. TSet is worked out
    // from the arguments, so a call names just the form class.
    TSet *old = std::exchange(slot, &set);
    QImage shot;
    {
        // In a block of its own, so the form is destroyed while the slot still points to set; the
        // old value goes back afterwards.
        TForm f;
        f.show();
        f.ListView()->DrawItems();
        settle(50);
        shot = f.grab().toImage();
    }
    slot = old;
    return shot;
}

QImage presetsToneEditor()
{
    CToneMngr m;
    m.makeDefault();
    // The values match the name given below: 320 dpi over 40 lines makes a cell of 8 pixels, at 45
    // degrees, 30 percent and a band of 10.
    SToneAttr a;
    a.pattern = tptRound;
    a.dpi = 320;
    a.line = 40;
    a.percent = 30;
    a.degree = 45;
    a.band = 10;
    a.name = QStringLiteral("tone 8px 45° 30, 10%");
    m.appendTone(a, true, nullptr);
    m.setCurPat(2);
    return presetsEditor<TFormToneEditor>(headlessMainForm().tool.tones, m);
}

QImage presetsGradientEditor()
{
    CGradMngr m;
    fillShotGradients(m);
    m.setCurGrad(5);
    CHeadlessToolForm &tool = headlessMainForm().tool;
    // The colours belong to the shared tool form, so they are saved here and put back after the
    // shot. Only the rgb part is changed for the editor; its values run from 0 to 1.
    const TColorPickerValue fore = tool.foreground, back = tool.background;
    tool.foreground.rgb = {0.8f, 0.1f, 0.1f};
    tool.background.rgb = {1, 1, 0.9f};
    QImage shot = presetsEditor<TFormGradEditor>(tool.gradients, m);
    tool.foreground = fore;
    tool.background = back;
    return shot;
}

// Text
// The text window over a small document, its face Noto Sans CJK JP and two lines of Japanese.
QImage textFontWindow()
{
    if (!gAppProfile)
        initialiseAppProfile();
    initialiseDocument();
    initialiseWindows();
    std::unique_ptr<TDrawWindow> dw = TDrawWindow::Create();
    if (!dw || !setupHeadlessPaper(*dw->paper, {320, 200}, 0xFFFFFF, 1))
        return {};
    // The text window takes its starting values from the shared profile, so they are set before it
    // is created.
    CAppProfile &p = *gAppProfile;
    p.fontFace = QStringLiteral("Noto Sans CJK JP");
    p.fontPoint = 24;
    p.fontCharset = 128;
    p.fontUseFont = true;
    p.fontPreview = false;
    p.fontText = QString::fromUtf8("吾輩は猫である。\n名前はまだ無い。");
    std::unique_ptr<TFontWindow> fw = TFontWindow::create(dw.get());
    if (!fw)
        return {};
    fw->show();
    QImage shot = fw->grab().toImage();
    // Closes the window as cancelled, so the text is not placed into the document. It was shown
    // without running a modal loop, so nothing waits on the result.
    fw->done(kavrin::mrCancel);
    return shot;
}

// Printing
// A small document in a headless window: a gradient with a disc and stripes over it.
std::unique_ptr<TDrawWindow> printShotWindow()
{
    if (!gAppProfile)
        initialiseAppProfile();
    initialiseDocument();
    initialiseWindows();
    auto w = TDrawWindow::Create();
    // A null window tells the callers that there is nothing to draw; they return a null picture.
    if (!w || !setupHeadlessPaper(*w->paper, {64, 40}, 0xFFFFFF, 1))
        return nullptr;
    CLayerData &ld = *w->paper->getLayerData(0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t c = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 6) << 8 | 0x60u;
            const int dx = x - 32, dy = y - 20;
            // A disc around the middle of the 64 x 40 canvas. The limit is the squared radius, so
            // it reaches 12 pixels out (144 < 150) and not 13 (169).
            if (dx * dx + dy * dy < 150)
                c = 0xFFF0F0F0u;
            // Stripes 4 pixels wide, one in every 16: columns 0 to 3, 16 to 19, 32 to 35 and 48 to
            // 51, from row 29 down. They are tested last and so cover the foot of the disc.
            if ((x / 4) % 4 == 0 && y > 28)
                c = 0xFF2040E0u;
            ld.imageTC->setPixel(x, y, c);
        }
    // The pixels were written straight into the layer, so its trace rectangle is worked out afresh
    // first and the window's composed picture is updated after that.
    ld.imageTC->setupTraceRect();
    UpdateVRAM(*w->paper, true, true);
    return w;
}

// The print dialog's preview box as it will look: a page inside a 248 x 248 box, the block of
// copies drawn by the window's preview painter (quality 4 and 1), framed.
QImage printingPreview()
{
    auto w = printShotWindow();
    if (!w)
        return {};
    QList<QImage> row;
    for (int quality : {4, 1}) {
        for (sSize repeat : {sSize{1, 1}, sSize{2, 3}}) {
            TMemoryGraphic box(248, 248, makeColor32(200, 200, 200, 255));
            // An A4 portrait page fitted into the box less 8 pixels.
            const sRect pageRect{4 + (240 - 170) / 2, 4, 4 + (240 - 170) / 2 + 170, 244};
            box.FillRectangle(pageRect, clBlack32, blendCopy, blendCopy);
            // One pixel smaller on each side, which leaves the black fill above as the page's
            // outline.
            const sRect inner{pageRect.x0 + 1, pageRect.y0 + 1, pageRect.x1 - 1, pageRect.y1 - 1};
            box.FillRectangle(inner, makeColor32(255, 255, 255, 255), blendCopy, blendCopy);
            // The copies keep the canvas's aspect (64 x 40) inside a 10 px margin.
            const int cw = (inner.x1 - inner.x0 - 20) / repeat.x;
            // One copy: cw = 148 and ch = 148 * 40 / 64 = 92. Two by three: cw = 74 and ch = 46,
            // so the block is 148 x 138 pixels. Whole-number division rounds down, so the block
            // stays inside the margin.
            const int ch = cw * 40 / 64;
            const sRect work{inner.x0 + 10, inner.y0 + 10, inner.x0 + 10 + cw * repeat.x,
                             inner.y0 + 10 + ch * repeat.y};
            w->DrawPrintFormPreview(nullptr, box, work, repeat, quality);
            // Drawn one pixel outside the block of copies, so the frame shows where the painter
            // was told to draw without covering it.
            box.DrawRectangle({work.x0 - 1, work.y0 - 1, work.x1 + 1, work.y1 + 1}, 1,
                              makeColor32(0, 0, 255, 255), blendCopy, blendCopy);
            row << copyOf(box);
        }
    }
    return grid({row});
}

// A printed page (A6 at 50 dpi, so it stays small): 3 x 2 copies fitted and centred, drawn the
// way a print job draws them.
QImage printingPage()
{
    auto w = printShotWindow();
    if (!w)
        return {};
    w->FPrintValue = TPrintValue{3, 2, true, true, 0, 0, 1};
    TPrinterInfo info;
    info.DPI = QSize(50, 50);
    // A6 is 105 x 148 mm, which at 50 dots per inch comes to 206 x 291. The printable area leaves
    // 8 pixels on each side: 8 + 190 + 8 = 206 and 8 + 275 + 8 = 291.
    info.Physical = QSize(206, 291);
    info.Printable = QRect(8, 8, 190, 275);
    QImage page(info.Physical, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    w->printTo(p, info);
    p.setPen(QColor(255, 0, 0));
    // A one-pixel pen draws the right and bottom lines just outside a rectangle's size, so it is
    // made one smaller to keep the frame on the printable area's last pixels.
    p.drawRect(info.Printable.adjusted(0, 0, -1, -1));
    // The painter has to finish before the image is handed out, as a QImage may not be passed on
    // while it is being painted on.
    p.end();
    return page;
}

} // namespace

// Size, resolution and JPEG dialogs
namespace {

// A 640 x 480 canvas at 72 dpi widened to 150 %, its height in centimetres, anchored top-left.
QImage documentImageSize()
{
    TFormImageSize form;
    form.setup(640, 480, 72);
    // The unit boxes and values are changed after setup, which fills the form from the picture's
    // size and would overwrite them.
    form.CmbHeight->setCurrentIndex(2);
    form.model().NumWidth.setValue(150);
    form.FPosition->setPosition(ispLeftTop);
    form.show();
    return form.grab().toImage();
}

// A 1000 x 500 image, its width in inches, at 144 dpi.
QImage documentResolution()
{
    TFormResolution form;
    form.setup(1000, 500, 72);
    form.CmbWidth->setCurrentIndex(1);
    form.model().NumResolution.setValue(144);
    form.show();
    return form.grab().toImage();
}

// A 400 x 300 layer scaled to 75 %.
QImage documentScale()
{
    TFormResolution form;
    form.setup(400, 300, 72);
    // The form is switched to scaling before the 75 is entered, so the number is taken as a
    // percentage and not as a width in another unit.
    form.setScalingMode();
    form.model().NumWidth.setValue(75);
    form.show();
    return form.grab().toImage();
}

// The program's default settings with quality 80 typed.
QImage documentJpegOptions()
{
    // A profile of its own, so neither the shared profile nor saved settings influence the
    // picture.
    CAppProfile profile;
    profile.jpegQType = 1;
    profile.jpegQuality = 90;
    profile.jpegQVHigh = 100;
    profile.jpegQHigh = 90;
    profile.jpegQStd = 75;
    profile.jpegQLow = 50;
    profile.jpegUseProgressive = true;
    TFormJpegOption form(profile);
    // 80 matches none of the four preset qualities (100, 90, 75 and 50), so the dialog shows a
    // value typed freely.
    form.model().NumQ.setValue(80);
    form.model().NumS.setValue(25);
    form.show();
    return form.grab().toImage();
}

} // namespace
// Document dialogs
QImage documentDialogShot(QDialog &dlg)
{
    dlg.show();
    settle(30);
    return dlg.grab().toImage();
}

// A4 in the vertical orientation, typed name, transparent background.
QImage documentDialogNew()
{
    TFormNew dlg;
    dlg.EdtFileName->setText(QString::fromUtf8("名称未設定 1"));
    // The box has its own order of items, so the type number is turned into an item index first.
    dlg.CmbType->setCurrentIndex(documentSizeItemOfType(14));
    dlg.RadVertical->setChecked(true);
    dlg.RadTransparent->setChecked(true);
    return documentDialogShot(dlg);
}

// The screen mode picked: the black item marked as its neutral colour.
QImage documentDialogNewLayer()
{
    initialiseDocument(); // the blend-mode names
    TFormNewLayer dlg;
    dlg.EdtLayerName->setText(QString::fromUtf8("レイヤ 2"));
    // The box's items are numbered like TBlendMode, so the layer mode is converted before it is
    // used as an index.
    dlg.CmbDrawMode->setCurrentIndex(int(layerModeToBlendMode(TLayerMode::LM_SCR)));
    dlg.NumOpaque->setValue(75);
    return documentDialogShot(dlg);
}

QImage documentDialogRotation()
{
    TFormRotation dlg;
    dlg.NumValue->setValue(30);
    return documentDialogShot(dlg);
}

// A 300 x 200 layer (a red band over a half-transparent blue one) under a 240 x 240 canvas at
// (40, -20): the canvas frame reaches past the thumbnail's foot; dithering on.
QImage documentDialogLayerProperties()
{
    initialiseDocument();
    CBlockVMTC image(300, 200);
    image.fillImage(sBox{0, 0, 300, 80}, 0xD03020);
    // fillImage is given a colour without alpha, so the alpha is set by a call of its own for the
    // same box: 255 for the red part, 128 for the blue.
    image.setAlpha(sBox{0, 0, 300, 80}, 255);
    image.fillImage(sBox{60, 80, 180, 100}, 0x2040E0);
    image.setAlpha(sBox{60, 80, 180, 100}, 128);
    TLayerOptionValue v;
    v.X = 40;
    v.Y = -20;
    v.Name = QString::fromUtf8("レイヤ 1");
    v.LayerMode = TLayerMode::LM_MUL;
    v.Opaque = 200;
    v.Dither = true;
    v.DitherDensity = 128;
    TFormLayerOption dlg;
    dlg.setUpLayer(v, image, sSize{240, 240});
    return documentDialogShot(dlg);
}

// A mask without an image: position fields disabled, the grey box of a 4:3 canvas.
QImage documentDialogMaskProperties()
{
    TMaskOptionValue v;
    v.Name = QString::fromUtf8("選択範囲 1");
    TFormLayerOption dlg;
    dlg.setUpMask(v, nullptr, sSize{400, 300});
    return documentDialogShot(dlg);
}

// Toolviews: the navigator, information and colour views and the
// tool window's two small dialogs
namespace {

// A tool window bound to a 240 x 160 document at 200 %, turned by 30 degrees.
struct ShotToolViews : ShotToolForm
{
    ShotToolViews() : ShotToolForm(TToolDetail::tdPencil5)
    {
        // The base class has finished by now, so the tool window exists and has been through its
        // first-time setup.
        w = TDrawWindow::Create();
        if (!w || !setupHeadlessPaper(*w->paper, {240, 160}, 0xFFC080, 1))
            return;
        UpdateVRAM(*w->paper, true, true);
        w->formSizeCorrect(true);
        w->FormResize({300, 200});
        // The view centred on the document before the palettes take it.
        w->ZoomReset(false);
        form->SetWindow(w.get());
        // The scale and the angle go in through the tool window's own number fields, as a user
        // would enter them. They act on the bound window, so SetWindow has to come first.
        form->NumDispScale->SetNumber(nullptr, 200);
        form->NumDispRot->SetNumber(nullptr, 30);
    }
    ~ShotToolViews()
    {
        // Runs before the base class is taken down: the tool window lets go of the document
        // window, and that is freed while the tool window still exists.
        form->SetWindow(nullptr);
        w.reset();
    }
    QImage view(TCustomDockView *v)
    {
        v->show();
        settle(50);
        return v->grab().toImage();
    }
    std::unique_ptr<TDrawWindow> w;
};

QImage toolViewsNavigator()
{
    ShotToolViews s;
    s.form->FNavigatorView->show();
    // The navigator's picture is made on request here, after the view is shown and before it is
    // grabbed.
    s.form->FPreviewMakeImage();
    return s.view(s.form->FNavigatorView);
}

QImage toolViewsInformation()
{
    ShotToolViews s;
    if (s.w)
    {
        s.w->vramPos = {120.5f, 80.25f};
        // Each call fills another part of the view, in the order a selection drag would: the
        // pointer, then the start and the end of the selection, and last the offset.
        s.form->UpdateInfomationView(s.w.get(), 150, 100, TInfomationUpdateOption::iuoStandard);
        s.form->UpdateInfomationView(s.w.get(), 16, 12, TInfomationUpdateOption::iuoSelectStart);
        s.form->UpdateInfomationView(s.w.get(), 64, 48, TInfomationUpdateOption::iuoSelectEnd);
        s.form->UpdateInfomationView(s.w.get(), -2.5f, 3, TInfomationUpdateOption::iuoOffsetUV);
    }
    return s.view(s.form->FInfomationView);
}

QImage toolViewsColour()
{
    ShotToolViews s;
    TColorPickerValue v;
    rgbToColorPickerValue({0.9f, 0.35f, 0.2f}, v);
    s.form->setForegroundColor(v);
    return s.view(s.form->FColorView);
}

QImage toolViewsMaxSize()
{
    TFormForce dlg;
    dlg.NumWidth->SetNumber(nullptr, 96);
    dlg.NumHeight->SetNumber(nullptr, 64);
    dlg.show();
    settle(30);
    return dlg.grab().toImage();
}

QImage toolViewsLogCount()
{
    TFormLogCount dlg;
    return presetsDialog(dlg);
}

} // namespace

// Shell dialogs
namespace {

QImage shellDialogShot(QDialog &dlg)
{
    dlg.show();
    settle(30);
    return dlg.grab().toImage();
}

// The about box with fixed memory figures, so that the picture is the same on every machine.
QImage shellAbout()
{
    TFormAbout form;
    // The shifts make binary sizes: << 30 counts gibibytes and << 20 mebibytes, and 1 << 47 is 128
    // tebibytes. The casts to 64 bits come first because an int would overflow.
    form.showMemoryStatus({uint64_t(6) << 30, uint64_t(16) << 30, uint64_t(700) << 20,
                           uint64_t(1) << 47, uint64_t(300) << 20, uint64_t(2) << 30});
    return shellDialogShot(form);
}

// The preferences on the program's defaults (an empty store), one page each.
QImage shellPreferences(int page)
{
    // A profile of its own with the values the pages need, so the pictures don't depend on
    // settings stored on the machine.
    CAppProfile profile;
    profile.gridSize = {32, 32};
    profile.undoMax = 100;
    profile.GridColor = 0x80000000u;
    profile.psdSaveVer = 6;
    profile.DrawToolAutoSave = profile.useRBtnPicker = profile.UseGrabCtrl = true;
    profile.BrushGhost = profile.ShowGhostCenter = profile.showScrollBar = true;
    profile.EnbAutoSize = 1u;
    profile.FileIODir = 1u;
    profile.CursorFile = QStringLiteral("/usr/share/kavrin/cursors/pen.cur");
    profile.brushFile = QStringLiteral("/home/user/presets/default.pmt");
    TFormPreference form(profile);
    // Pages count from 0, while the shots are named from 1: "preferences-1" shows page 0.
    form.showPage(page);
    return shellDialogShot(form);
}

// A printer of our own (A4 at 600 dpi), the small shot document twice across, fitted.
QImage shellPrint()
{
    auto w = printShotWindow();
    if (!w)
        return {};
    // The source is shared by the whole program, so the one it replaces is kept and put back
    // below. The early return above comes before the exchange and needs no such care.
    TPrinterInfoSource previous = installPrinterInfoSource([](TPrinterInfo &info) {
        info.DeviceName = QStringLiteral("Kavrin test printer");
        info.FormName = QStringLiteral("A4");
        info.DPI = QSize(600, 600);
        // A4 at 600 dpi is 4960 x 7016 dots. The printable area leaves 100 on each side: 4960 -
        // 200 = 4760 and 7016 - 200 = 6816.
        info.Physical = QSize(4960, 7016);
        info.Printable = QRect(100, 100, 4760, 6816);
        info.Color = 2;
        return true;
    });
    QImage shot;
    {
        // Kept in a block so that the form is destroyed before the printer source is switched
        // back.
        TFormPrint form;
        // The form asks for its preview through this hook. It uses w by reference, which is fine
        // because w is declared outside the block and outlives the form.
        form.FOnDrawWork = [&w](QObject *sender, TMemoryGraphic &image, const sRect &rect,
                                sSize repeat, int32_t quality) {
            w->DrawPrintFormPreview(sender, image, rect, repeat, quality);
        };
        form.prepare(TPrintValue{2, 1, true, true, 0, 0, 1}, {64, 40}, 72);
        shot = shellDialogShot(form);
    }
    installPrinterInfoSource(previous);
    return shot;
}

// The editor on the swatches: the built-in palette left, two swatches dragged into the right.
QImage shellPresetFile()
{
    if (!gAppProfile)
        initialiseAppProfile();
    QTemporaryDir dir; // no set files: the built-in sets
    CAppProfile &p = *gAppProfile;
    // All six folders are pointed at the empty one before the form is made, so it finds no files
    // of the user's and falls back to the built-in sets.
    for (QString *folder : {&p.penPath, &p.palPath, &p.gradPath, &p.tonePath, &p.presetPath,
                            &p.appPath})
        *folder = dir.path();
    TFormPresetFile form;
    form.setPresetType(ptSwatch);
    for (int i : {5, 40}) {
        form.ListViewL->SelectItem(i, true);
        form.ListViewL->SetLastIndex(i);
        bool accept = false;
        // Repeats what a mouse drag does: the item is selected and marked as the last one touched,
        // then moved over the right list and dropped. accept is the list's answer to the hover and
        // isn't needed here.
        form.ListViewR->DragOver(form.ListViewL, QPoint(20, 10), accept);
        form.ListViewR->DragDrop(form.ListViewL, QPoint(20, 10));
    }
    return shellDialogShot(form);
}

} // namespace
// Menus

// The main window with one document (so that the document's commands show enabled), its
// settings kept in a folder of its own.
struct ShotMainForm
{
    ShotMainForm()
    {
        // Set before the profile is initialised, so settings are looked up in the temporary folder
        // and not in the user's own.
        qputenv("KAVRIN_CONFIG_DIR", config.path().toLocal8Bit());
        // Called without asking whether a profile exists, unlike in the other shots, because it
        // has to be set up again for the folder just chosen.
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        form = std::make_unique<TMainForm>();
        form->show();
        // The first activation is run by hand, so the setup tied to it is done before a document
        // window is created.
        form->initOnFirstActivate();
        if (TDrawWindow *w = form->CreateMDIChild(QString()))
            setupHeadlessPaper(*w->paper, {320, 240}, 0xFFFFFF, 2);
        // After the document is in place, so that the state of the commands takes it into account.
        form->updateActions();
    }
    // Declared before form and so removed after it: the folder still exists when the main window
    // is destroyed.
    QTemporaryDir config;
    std::unique_ptr<TMainForm> form;
};

QImage menuPicture(QMenu *menu)
{
    // The menu is not popped up, so its opening signal is sent by hand. Style is applied next and
    // the size worked out last, because both the entries and the style affect it.
    emit menu->aboutToShow();
    menu->ensurePolished();
    menu->adjustSize();
    return menu->grab().toImage();
}

// A menu and, beside it, each of its sub-menus.
QImage menusMenu(int index)
{
    ShotMainForm s;
    QMenu *menu = s.form->mainMenus()[size_t(index)];
    // The menu is drawn before its sub-menus are looked for, because its opening handler may
    // change which entries are visible.
    QList<QImage> row{menuPicture(menu)};
    for (QAction *a : menu->actions())
        if (QMenu *sub = a->menu(); sub && a->isVisible()) {
            row << menuPicture(sub);
            // Goes one level further and no deeper. As above, the sub-menu has been opened before
            // its entries are asked whether they are visible.
            for (QAction *b : sub->actions())
                if (b->menu() && b->isVisible())
                    row << menuPicture(b->menu());
        }
    return grid({row}, 8);
}

QImage menusPopup(QMenu *TMainForm::*popup)
{
    // popup is a pointer to a member of TMainForm, so one function serves all the pop-up menus;
    // the menu is picked from this shot's own form.
    ShotMainForm s;
    return menuPicture(s.form.get()->*popup);
}

// The order here is the order of --list and of the run. Family and name become folder and file
// name, so a name has to be unique within its family or the later picture replaces the earlier
// one. Functions that need an argument are wrapped in a lambda, as a shot is called with none.
std::vector<Shot> allShots()
{
    return {
        {"navigation", "navigator", navigationNavigator},
        {"navigation", "loupe", navigationLoupe},
        {"navigation", "preview", navigationPreview},
        {"dialogs", "open-image", dialogOpenImage},
        {"dialogs", "save-image", dialogSaveImage},
        {"dialogs", "open-events", dialogOpenEvents},
        {"dialogs", "save-events", dialogSaveEvents},
        {"dialogs", "event-report", dialogEventReport},
        {"documentlists", "event-list", documentListsEvents},
        {"documentlists", "layer-list", documentListsLayers},
        {"lists", "grid-7-items", listGrid7},
        {"lists", "gradient-rows", listGradientRows},
        {"lists", "drop-strips", listDropStrip},
        {"lists", "swatches", listSwatches},
        {"lists", "tones", listTones},
        {"lists", "nibs", listNibs},
        {"lists", "brush-methods", listBrushMethods},
        {"lists", "previews", listPreviews},
        {"controls", "item-pickers", controlItemPickers},
        {"controls", "airmap-popup", controlAirMapPopup},
        {"controls", "airmap-pickers", controlAirMapPickers},
        {"controls", "drop-downs", controlDropDowns},
        {"controls", "pressure-gamma", controlPressureGamma},
        {"controls", "nib-shape-editor", controlAspectRotation},
        {"controls", "gradient-edit", controlGradientEdit},
        {"graphics", "glyph-strip", glyphStrip},
        {"graphics", "appearance-images", appearanceImages},
        {"graphics", "shapes", shapes},
        {"graphics", "colour-fields", colourFields},
        {"graphics", "brush-shapes", brushShapes},
        {"graphics", "glyph-labels", glyphLabels},
        {"forms", "dialog-base", dialogBase},
        {"shortcuts", "setup", [] { return shortcutSetup(false); }},
        {"shortcuts", "setup-duplicate", [] { return shortcutSetup(true); }},
        {"forms", "dialog-ok-only", dialogOkOnly},
        {"forms", "progress-dialog", progressDialog},
        {"forms", "progress-bars", progressBars},
        {"fields", "popup-field", popupField},
        {"fields", "popup-field-states", popupFieldStates},
        {"fields", "trackbar-vertical", trackbarVertical},
        {"fields", "trackbars", trackbars},
        {"fields", "tab-strip", tabStrip},
        {"fields", "label-fields", labelFields},
        {"colour", "square-bar-hsv", squareBarHSV},
        {"colour", "square-bar-spaces", squareBarSpaces},
        {"colour", "ring-pickers", ringPickers},
        {"colour", "slider-pickers", sliderPickers},
        {"colour", "cells", colourCells},
        {"colour", "picker-dialog", pickerDialog},
        {"colour", "picker-dialog-ring", pickerDialogRing},
        {"filters", "histograms", filterHistograms},
        {"filters", "levels-bars", filterLevelsBars},
        {"filters", "preview-frame", filterPreviewFrame},
        {"filters", "dialog-levels", filterDialog<TFormLevels4>},
        {"filters", "dialog-threshold", filterDialog<TFormThreshold4>},
        {"filters", "dialog-hue-saturation", filterDialog<TFormHueSaturation4>},
        {"filters", "dialog-custom", filterDialog<TFormCustom4>},
        {"filters", "dialog-diffuse", filterDialog<TFormDifuse4>},
        {"filters", "dialog-colour-halftone", filterDialog<TFormColorHalftone4>},
        {"dock", "tab-strip", dockTabStrip},
        {"dock", "palette-window", dockPaletteWindow},
        {"presets", "value", presetsValue},
        {"presets", "split", presetsSplit},
        {"presets", "sel-ext", presetsSelExt},
        {"presets", "nib-frame", presetsNibFrame},
        {"presets", "brush-popup", presetsBrushPopup},
        {"presets", "gradient-popup", presetsGradientPopup},
        {"presets", "tone-popup", presetsTonePopup},
        {"presets", "brush-editor", presetsBrushEditorBrush},
        {"presets", "nib-editor", presetsBrushEditorNib},
        {"presets", "tone-editor", presetsToneEditor},
        {"presets", "gradient-editor", presetsGradientEditor},
        // Printing
        // Text
        {"text", "font-window", textFontWindow},
        {"printing", "preview", printingPreview},
        {"printing", "page", printingPage},
        // Size, resolution and JPEG dialogs
        {"document-dialogs", "image-size", documentImageSize},
        {"document-dialogs", "resolution", documentResolution},
        {"document-dialogs", "scale", documentScale},
        {"document-dialogs", "jpeg-options", documentJpegOptions},
        // Document dialogs
        {"document-dialogs", "new-document", documentDialogNew},
        {"document-dialogs", "new-layer", documentDialogNewLayer},
        {"document-dialogs", "rotation", documentDialogRotation},
        {"document-dialogs", "layer-properties", documentDialogLayerProperties},
        {"document-dialogs", "mask-properties", documentDialogMaskProperties},
        // Shell dialogs
        {"shell-dialogs", "print", shellPrint},
        {"shell-dialogs", "preset-file", shellPresetFile},
        {"shell-dialogs", "about", shellAbout},
        {"shell-dialogs", "preferences-1", [] { return shellPreferences(0); }},
        {"shell-dialogs", "preferences-2", [] { return shellPreferences(1); }},
        {"shell-dialogs", "preferences-3", [] { return shellPreferences(2); }},
        {"shell-dialogs", "preferences-4", [] { return shellPreferences(3); }},
        // Toolform
        {"toolform", "tool-window", toolFormWindow},
        {"toolform", "option-pencil5", [] { return toolFormOption(TToolDetail::tdPencil5); }},
        {"toolform", "option-gradient", [] { return toolFormOption(TToolDetail::tdGradient); }},
        {"toolform", "option-seedfill", [] { return toolFormOption(TToolDetail::tdSeedFill); }},
        {"toolform", "option-transform", toolFormOptionTransform},
        // Toolviews: layer and mask views, replay panel
        {"toolviews", "layer", toolViewsLayer},
        {"toolviews", "mask", toolViewsMask},
        {"toolviews", "replay-panel", toolViewsReplayPanel},
        // Toolviews
        {"toolviews", "max-size", toolViewsMaxSize},
        {"toolviews", "log-count", toolViewsLogCount},
        {"toolviews", "navigator", toolViewsNavigator},
        {"toolviews", "information", toolViewsInformation},
        {"toolviews", "colour", toolViewsColour},
        // Preset menus
        {"preset-menus", "option-pencil5", [] { return presetMenuOption(TToolDetail::tdPencil5); }},
        {"preset-menus", "option-gradient", [] { return presetMenuOption(TToolDetail::tdGradient); }},
        {"preset-menus", "brush-list", presetMenuBrush},
        {"preset-menus", "swatch", presetMenuSwatch},
        {"preset-menus", "swatch-view", presetSwatchView},
        // Menus
        {"menus", "1-file", [] { return menusMenu(0); }},
        {"menus", "2-edit", [] { return menusMenu(1); }},
        {"menus", "3-image", [] { return menusMenu(2); }},
        {"menus", "4-layer", [] { return menusMenu(3); }},
        {"menus", "5-selection", [] { return menusMenu(4); }},
        {"menus", "6-filter", [] { return menusMenu(5); }},
        {"menus", "7-view", [] { return menusMenu(6); }},
        {"menus", "8-window", [] { return menusMenu(7); }},
        {"menus", "9-help", [] { return menusMenu(8); }},
        {"menus", "popup-zoom", [] { return menusPopup(&TMainForm::PopZoom); }},
        {"menus", "popup-rotate", [] { return menusPopup(&TMainForm::PopRotate); }},
        {"menus", "popup-size", [] { return menusPopup(&TMainForm::PopReso); }},
        {"menus", "popup-tablet-type", [] { return menusPopup(&TMainForm::PopTabletType); }},
        {"menus", "popup-tablet-mode", [] { return menusPopup(&TMainForm::PopTabletMode); }},
    };
}

const char kUsage[] = "usage: kavrin-widgetshots [--system] OUTDIR [FAMILY...]\n"
                      "       kavrin-widgetshots --list\n"
                      "  writes OUTDIR/<family>/<name>.png (every family when none is named);\n"
                      "  --list names the shots, --system takes the system's colours\n"
                      "exit 0 done, 1 a shot cannot be written, 2 bad arguments\n";

int usage()
{
    return tool::usageError(kUsage, 2);
}

int main(int argc, char **argv)
{
    tool::startTool("kavrin-widgetshots");
    // Holds the arguments without the program's name, so after the options are removed the first
    // entry is OUTDIR.
    QStringList args = tool::toolArguments(argc, argv);
    if (tool::asksForHelp(args))
        return tool::printHelp(kUsage);
    // removeAll returns how many it took out, so an option may stand anywhere and be repeated, and
    // what stays behind are the folder and the families.
    const bool list = args.removeAll("--list") > 0;
    const bool system = args.removeAll("--system") > 0;
    // An option it does not know is no folder to write into.
    for (const QString &a : args)
        if (a.startsWith(u'-')) {
            tool::fail(QStringLiteral("unknown option %1").arg(a));
            return usage();
        }
    // Has to come before QApplication, which chooses its platform when it is made.
    tool::useOffscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    installQtTranslations();
    const std::vector<Shot> shots = allShots();
    // Leaves before any folder is made or the interface is set up; the list needs only the table.
    if (list) {
        for (const Shot &s : shots)
            std::printf("%s/%s\n", qPrintable(s.family), qPrintable(s.name));
        return 0;
    }
    if (args.isEmpty())
        return usage();
    const QString outDir = args.takeFirst();
    // All the families are checked before the first picture is made, so a misspelt one stops the
    // run instead of leaving half of it done.
    for (const QString &family : args)
        if (std::none_of(shots.begin(), shots.end(),
                         [&](const Shot &s) { return s.family == family; })) {
            tool::fail(QStringLiteral("no family \"%1\"").arg(family));
            return 2;
        }
    // mkpath also succeeds for a folder that is already there, so writing into an existing one is
    // fine; the second test confirms that a folder really is at that path.
    if (!QDir().mkpath(outDir) || !QFileInfo(outDir).isDir()) {
        tool::fail(outDir, QStringLiteral("the folder cannot be made"));
        return 1;
    }
    // Installed before the user interface is initialised, so anything drawn from then on takes the
    // fixed colours.
    if (!system)
        installSysColorTable(fixedSysColorTable());
    initialiseUserInterface();
    initialiseMethodIcons(); // the brush lists show each method's built-in icon
    int failed = 0;
    for (const Shot &s : shots) {
        // With no families named, args is empty here and every shot is taken.
        if (!args.isEmpty() && !args.contains(s.family))
            continue;
        const QString dir = outDir + u'/' + s.family;
        const QString path = dir + u'/' + s.name + QStringLiteral(".png");
        // A failure is counted and the run goes on with the next shot, so one bad folder or file
        // doesn't cost the others. The count decides the exit status at the end.
        if (!QDir().mkpath(dir)) {
            tool::fail(dir, QStringLiteral("the folder cannot be made"));
            ++failed;
            continue;
        }
        // The shot runs here, after its folder exists, and its widgets are gone again by the time
        // the picture is written.
        if (!tool::writePicture(s.make(), path)) {
            ++failed;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    // Taken down in the reverse order of setting up.
    finaliseMethodIcons();
    finaliseUserInterface();
    return failed ? 1 : 0;
}
