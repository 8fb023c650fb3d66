/*
 * Draws captions into an off-screen picture and, on a left click, covers the field with a shared
 * editor. Paint only copies the picture, so whatever changes the look has to go through Redraw. A
 * click runs MouseDown, placeInPlaceEditor and EditEnter; the end comes back through the editor's
 * OnExit to EndEdit, which takes or drops the text and puts the editor away. One editor serves all
 * fields of its kind, so a click is refused while it is in use, and FEditing tells a field whether
 * the edit is its own.
 */
#include "ui/fields/label_fields.h"

#include "core/image/display_canvas.h"
#include "platform/desktop/messages.h"
#include "ui/base/caption_fit.h"
#include "ui/fields/mouse_gates.h"
#include "ui/graphics/appearance.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

// ---- TCustomLabelBase

TCustomLabelBase::TCustomLabelBase(QWidget *parent)
    : TGraphicControl(parent), FColor(clBtnFace32()), FImage(clBtnFace32())
{
}

void TCustomLabelBase::SetBounds(int left, int top, int width, int height)
{
    TGraphicControl::SetBounds(left, top, width, height);
    FImage.SetSize(width, height);
    Redraw();
}

void TCustomLabelBase::setCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    Redraw();
}

void TCustomLabelBase::setAlignment(TAlignment a)
{
    FAlignment = a;
    Redraw();
}

void TCustomLabelBase::setWordWrap(bool on)
{
    FWordWrap = on;
    Redraw();
}

void TCustomLabelBase::setTransparent(bool on)
{
    FTransparent = on;
    Redraw();
}

void TCustomLabelBase::setColor(TColor32 c)
{
    FColor = c;
    Redraw();
}

uint32_t TCustomLabelBase::TextFlags() const
{
    const uint32_t align = FAlignment == taRightJustify ? DT_RIGHT
                           : FAlignment == taCenter     ? DT_CENTER
                                                        : DT_LEFT;
    return align | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE);
}

sRect TCustomLabelBase::CaptionRect() const
{
    return {0, 0, width(), height()};
}

void TCustomLabelBase::Redraw()
{
    // Until the picture is prepared, the setters only store their values; a later Redraw shows
    // them.
    if (!FImage.Prepared())
        return;
    // A transparent label starts from clNone32 and is blended in Paint, so that what lies behind
    // shows around the letters.
    FImage.setColor(FTransparent ? clNone32 : FColor);
    FImage.Clear();
    sRect r = CaptionRect();
    if (!FCaption.isEmpty()) {
        const QFont f =
            FFitCaption && !FWordWrap ? fittedFont(font(), FCaption, r.x1 - r.x0) : font();
        FImage.DrawText(FCaption, r, f, isEnabled() ? clWindowText32() : clGrayText32(),
                        TextFlags());
    }
    DrawFrame(FImage);
    update();
}

void TCustomLabelBase::Paint(QPainter &painter)
{
    if (!FImage.Prepared())
        return;
    if (FTransparent)
        FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0, blendNormal, blendKeep);
    else
        FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
}

void TCustomLabelBase::changeEvent(QEvent *ev)
{
    TGraphicControl::changeEvent(ev);
    // The text's colour and font are part of the picture, so a plain repaint would show the old
    // look.
    if (ev->type() == QEvent::EnabledChange || ev->type() == QEvent::FontChange)
        Redraw();
}

// ---- TCustomNumLabel

TCustomNumLabel::TCustomNumLabel(QWidget *parent) : TCustomLabelBase(parent)
{
    FFitCaption = true; // a number cut at its left edge reads as another number
    setAlignment(taRightJustify);
    SetBounds(x(), y(), 36, 16);
    UpdateValues();
}

TCustomNumLabel::~TCustomNumLabel()
{
    rebindNumAssociate(FAssociate, nullptr, this);
}

void TCustomNumLabel::setAssociate(TNumMngr *model)
{
    rebindNumAssociate(FAssociate, model, this);
    UpdateValues();
}

void TCustomNumLabel::UpdateValues()
{
    setCaption(FAssociate ? formatNumber(FFormatString, FAssociate->Value()) : QStringLiteral("0"));
}

// ---- shared pieces of the editing fields

sRect editFieldCaptionRect(const sRect &client, TAlignment a)
{
    // For a client of 100 by 20, left alignment gives x from 3 to min(103, 96) = 96, right
    // alignment x from max(-3, 4) = 4 to 97, and centred text keeps 0 to 100; the top is 2 in each
    // case. The limits are counted from x 0, so the client has to start there.
    sRect r = client;
    r.y0 += 2;
    const int w = client.x1 - client.x0;
    if (a == taLeftJustify) {
        r.x0 += 3;
        r.x1 = std::min(r.x1 + 3, w - 4);
    } else if (a == taRightJustify) {
        r.x0 = std::max(r.x0 - 3, 4);
        r.x1 -= 3;
    }
    return r;
}

