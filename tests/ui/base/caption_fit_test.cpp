// Caption controls grow to their text in the font in use.
#include "ui/base/caption_fit.h"
#include "ui/fields/tab_strip.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The factory makes the control as a child of the form it is handed, so the form deletes it and
// the test frees nothing.
struct CaptionCase
{
    const char *name;
    std::function<QWidget *(QWidget *parent)> make;
    // True where the text is aligned right: the control then has to grow leftwards, so its right
    // edge stays and its x changes.
    bool keepsRightEdge;
};

QLabel *rightLabel(QWidget *parent)
{
    auto *l = new QLabel(QString::fromUtf8("1600.0 %"), parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

const CaptionCase kCaptionCases[] = {
    {"check box", [](QWidget *p) { return new QCheckBox(QString::fromUtf8("プレビュー(&P)"), p); },
     false},
    {"radio button",
     [](QWidget *p) { return new QRadioButton(QString::fromUtf8("比較(暗)(&D)"), p); }, false},
    {"push button",
     [](QWidget *p) { return new QPushButton(QString::fromUtf8("自動調整(&A)"), p); }, false},
    {"label", [](QWidget *p) { return new QLabel(QString::fromUtf8("出力レベル(&O)"), p); }, false},
    {"label aligned right", [](QWidget *p) { return rightLabel(p); }, true},
};

} // namespace

TEST(NewUserFaultsCaptions, ACaptionControlTooNarrowForItsTextGrowsToIt)
{
    for (const CaptionCase &c : kCaptionCases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        form.resize(400, 100);
        QWidget *w = c.make(&form);
        w->setGeometry(100, 10, 20, 20);
        // The expected width is asked of the control itself, because it depends on the font and
        // style the test happens to run with.
        const int need = w->sizeHint().width();
        // With a hint of 20 or less the control would already be wide enough, and the checks below
        // would prove no growth.
        ASSERT_GT(need, 20);
        EXPECT_EQ(fitCaptionWidth(w), need);
        EXPECT_EQ(w->width(), need);
        // QRect::right() is x + width - 1, so a control at 100 and 20 wide has its right edge at
        // 100 + 20 - 1 = 119.
        EXPECT_EQ(c.keepsRightEdge ? w->geometry().right() : w->x(), c.keepsRightEdge ? 119 : 100);
        EXPECT_EQ(w->y(), 10);
        EXPECT_EQ(w->height(), 20);
    }
}

TEST(NewUserFaultsCaptions, ACaptionControlWideEnoughKeepsItsRectangle)
{
    QWidget form;
    auto *box = new QCheckBox(QString::fromUtf8("リニア(&L)"), &form);
    box->setGeometry(12, 96, 200, 20);
    // The answer is the width the control ends up with, here its own 200 and not the smaller size
    // hint.
    EXPECT_EQ(fitCaptionWidth(box), 200);
    EXPECT_EQ(box->geometry(), QRect(12, 96, 200, 20));
}

TEST(NewUserFaultsCaptions, FittingAFormReachesEveryCaptionButWrappedText)
{
    QWidget form;
    // The check box sits one level down, so the fit has to go deeper than the form's direct
    // children.
    auto *inner = new QWidget(&form);
    auto *box = new QCheckBox(QString::fromUtf8("トラックバーの同期(&S)"), inner);
    box->setGeometry(0, 0, 30, 20);
    auto *wrapped = new QLabel(QString::fromUtf8("長い説明の文章はその幅で折り返す"), &form);
    // Wrapped text makes up for a narrow label with more lines, so its width of 40 is deliberate
    // and has to survive the fit.
    wrapped->setWordWrap(true);
    wrapped->setGeometry(0, 30, 40, 60);
    fitCaptions(&form);
    EXPECT_EQ(box->width(), box->sizeHint().width());
    EXPECT_EQ(wrapped->width(), 40);
}

// The brush editor's tab strip in a place too narrow for its tabs: fitted, no tab is pushed over
// its neighbour further than the tabs' slanted ends (9 pixels).
TEST(NewUserFaultsCaptions, ATabStripFittedToItsTabsOverlapsNoCaption)
{
    QWidget form;
    form.resize(600, 100);
    // Declared after the form, the strip is destroyed before it; the other way round the form
    // would delete a child that lives on the stack.
    TGraphicTabControl tabs(&form);
    tabs.SetBounds(240, 8, 140, 19);
    for (const char *caption : {"ブラシ設定", "ペン先設定", "ストロークオプション"})
        tabs.AddTab(QString::fromUtf8(caption));
    tabs.setActiveIndex(2);
    fitCaptionWidth(&tabs);
    EXPECT_EQ(tabs.x(), 240);
    EXPECT_EQ(tabs.height(), 19);
    EXPECT_EQ(tabs.Image().Width(), tabs.width()) << "the strip's picture follows its width";
    // The first tab starts at 4 and each later one 9 pixels before its neighbour's picture ends:
    // after a first picture 80 wide, the second tab would start at 4 + 80 - 9 = 75.
    EXPECT_EQ(tabs.Tab(0).FLeft, 4);
    for (int i = 1; i < tabs.Count(); ++i)
        EXPECT_EQ(tabs.Tab(i).FLeft,
                  tabs.Tab(i - 1).FLeft + tabs.Tab(i - 1).Image(tsNone).Width() - 9)
            << "tab " << i;
}

// Numbers in fields of fixed size: drawn narrower rather than cut, and as they are when they fit.
TEST(NewUserFaultsCaptions, AFittedFontKeepsTheFaceAndBringsTheTextWithinTheWidth)
{
    QFont font;
    font.setPixelSize(12);
    const QString text = QStringLiteral("208.9");
    const int natural = QFontMetrics(font).horizontalAdvance(text);
    struct Case
    {
        int width;
        bool same; // the font comes back as it was
    };
    // An exact fit counts as fitting. For a natural width of 30 the four widths are 30, 40, 24 and
    // 15, and only the last two may change the font.
    for (const Case c : {Case{natural, true}, Case{natural + 10, true}, Case{natural * 4 / 5, false},
                         Case{natural / 2, false}}) {
        const QFont f = fittedFont(font, text, c.width);
        EXPECT_EQ(f == font, c.same) << c.width;
        EXPECT_EQ(f.family(), font.family());
        EXPECT_LE(QFontMetrics(f).horizontalAdvance(text), c.width) << c.width;
    }
    // No width to fit in: the smallest type it tries, and an end.
    EXPECT_GE(QFontInfo(fittedFont(font, text, 1)).pixelSize(), 6);
    // Zero is not treated as a very small width: it returns the font untouched, while a width of 1
    // shrinks it.
    EXPECT_EQ(fittedFont(font, text, 0), font);
}
