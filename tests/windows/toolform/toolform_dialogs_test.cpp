// The maximum-size and log-count dialogs: the range shown, the rounding on OK, Cancel leaving the
// caller's value, and the field and track bar following each other without echoes.
#include "platform/desktop/messages.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "windows/toolform/size_count_dialogs.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for the user of a modal dialog: while it lives, each dialog is shown and handed to the
// script, whose return value becomes the dialog's result. The installed runner keeps a pointer to
// this object to count runs, so the object must stay where it was built.
class ScopedModal
{
  public:
    explicit ScopedModal(std::function<int(QDialog &)> script)
        : m_previous(installModalRunner([this, script](QDialog &d) {
              ++runs;
              d.show();
              return script(d);
          }))
    {
    }
    // Restoring the previous runner means nested or successive instances have to end in reverse
    // order of their creation.
    ~ScopedModal() { installModalRunner(m_previous); }
    int runs = 0;

  private:
    ModalRunner m_previous;
};

// Selecting everything first makes the keys replace the old number instead of adding to it; Return
// finishes the entry.
void typeInto(TNumEdit &edit, const QString &text)
{
    edit.setFocus();
    edit.selectAll();
    QTest::keyClicks(&edit, text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

} // namespace

TEST(ToolFormDialogs, TheMaximumSizeIsShownClampedAndRoundedOnOK)
{
    // One side lies below and one above the range 16 .. 256, so both limits are exercised: 8 is
    // shown as 16 and 300 as 256.
    sSize size{8, 300};
    sSize shown;
    {
        ScopedModal modal([&](QDialog &d) {
            // The reference cast throws if another kind of dialog was opened, so the script can't
            // go on with the wrong form.
            auto &f = dynamic_cast<TFormForce &>(d);
            shown = {int32_t(f.NumWidth->Value()), int32_t(f.NumHeight->Value())};
            typeInto(*f.EdtWidth, QStringLiteral("100.5"));
            return int(kavrin::mrOk);
        });
        EXPECT_TRUE(showMaxSizeDialog(size));
        EXPECT_EQ(modal.runs, 1);
    }
    EXPECT_EQ(shown, (sSize{16, 256}));
    // 100.5 rounds up to 101. The height was never edited, yet its clamped 256 replaces the
    // caller's 300.
    EXPECT_EQ(size, (sSize{101, 256}));

    ScopedModal cancel([](QDialog &d) {
        // The field is changed before cancelling, so an unchanged size proves that the edit was
        // dropped.
        dynamic_cast<TFormForce &>(d).NumWidth->SetNumber(nullptr, 50);
        return int(kavrin::mrCancel);
    });
    EXPECT_FALSE(showMaxSizeDialog(size));
    EXPECT_EQ(size, (sSize{101, 256}));
}

TEST(ToolFormDialogs, FieldAndTrackBarMoveEachOtherOnceEach)
{
    TFormForce f;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("最大サイズの指定"));
    EXPECT_EQ(f.TrkWidth->geometry(), f.BoxWidth->geometry());
    int numChanges = 0, trackChanges = 0;
    // The form's own handlers are kept and called from the counting ones; replacing them outright
    // would cut the link between field and track bar.
    const auto numChange = f.NumWidth->OnChange;
    const auto trackChange = f.TrkWidth->OnChange;
    f.NumWidth->OnChange = [&](QObject *s) {
        ++numChanges;
        numChange(s);
    };
    f.TrkWidth->OnChange = [&](QObject *s) {
        ++trackChanges;
        trackChange(s);
    };

    // A typed value moves the track bar; the track bar's own report of that move is not sent
    // back to the field.
    f.NumWidth->SetNumber(nullptr, 136);
    // The middle of the range: (136 - 16) / (256 - 16) = 0.5.
    EXPECT_FLOAT_EQ(f.TrkWidth->Position(), 0.5f);
    EXPECT_EQ(numChanges, 1);
    EXPECT_LE(trackChanges, 1);

    const int trackBefore = trackChanges;
    f.TrkWidth->setPosition(1.0f);
    EXPECT_FLOAT_EQ(f.NumWidth->Value(), 256);
    // One more than before: the move to 256 reaches the field once and does not bounce between the
    // two.
    EXPECT_EQ(numChanges, 2);
    EXPECT_EQ(trackChanges, trackBefore + 1);
    // The height's pair is its own.
    EXPECT_FLOAT_EQ(f.NumHeight->Value(), 16);
    EXPECT_FLOAT_EQ(f.TrkHeight->Position(), 0);
}

TEST(ToolFormDialogs, TheLogCountRunsFromZeroToFifty)
{
    TFormLogCount form;
    EXPECT_EQ(form.size(), QSize(296, 68));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ログの表示数"));

    struct Case
    {
        int32_t start;
        float shown;
        float chosen;
        int32_t result;
    };
    // 60 is shown as 50, the upper limit; on OK 49.5 becomes 50 and 12.4 becomes 12, so the result
    // is rounded to the nearest whole number.
    for (const Case c : {Case{30, 30, 0, 0}, Case{60, 50, 49.5f, 50}, Case{10, 10, 12.4f, 12}}) {
        int32_t count = c.start;
        // -1 lies outside 0 .. 50, so the checks below fail if the script never ran.
        float min = -1, max = -1, shown = -1;
        ScopedModal modal([&](QDialog &d) {
            auto &f = dynamic_cast<TFormLogCount &>(d);
            min = f.NumValue->ValueMin();
            max = f.NumValue->ValueMax();
            shown = f.NumValue->Value();
            f.NumValue->SetNumber(nullptr, c.chosen);
            return int(kavrin::mrOk);
        });
        EXPECT_TRUE(showLogCountDialog(count));
        EXPECT_EQ(min, 0);
        EXPECT_EQ(max, 50);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(count, c.result) << c.start;
    }
    int32_t kept = 7;
    // Here the script leaves the field alone; the call has to report false and keep the 7.
    ScopedModal cancel([](QDialog &) { return int(kavrin::mrCancel); });
    EXPECT_FALSE(showLogCountDialog(kept));
    EXPECT_EQ(kept, 7);
}