int editFieldHeight(const QFont &font, int minHeight)
{
    // Ideographs come from a fallback face whose line is taller than most interface faces'
    // own: a line holding both is laid out as tall as the taller, so it is measured with both.
    static const QString sample = QString::fromUtf8("鉛筆 gjpqy");
    const QRect line = QFontMetrics(font).boundingRect(
        QRect(0, 0, 1 << 16, 1 << 16), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, sample);
    // The drop is read from the caption placement itself, so the height follows a change made
    // there. A line of 17 gives 2 + 17 + 1 = 20, unless minHeight is more.
    const int drop = editFieldCaptionRect({0, 0, 1, 1}, taLeftJustify).y0;
    const int frame = 1;
    return std::max(minHeight, drop + line.height() + frame);
}

namespace {

void drawFieldFrame(TMemoryGraphic &g)
{
    g.DrawRectangle({0, 0, g.Width(), g.Height()}, 1, clGrayText32(), blendCopy, blendCopy);
}

} // namespace

namespace {

// The width an editor of that width shows text in: its frame, the line edit's margin of 2 on
// each side and the caret's column taken off.
int inPlaceTextWidth(const TCustomEditEx &editor, int width)
{
    // The style is asked about the given width, not the editor's own, but the frame and text
    // margins must already be set. Contents of 56 without text margins leave 56 - 4 - 1 = 51 for
    // the text.
    QStyleOptionFrame option;
    option.initFrom(&editor);
    option.rect = QRect(0, 0, width, editor.height());
    option.lineWidth = editor.hasFrame() ? editor.style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                       &option, &editor)
                                         : 0;
    const QRect contents =
        editor.style()->subElementRect(QStyle::SE_LineEditContents, &option, &editor);
    const QMargins margins = editor.textMargins();
    return contents.width() - margins.left() - margins.right() - 2 * 2 - 1;
}

} // namespace

void placeInPlaceEditor(TCustomEditEx *editor, QWidget *parent, const QRect &bounds, bool frame,
                        const QFont &font, int maxLength, const QString &text, TNotifyEvent onExit)
{
    // Bounds and frame come before the font, since the text width is measured with them.
    editor->setGeometry(bounds);
    editor->setFrame(frame);
    // The type the field drew its text in: a number it showed narrower to fit shows whole here
    // too, where the editor would scroll its first digits out of sight.
    editor->setFont(fittedFont(font, text, inPlaceTextWidth(*editor, bounds.width())));
    // This field's limit has to stand before its text is set; a smaller one from the previous edit
    // would cut it.
    editor->setMaxLength(maxLength);
    editor->setText(text);
    editor->OnExit = std::move(onExit);
    // Changing the parent makes Qt hide the widget and move it to the new parent's corner, hence
    // show and the second setGeometry below.
    editor->setParent(parent);
    editor->show();
    editor->raise();
    editor->setGeometry(bounds);
    editor->setFocus();
    editor->selectAll(); // as an edit given the focus by the keyboard: typing replaces the text
    // Usually the focus event has already started the edit and this does nothing; it counts when
    // setFocus brings no event, as in an inactive window.
    editor->DoEnter();
}

void releaseInPlaceEditor(TCustomEditEx *editor)
{
    // Cleared first, so that DoExit gives the application's handlers back without calling the
    // field that placed the editor.
    editor->OnExit = {};
    editor->DoExit();
    editor->hide();
    // Taken out of the parent, which would otherwise delete the shared editor along with its other
    // children.
    editor->setParent(nullptr);
}

// ---- TCustomLabelEdit

TCustomLabelEdit::TCustomLabelEdit(QWidget *parent) : TCustomLabelBase(parent)
{
    setColor(clWindow32());
}

TCustomLabelEdit::~TCustomLabelEdit()
{
    // The editor lives on in its parent: it must not keep calling a field that is gone.
    if (FEditing && gCaptureEdit)
        releaseInPlaceEditor(gCaptureEdit);
}

bool TCustomLabelEdit::IsEditing() const
{
    // isHidden and not isVisible: an editor inside a parent that is itself off the screen is still
    // in use.
    return gCaptureEdit && !gCaptureEdit->isHidden();
}

void TCustomLabelEdit::EditEnter()
{
    if (OnEditEnter)
        OnEditEnter(this);
}

void TCustomLabelEdit::EditExit()
{
    if (OnEditExit)
        OnEditExit(this);
}

void TCustomLabelEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

sRect TCustomLabelEdit::CaptionRect() const
{
    return editFieldCaptionRect({0, 0, width(), height()}, Alignment());
}

void TCustomLabelEdit::DrawFrame(TMemoryGraphic &g)
{
    drawFieldFrame(g);
}

void TCustomLabelEdit::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int, bool)
{
    if (button != Qt::LeftButton || !acceptMouseDown(this) || !isEnabled() || IsEditing() ||
        !gCaptureEdit)
        return;
    FEditing = true;
    placeInPlaceEditor(gCaptureEdit, parentWidget(), geometry(), true, font(), FMaxLength,
                       Caption(), [this](QObject *) { EndEdit(); });
    EditEnter();
}

void TCustomLabelEdit::EndEdit()
{
    FEditing = false;
    // OnEditExit fires before the text is taken, so its handler still sees the old caption;
    // OnChange follows only when an edit ended with mrOk has changed the text.
    EditExit();
    if (gCaptureEdit->EditResult() == kavrin::mrOk && gCaptureEdit->text() != Caption()) {
        setCaption(gCaptureEdit->text());
        Change();
    }
    gCaptureEdit->OnExit = {};
    // Hiding can take the focus away and so call DoExit again; the capture is already down, so
    // EndEdit does not run twice.
    gCaptureEdit->hide();
    gCaptureEdit->setParent(nullptr);
}

void TCustomLabelEdit::MouseEnter()
{
    if (acceptMouseEnter(this)) {
        FOldCursor = cursor();
        setCursor(Qt::IBeamCursor);
    }
    TCustomLabelBase::MouseEnter();
}

void TCustomLabelEdit::MouseLeave()
{
    if (acceptMouseLeave(this))
        setCursor(FOldCursor);
    TCustomLabelBase::MouseLeave();
}

// ---- TCustomNumLabelEdit

TCustomNumLabelEdit::TCustomNumLabelEdit(QWidget *parent) : TCustomNumLabel(parent)
{
    // setColor also redraws: the base constructor drew the picture before this class's CaptionRect
    // and DrawFrame could be reached, so without inset or frame.
    setColor(clWindow32());
}

TCustomNumLabelEdit::~TCustomNumLabelEdit()
{
    if (FEditing && gCaptureNumEdit) {
        // This bypasses EndEdit, so the old value is not restored and what live typing put into
        // the model stays.
        releaseInPlaceEditor(gCaptureNumEdit);
        gCaptureNumEdit->setAssociate(nullptr);
    }
}

void TCustomNumLabelEdit::setReadOnly(bool on)
{
    if (on == FReadOnly)
        return;
    FReadOnly = on;
    if (on)
        setNoStdEvents(true);
    else if (isEnabled())
        setNoStdEvents(false);
}

bool TCustomNumLabelEdit::IsEditing() const
{
    return gCaptureNumEdit && !gCaptureNumEdit->isHidden();
}

void TCustomNumLabelEdit::EditEnter()
{
    if (OnEditEnter)
        OnEditEnter(this);
}

void TCustomNumLabelEdit::EditExit()
{
    if (OnEditExit)
        OnEditExit(this);
}

sRect TCustomNumLabelEdit::CaptionRect() const
{
    return editFieldCaptionRect({0, 0, width(), height()}, Alignment());
}

void TCustomNumLabelEdit::DrawFrame(TMemoryGraphic &g)
{
    drawFieldFrame(g);
}

void TCustomNumLabelEdit::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int, int, bool)
{
    if (button != Qt::LeftButton || !acceptMouseDown(this) || !isEnabled() || IsEditing() ||
        !Associate() || !gCaptureNumEdit)
        return;
    FEditing = true;
    // Taken before the editor is bound, because typing can change the model from then on.
    FOldValue = Associate()->Value();
    // Bound, the editor changes the model live while the user types; this field follows.
    gCaptureNumEdit->setAssociate(Associate());
    gCaptureNumEdit->setFormatString(FormatString());
    placeInPlaceEditor(gCaptureNumEdit, parentWidget(), geometry(), true, font(), FMaxLength,
                       Caption(), [this](QObject *) { EndEdit(); });
    EditEnter();
}

void TCustomNumLabelEdit::EndEdit()
{
    FEditing = false;
    EditExit();
    TCaptureNumEdit *e = gCaptureNumEdit;
    if (Associate()) {
        // An end other than mrOk counts as a cancel. From 12, typing 34 sets the model to 3 and
        // then 34, if the range allows both; Esc puts 12 back, Enter commits 34.
        if (e->EditResult() == kavrin::mrOk)
            Associate()->SetString(this, e->text(), 10);
        else
            Associate()->setValue(FOldValue); // undoes what live typing changed
    }
    e->OnExit = {};
    e->hide();
    e->setParent(nullptr);
    // Unbinding resets the editor's text to "0", so it has to come after the typed text has been
    // read.
    e->setAssociate(nullptr);
}

void TCustomNumLabelEdit::MouseEnter()
{
    if (acceptMouseEnter(this)) {
        FOldCursor = cursor();
        setCursor(Qt::IBeamCursor);
    }
    TCustomNumLabel::MouseEnter();
}

void TCustomNumLabelEdit::MouseLeave()
{
    if (acceptMouseLeave(this))
        setCursor(FOldCursor);
    TCustomNumLabel::MouseLeave();
}
