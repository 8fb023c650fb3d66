// The new document dialog: the size-type table, the model's change handler (presets, units,
// re-matching, user sizes, ranges) by tables, and the real form driven through its runner
// (typing, lists, the clipboard, OK, Cancel, the file-name filter).
#include "app/dialogs/new_document_dialog.h"

#include "core/image/canvas.h"
#include "document/files/clipboard.h"
#include "scripted_dialog.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>

#include "support/packed_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using docdlg::clickCheck;
using docdlg::ScopedDialogDriver;
using docdlg::typeInto;

namespace {

// The profile of the run with known user sizes, and an empty clipboard.
class NewDocumentDialogForm : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A profile is created only if the run has none yet, and the flag makes TearDown finalise
        // only what was created here.
        m_ownProfile = !gAppProfile;
        if (m_ownProfile)
            initialiseAppProfile();
        // The table is copied before it is overwritten. Every row then becomes 640 x 480 pixels at
        // 72 dpi, so the tests do not depend on what was stored.
        m_saved = gAppProfile->paperSizeTbl;
        for (sPaperPreset &row : gAppProfile->paperSizeTbl)
            row = sPaperPreset{utpixel, 72, 640, 480, false};
        // A picture on the clipboard would decide the size the dialog opens on, so leftovers have
        // to go before each test.
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        QApplication::clipboard()->clear();
        // The rows go back while the profile is sure to exist; finaliseAppProfile may end it just
        // below.
        gAppProfile->paperSizeTbl = m_saved;
        if (m_ownProfile)
            finaliseAppProfile();
    }

  private:
    bool m_ownProfile = false;
    std::array<sPaperPreset, kPaperPresetCount> m_saved{};
};

// A model on the given user sizes, opened without a clipboard picture (on user size 1).
struct ModelRig
{
    // The empty clipboard size makes the model open on user size 1, which is type 1 and row 0 of
    // the table.
    explicit ModelRig(CNewDocumentModel::TUserSizes users = defaultUsers())
    {
        model.start(users, sSize{});
    }
    static CNewDocumentModel::TUserSizes defaultUsers()
    {
        CNewDocumentModel::TUserSizes u;
        u.fill(sPaperPreset{utpixel, 72, 640, 480, false});
        return u;
    }
    // Types and list items are numbered differently, because the list also counts its separators:
    // type 3 is item 4.
    void pickType(int type) { model.selectItem(documentSizeItemOfType(type)); }
    // Sizes typed into the fields in unit at dpi, on the custom type.
    void typeSize(float w, float h, TUnitType unit, float dpi)
    {
        // The order matters. On a user size the edits would go into its slot and never be matched
        // again, so the custom type comes first. Units come before numbers, which are read in
        // them, and each number is clamped to the range in force when it is set.
        pickType(kCustomSizeType);
        model.setWidthUnit(unit);
        model.setHeightUnit(unit);
        model.NumResolution->setValue(dpi);
        model.NumWidth->setValue(w);
        model.NumHeight->setValue(h);
    }
    // Declared before model, since members are built in this order and destroyed in reverse: the
    // parent object exists when the model receives its address and outlives it.
    QObject owner;
    CNewDocumentModel model{&owner};
};

void clickOk(QDialog &d)
{
    QTest::mouseClick(dynamic_cast<TDialogBaseForm &>(d).ButtonOK, Qt::LeftButton);
}

// Searches the table by its shown name, so the tests need not know type numbers. An unknown name
// gives -1, which must not be used to index the table.
int typeNamed(const char *name)
{
    for (int t = 0; t < kDocumentSizeTypeCount; ++t)
        if (documentSizeName(t) == QString::fromUtf8(name))
            return t;
    return -1;
}

} // namespace

// ---- the table

TEST(NewDocumentDialogModel, FortyTypesInElevenGroupsMakeFiftyItems)
{
    EXPECT_EQ(kDocumentSizeItemCount, 50);
    // The item before each start but the first is a separator: 1, 7, 14 and so on, ten in all.
    // With the 40 types they make the 50 items.
    const std::array<int, 11> starts = {0, 2, 8, 15, 19, 23, 27, 31, 35, 39, 43};
    EXPECT_EQ(documentSizeGroupStarts(), starts);
    int types = 0, separators = 0;
    for (int item = 0; item < kDocumentSizeItemCount; ++item) {
        const int t = documentSizeTypeOfItem(item);
        if (t < 0) {
            ++separators;
            continue;
        }
        EXPECT_EQ(t, types) << item; // types run in list order
        // The two conversions must undo each other for each type; separators were skipped above
        // because they have no type.
        EXPECT_EQ(documentSizeItemOfType(t), item);
        ++types;
    }
    EXPECT_EQ(types, 40);
    EXPECT_EQ(separators, 10);
    // One past the last item gives the same -1 as a separator.
    EXPECT_EQ(documentSizeTypeOfItem(50), -1);
    EXPECT_EQ(documentSizeName(0), QStringLiteral("カスタム"));
    EXPECT_EQ(documentSizeName(7), QStringLiteral("VGA"));
    EXPECT_EQ(documentSizeName(30), QStringLiteral("官製はがき"));
    EXPECT_EQ(documentSizeName(39), QStringLiteral("大四切り"));
    // Fixed sizes are stored lying, longer side first; the vertical orientation is made by
    // swapping the sides.
    const SDocumentSizeType &a4 = documentSizeType(typeNamed("A4"));
    EXPECT_EQ(a4.unit, utmm);
    EXPECT_EQ(a4.dpi, 150);
    EXPECT_EQ(a4.w, 297);
    EXPECT_EQ(a4.h, 210);
    CNewDocumentModel::TUserSizes users{};
    users[2] = sPaperPreset{utcm, 300, 12.5f, 8, false};
    // The number is a type, not a list item: 14 is A4, and 3 is the third user size, read from
    // users[2]. The custom type has no size of its own to describe.
    EXPECT_EQ(documentSizeText(14, users), QStringLiteral("297 × 210 mm"));
    EXPECT_EQ(documentSizeText(31, users), QStringLiteral("11 × 8.5 in"));
    EXPECT_EQ(documentSizeText(3, users), QStringLiteral("12.5 × 8 cm"));
    EXPECT_EQ(documentSizeText(0, users), QString());
}

TEST(NewDocumentDialogModel, StoredUserSizesAreReadChecked)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const sPaperPreset fallback{utpixel, 72, 512, 512, false};
    struct Case
    {
        sPaperPreset stored;
        sPaperPreset want;
    };
    for (const Case &c :
         {Case{{utmm, 150, 100, 50, true}, {utmm, 150, 100, 50, true}},
          Case{{0x0103, 150, 100, 50, false}, {utmm, 150, 100, 50, false}},
          Case{{9, 150, 100, 50, true}, fallback}, Case{{utpercent, 150, 100, 50, true}, fallback},
          Case{{utinch, 71, 1, 1, false}, fallback}, Case{{utinch, 601, 1, 1, false}, fallback},
          Case{{utpixel, 72, nan, 480, false}, fallback},
          Case{{utpixel, 72, 640, inf, false}, fallback},
          Case{{utpixel, 72, 0, 480, false}, fallback},
          Case{{utpixel, 72, 640, -1, false}, fallback}}) {
        SCOPED_TRACE(testing::Message() << valueOf(c.stored.unit) << " " << valueOf(c.stored.dpi) << " "
                                        << valueOf(c.stored.w) << " x " << valueOf(c.stored.h));
        // One bad field replaces the whole row, transparency included. Only the low byte of the
        // unit counts, so 0x0103 reads as 3, millimetres. 71 and 601 lie just outside the allowed
        // 72..600 dpi, and a side must be finite and above zero.
        const sPaperPreset got = checkedUserSize(c.stored);
        EXPECT_EQ(valueOf(got.unit), valueOf(c.want.unit));
        EXPECT_EQ(valueOf(got.dpi), valueOf(c.want.dpi));
        EXPECT_EQ(valueOf(got.w), valueOf(c.want.w));
        EXPECT_EQ(valueOf(got.h), valueOf(c.want.h));
        EXPECT_EQ(valueOf(got.transparent), valueOf(c.want.transparent));
    }
}

TEST(NewDocumentDialogModel, FileNameFilterRefusesTheNineCharacters)
{
    for (QChar ch : QStringLiteral("\\/:*?\"<>|"))
        EXPECT_TRUE(isRefusedFileNameChar(ch)) << int(ch.unicode());
    for (QChar ch : QStringLiteral("aZ09 .-_[]()名"))
        EXPECT_FALSE(isRefusedFileNameChar(ch)) << int(ch.unicode());
    // Nine refused characters stand between ten letters; all go and the letters close up in order.
    EXPECT_EQ(withoutRefusedFileNameChars(QStringLiteral("a/b\\c:d*e?f\"g<h>i|j")),
              QStringLiteral("abcdefghij"));
}

// ---- the change handler

TEST(NewDocumentDialogModel, PresetInVerticalOrientationSwapsItsSides)
{
    ModelRig rig;
    rig.pickType(typeNamed("A4"));
    // A4 is stored as 297 x 210, so upright it shows 210 x 297.
    rig.model.setVertical(true);
    CNewDocumentModel &m = rig.model;
    EXPECT_EQ(m.widthUnit(), utmm);
    EXPECT_FLOAT_EQ(m.NumWidth->Value(), 210);
    EXPECT_FLOAT_EQ(m.NumHeight->Value(), 297);
    EXPECT_FLOAT_EQ(m.NumResolution->Value(), 150);
    EXPECT_TRUE(m.orientationEnabled());
    // 210 mm at 150 dpi is 1240.2 pixels and 297 mm is 1753.9, rounded to 1240 and 1754. The
    // caption and the result must agree.
    EXPECT_EQ(m.imageCaption(), QStringLiteral("画像サイズ ( 1240 × 1754 px )"));
    const TNewDocumentValue v = m.result(QStringLiteral("doc"));
    EXPECT_EQ(v.Width, 1240);
    EXPECT_EQ(v.Height, 1754);
    EXPECT_EQ(v.DPI, 150);
    rig.pickType(kCustomSizeType);
    // Orientation belongs to fixed sizes only; a custom size is turned by typing its sides the
    // other way round.
    EXPECT_FALSE(m.orientationEnabled());
    EXPECT_FLOAT_EQ(m.NumWidth->Value(), 210); // the custom type keeps what was shown
}

TEST(NewDocumentDialogModel, TypedSizesMatchPresetsInEitherOrientation)
{
    struct Case
    {
        float w, h;
        TUnitType unit;
        float dpi;
        const char *type;
        bool vertical;
    };
    for (const Case &c :
         {Case{297, 210, utmm, 72, "A4", false}, Case{297, 210, utmm, 300, "A4", false},
          Case{210, 297, utmm, 150, "A4", true}, Case{29.7f, 21, utcm, 96, "A4", false},
          Case{640, 480, utpixel, 150, "VGA", false}, Case{480, 640, utpixel, 72, "VGA", true},
          Case{8.5f, 11, utinch, 200, "レターサイズ", true},
          Case{1754, 1240, utpixel, 150, "A4", false},
          Case{300, 211, utmm, 150, "カスタム", false}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.dpi);
        // A new model for each row, so that no earlier match or orientation can help the next.
        ModelRig rig;
        rig.typeSize(c.w, c.h, c.unit, c.dpi);
        // Sizes are compared across units and without regard to the preset's own resolution: 29.7
        // x 21 cm is A4 at 96 dpi, and so is 1754 x 1240 pixels at 150 dpi. 300 x 211 mm is near
        // A4 but too far off, so it stays custom.
        EXPECT_EQ(rig.model.type(), typeNamed(c.type));
        EXPECT_EQ(rig.model.vertical(), c.vertical);
        EXPECT_EQ(rig.model.orientationEnabled(), isFixedSizeType(rig.model.type()));
        // A match changes neither the numbers nor the resolution.
        EXPECT_FLOAT_EQ(rig.model.NumWidth->Value(), c.w);
        EXPECT_FLOAT_EQ(rig.model.NumResolution->Value(), c.dpi);
    }
}

TEST(NewDocumentDialogModel, SwitchingUnitsShowsTheSameLengthAndBackTheTypedNumber)
{
    ModelRig rig;
    CNewDocumentModel &m = rig.model;
    rig.typeSize(123.4f, 50, utmm, 150);
    m.setWidthUnit(utinch);
    EXPECT_FLOAT_EQ(m.NumWidth->Value(), 123.4f / 25.4f);
    EXPECT_EQ(CNewDocumentModel::formatOf(m.widthUnit()), QStringLiteral("%1.6g"));
    m.setWidthUnit(utpixel);
    // 123.4 mm at 150 dpi is 728.74 pixels. The value keeps the fraction and only the format shows
    // whole pixels.
    EXPECT_FLOAT_EQ(m.NumWidth->Value(), float(123.4L * 150 / 25.4L));
    EXPECT_EQ(CNewDocumentModel::formatOf(m.widthUnit()), QStringLiteral("%1.0f"));
    m.setWidthUnit(utmm);
    // Compared exactly, not nearly: a model that rounded on the way through pixels would come back
    // with about 123.44.
    EXPECT_EQ(m.NumWidth->Value(), 123.4f);
    EXPECT_EQ(m.result({}).Width, 729); // 123.4 mm at 150 dpi
}

TEST(NewDocumentDialogModel, SidesStayWithin8And10000PixelsInEveryUnitAndResolution)
{
    for (TUnitType unit : {utpixel, utinch, utcm, utmm})
        for (float dpi : {72.0f, 150.0f, 300.0f, 600.0f}) {
            SCOPED_TRACE(testing::Message() << int(unit) << " at " << dpi);
            ModelRig rig;
            CNewDocumentModel &m = rig.model;
            rig.typeSize(1, 1, unit, dpi); // small sizes keep any resolution allowed
            m.NumResolution->setValue(dpi);
            // The limits are held in the field's unit and are mostly fractions there, so they are
            // converted back at the same resolution and rounded before being compared with 8 and
            // 10000.
            auto px = [&](float v) { return std::lround(convertUnitValue(unit, utpixel, v, dpi)); };
            EXPECT_EQ(px(m.NumWidth->ValueMin()), 8);
            EXPECT_EQ(px(m.NumWidth->ValueMax()), 10000);
            EXPECT_EQ(px(m.NumHeight->ValueMin()), 8);
            // Far above the range and, for the height, below zero: both are held at the limits,
            // not refused.
            m.NumWidth->setValue(1e9f);
            EXPECT_EQ(m.result({}).Width, 10000);
            m.NumHeight->setValue(-5);
            EXPECT_EQ(m.result({}).Height, 8);
        }
}

TEST(NewDocumentDialogModel, ResolutionRangeFollowsTheLargerSideInInches)
{
    ModelRig rig;
    CNewDocumentModel &m = rig.model;
    rig.typeSize(50, 2, utinch, 150);
    EXPECT_FLOAT_EQ(m.NumResolution->ValueMin(), 72);
    // The larger side, 50 inches, may not exceed 10000 pixels, so the resolution ends at 10000 /
    // 50 = 200. The 2 inch side would allow far more and does not count.
    EXPECT_FLOAT_EQ(m.NumResolution->ValueMax(), 200);
    m.NumResolution->setValue(600);
    EXPECT_FLOAT_EQ(m.NumResolution->Value(), 200);
    EXPECT_EQ(m.result({}).Width, 10000);
}

// A side typed in pixels keeps its pixels at any resolution: the resolution the person types
// next is kept whole, however far it lies from the one before (only the 72..600 limits hold).
TEST(NewDocumentDialogModel, TypedResolutionIsKeptWhenTheSidesAreInPixels)
{
    struct Case
    {
        float w, h, dpiBefore, typed, kept;
    };
    const Case cases[] = {
        {4960, 7016, 72, 600, 600},  {4960, 7016, 72, 300, 300},  {4960, 7016, 72, 1200, 600},
        {4960, 7016, 600, 72, 72},   {10000, 10000, 72, 600, 600}, {8, 8, 600, 72, 72},
        {8, 8, 72, 600, 600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " px at " << c.dpiBefore
                                        << ", typed " << c.typed);
        ModelRig rig;
        CNewDocumentModel &m = rig.model;
        rig.typeSize(c.w, c.h, utpixel, c.dpiBefore);
        // Makes sure the starting resolution was really taken; otherwise the typed one would not
        // be a change from it and the row would prove nothing.
        ASSERT_FLOAT_EQ(m.NumResolution->Value(), c.dpiBefore);
        m.NumResolution->setValue(c.typed);
        EXPECT_FLOAT_EQ(m.NumResolution->Value(), c.kept);
        const TNewDocumentValue v = m.result({});
        EXPECT_EQ(v.DPI, int32_t(c.kept));
        EXPECT_EQ(v.Width, int32_t(c.w));
        EXPECT_EQ(v.Height, int32_t(c.h));
    }
    // One side in pixels, the other in inches: only the inch side bounds the resolution.
    ModelRig rig;
    CNewDocumentModel &m = rig.model;
    rig.typeSize(7016, 50, utpixel, 72);
    m.setHeightUnit(utinch);
    // 50 inches bound the resolution to 10000 / 50 = 200, so the 600 set next is cut to 200. If
    // the pixel side counted too, its 97.4 inches at 72 dpi would give a limit of about 103.
    m.NumHeight->setValue(50);
    m.NumResolution->setValue(600);
    EXPECT_FLOAT_EQ(m.NumResolution->Value(), 200);
}

TEST(NewDocumentDialogModel, UserSizeSlotAlwaysHoldsWhatTheDialogShows)
{
    CNewDocumentModel::TUserSizes users = ModelRig::defaultUsers();
    // The third row, shown as type 3, with each field different from the defaults, so every one of
    // them is seen to arrive in the form.
    users[2] = sPaperPreset{utcm, 200, 10, 5, true};
    ModelRig rig(users);
    CNewDocumentModel &m = rig.model;
    EXPECT_EQ(m.type(), 1); // opens on user size 1
    rig.pickType(3);
    EXPECT_EQ(m.widthUnit(), utcm);
    EXPECT_FLOAT_EQ(m.NumResolution->Value(), 200);
    EXPECT_TRUE(m.transparent());
    EXPECT_FALSE(m.orientationEnabled());
    // A slot has a single unit, the width's. Giving the height another unit makes the model
    // convert it: 40 mm is stored as 4 cm.
    m.setHeightUnit(utmm);
    m.NumHeight->setValue(40);
    m.setTransparent(false);
    m.NumResolution->setValue(250.4f);
    const sPaperPreset &slot = m.userSizes()[2];
    EXPECT_EQ(valueOf(slot.unit), utcm);
    // Slots hold whole dpi, so 250.4 is stored as 250.
    EXPECT_EQ(valueOf(slot.dpi), 250);
    EXPECT_FLOAT_EQ(valueOf(slot.w), 10);
    EXPECT_FLOAT_EQ(valueOf(slot.h), 4); // 40 mm in the width's unit
    EXPECT_FALSE(valueOf(slot.transparent));
    EXPECT_EQ(m.type(), 3); // a user size is never re-matched
    EXPECT_EQ(valueOf(m.userSizes()[0].w), 640);
}

// Another program's picture size comes after the dialog has started (it is read in the
// background): taken while the person has changed nothing, it leaves every field, range and user
// size as a start with it would have; after any change of the person's it is not taken.
TEST(NewDocumentDialogModel, ClipboardSizeThatComesLaterIsTakenAsAtTheStartUntilThePersonActs)
{
    CNewDocumentModel::TUserSizes millimetres = ModelRig::defaultUsers();
    millimetres[0] = sPaperPreset{utmm, 350, 182, 257, true};
    CNewDocumentModel::TUserSizes huge = ModelRig::defaultUsers();
    huge[0] = sPaperPreset{utpixel, 72, 20000, 30, false}; // clamped as it shows
    struct SCase
    {
        const char *name;
        CNewDocumentModel::TUserSizes users;
        sSize clip;
    };
    const SCase cases[] = {
        {"a size of no preset over pixels", ModelRig::defaultUsers(), {1234, 777}},
        {"VGA upright over millimetres at 350 dpi", millimetres, {480, 640}},
        {"512 x 512 over a size clamped as it shows", huge, {512, 512}},
        {"the smallest sides", millimetres, {8, 8}},
    };
    // Packs what a person can see, with the three ranges and all user sizes, into one text, so
    // that two models are compared at once and a difference can be read in the failure message.
    const auto state = [](const CNewDocumentModel &m) {
        QStringList s;
        s << QString::number(m.typeItem()) << QString::number(m.vertical())
          << QString::number(m.orientationEnabled()) << QString::number(m.widthUnit())
          << QString::number(m.heightUnit()) << QString::number(m.transparent())
          << m.imageCaption();
        for (const TNumMngr *n : {m.NumWidth, m.NumHeight, m.NumResolution})
            s << QString::number(n->Value()) << QString::number(n->ValueMin())
              << QString::number(n->ValueMax());
        for (const sPaperPreset &u : m.userSizes())
            s << QString::asprintf("%d %d %g %g %d", valueOf(u.unit), valueOf(u.dpi),
                                   double(valueOf(u.w)), double(valueOf(u.h)),
                                   int(valueOf(u.transparent)));
        return s.join(u',');
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        CNewDocumentModel atStart(&owner), later(&owner);
        atStart.start(c.users, c.clip);
        // The same start without a picture; the size proposed next has to bring this model to
        // exactly the state of the other.
        later.start(c.users, sSize{});
        EXPECT_FALSE(later.touched());
        ASSERT_TRUE(later.proposeClipSize(c.clip));
        EXPECT_EQ(state(later).toStdString(), state(atStart).toStdString());
        // Taking the proposed size is not the person's doing, so it must not mark the model as
        // touched.
        EXPECT_FALSE(later.touched());
    }
    // Any change of the person's keeps what the person sees.
    const std::function<void(ModelRig &)> changes[] = {
        [](ModelRig &r) { r.pickType(typeNamed("A4")); },
        [](ModelRig &r) { r.model.NumWidth->setValue(300); },
        [](ModelRig &r) { r.model.NumResolution->setValue(300); },
        [](ModelRig &r) { r.model.setHeightUnit(utcm); },
        [](ModelRig &r) { r.model.setTransparent(true); },
    };
    for (const auto &change : changes) {
        // Each change needs a model of its own, since one change is enough to mark it as touched.
        ModelRig rig;
        change(rig);
        EXPECT_TRUE(rig.model.touched());
        const QString before = state(rig.model);
        // The refusal must have no side effect: the state is compared as a whole, not just the
        // return value.
        EXPECT_FALSE(rig.model.proposeClipSize(sSize{1234, 777}));
        EXPECT_EQ(state(rig.model).toStdString(), before.toStdString());
    }
}

// A stored size is taken like a typed one: its sides clamped into 8..10000 pixels at its
// resolution, so that OK gives what the fields show and the slot goes back bounded.
TEST(NewDocumentDialogModel, StoredSizesOutsideTheLimitsAreTakenAsTheFieldsShowThem)
{
    const struct
    {
        sPaperPreset stored;
        int32_t width, height;
    } cases[] = {
        {{utpixel, 72, 60000, 480, false}, 10000, 480},
        {{utpixel, 72, 3e30f, 3e30f, false}, 10000, 10000},
        {{utpixel, 72, 2, 9, false}, 8, 9},
        {{utmm, 150, 5000, 1, false}, 10000, 8},
        {{utinch, 600, 100, 10, false}, 10000, 6000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << valueOf(c.stored.w) << " x " << valueOf(c.stored.h));
        CNewDocumentModel::TUserSizes users = ModelRig::defaultUsers();
        // Row 0 is user size 1, the one the model opens on, so the stored size is shown without
        // any further step.
        users[0] = c.stored;
        ModelRig rig(users);
        CNewDocumentModel &m = rig.model;
        ASSERT_EQ(m.type(), 1);
        const TNewDocumentValue v = m.result(QString());
        // In pixels at the row's resolution: 5000 mm at 150 dpi is about 29528, cut to 10000; 1 mm
        // is 5.9, raised to 8; 10 inches at 600 dpi are 6000 and stay.
        EXPECT_EQ(v.Width, c.width);
        EXPECT_EQ(v.Height, c.height);
        EXPECT_EQ(m.widthPixels(), c.width);
        EXPECT_EQ(m.imageCaption(),
                  QString::fromUtf8("画像サイズ ( %1 × %2 px )").arg(c.width).arg(c.height));
        // Opening the dialog is enough to bound the slot: it holds the clamped size of the fields,
        // not the stored one.
        EXPECT_EQ(valueOf(m.userSizes()[0].w), m.NumWidth->Value());
        EXPECT_EQ(valueOf(m.userSizes()[0].h), m.NumHeight->Value());
    }
}

TEST(NewDocumentDialogModel, SeparatorsArePassedInTheDirectionOfTheMove)
{
    ModelRig rig;
    CNewDocumentModel &m = rig.model;
    rig.pickType(kCustomSizeType);
    m.selectItem(1); // down from the custom type
    EXPECT_EQ(m.typeItem(), 2);
    m.selectItem(1); // up from user size 1
    EXPECT_EQ(m.typeItem(), 0);
    // A separator passes the choice on to the side the move came from: from item 0 it is reached
    // downwards, so the next item, 15, is taken.
    m.selectItem(14); // the separator after UXGA, from above
    EXPECT_EQ(m.type(), typeNamed("A6"));
    m.selectItem(14); // the same separator, from below
    EXPECT_EQ(m.type(), typeNamed("UXGA"));
    // From UXGA, item 13, this separator is reached upwards, so the choice lands on item 6, the
    // last user size.
    m.selectItem(7);
    EXPECT_EQ(m.type(), typeNamed("5"));
}

// ---- the form

TEST_F(NewDocumentDialogForm, OkGivesThePickedPresetInPixels)
{
    ScopedDialogDriver<TFormNew> driver([](TFormNew &f) {
        EXPECT_EQ(f.CmbType->count(), 50);
        EXPECT_EQ(f.CmbType->currentIndex(), 2); // user size 1
        EXPECT_EQ(f.GrpImage->title(), QStringLiteral("画像サイズ ( 640 × 480 px )"));
        EXPECT_FALSE(f.RadVertical->isEnabled());
        // A combo box has no flags for single items; they sit in its item model, so the test goes
        // through that to see that a separator cannot be picked.
        auto *items = qobject_cast<QStandardItemModel *>(f.CmbType->model());
        ASSERT_NE(items, nullptr);
        EXPECT_FALSE(items->item(1)->flags().testFlag(Qt::ItemIsSelectable));
        // Types have to be turned into list items here, because the combo box counts separators
        // too.
        f.CmbType->setCurrentIndex(documentSizeItemOfType(typeNamed("A4")));
        EXPECT_TRUE(f.RadVertical->isEnabled());
        clickCheck(f.RadVertical);
        EXPECT_EQ(f.EdtWidth->text(), QStringLiteral("210"));
        EXPECT_EQ(f.EdtHeight->text(), QStringLiteral("297"));
        EXPECT_EQ(f.CmbWidth->currentText(), QStringLiteral("mm"));
        EXPECT_EQ(f.GrpImage->title(), QStringLiteral("画像サイズ ( 1240 × 1754 px )"));
        clickCheck(f.RadTransparent);
        typeInto(*f.EdtFileName, QStringLiteral("ポスター"));
        clickOk(f);
    });
    TNewDocumentValue v;
    v.Name = QStringLiteral("名称未設定 1");
    ASSERT_TRUE(showNewDocumentDialog(v));
    EXPECT_EQ(driver.title, QStringLiteral("新規作成"));
    EXPECT_EQ(driver.clientSize, QSize(384, 276));
    EXPECT_EQ(v.Name, QStringLiteral("ポスター"));
    EXPECT_EQ(v.Width, 1240);
    EXPECT_EQ(v.Height, 1754);
    EXPECT_EQ(v.DPI, 150);
    EXPECT_TRUE(v.Transparent);
}

// The dialog opens with the name field focused and its proposed name selected: a name typed at
// once (Ctrl+N, then the name) replaces it and Return takes it. With no field focused the keys
// went nowhere and the document was made under the proposed name.
TEST_F(NewDocumentDialogForm, TakesANameTypedAtOnce)
{
    ScopedDialogDriver<TFormNew> driver([](TFormNew &f) {
        f.activateWindow();
        // The focus exists only in an active window, and activation takes a moment, so the focused
        // field is asked for after the wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_EQ(focus, f.EdtFileName);
        EXPECT_EQ(f.EdtFileName->selectedText(), QStringLiteral("名称未設定 1"));
        for (const QString &key : {QStringLiteral("表"), QStringLiteral("紙")}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
            QApplication::sendEvent(focus, &press);
        }
        QTest::keyClick(focus, Qt::Key_Return);
    });
    TNewDocumentValue v;
    v.Name = QStringLiteral("名称未設定 1");
    ASSERT_TRUE(showNewDocumentDialog(v));
    EXPECT_EQ(v.Name, QStringLiteral("表紙"));
}

TEST_F(NewDocumentDialogForm, TypedMillimetresReMatchThePresetList)
{
    ScopedDialogDriver<TFormNew> driver([](TFormNew &f) {
        f.CmbType->setCurrentIndex(0);
        // The unit lists are in the order of the unit values, so a unit serves as its own index.
        // Units come before the numbers, which would otherwise be converted.
        f.CmbWidth->setCurrentIndex(utmm);
        f.CmbHeight->setCurrentIndex(utmm);
        typeInto(*f.EdtResolution, QStringLiteral("300"));
        typeInto(*f.EdtWidth, QStringLiteral("210"));
        typeInto(*f.EdtHeight, QStringLiteral("297"));
        // A4's own resolution is 150, yet the typed 300 stays: a match found from typed sides
        // changes the type and the orientation, not the numbers.
        EXPECT_EQ(f.CmbType->currentText(), QStringLiteral("A4"));
        EXPECT_TRUE(f.RadVertical->isChecked());
        EXPECT_EQ(f.EdtHeight->text(), QStringLiteral("297")); // the typed text stays
        clickOk(f);
    });
    TNewDocumentValue v;
    ASSERT_TRUE(showNewDocumentDialog(v));
    // 210 mm at 300 dpi is 2480.3 pixels and 297 mm is 3507.9, rounded to 2480 and 3508.
    EXPECT_EQ(v.Width, 2480);
    EXPECT_EQ(v.Height, 3508);
    EXPECT_EQ(v.DPI, 300);
}

TEST_F(NewDocumentDialogForm, ResolutionTypedAfterAPrintSizeInPixelsStaysWhenTheFieldIsLeft)
{
    QString shown;
    ScopedDialogDriver<TFormNew> driver([&](TFormNew &f) {
        f.CmbType->setCurrentIndex(0);
        typeInto(*f.EdtWidth, QStringLiteral("4960"));
        typeInto(*f.EdtHeight, QStringLiteral("7016"));
        typeInto(*f.EdtResolution, QStringLiteral("600"));
        // Tab takes the focus away, which is when a field may rewrite its text from the accepted
        // number; a resolution cut by a range would show here.
        QTest::keyClick(f.EdtResolution, Qt::Key_Tab);
        // Copied out while the form is still open, to be checked after the runner has returned.
        shown = f.EdtResolution->text();
        clickOk(f);
    });
    TNewDocumentValue v;
    ASSERT_TRUE(showNewDocumentDialog(v));
    EXPECT_EQ(shown, QStringLiteral("600"));
    EXPECT_EQ(v.DPI, 600);
    EXPECT_EQ(v.Width, 4960);
    EXPECT_EQ(v.Height, 7016);
}

TEST_F(NewDocumentDialogForm, ClipboardPictureOpensOnItsSizeAndMatchesVga)
{
    // Only the picture's size matters here. It equals the fixture's user size 1, so the type tells
    // the two starts apart: VGA when the picture was used, 1 when it was not.
    TMTC picture(640, 480);
    ASSERT_TRUE(copyImageToClipboard24(picture, sBox{0, 0, 640, 480}));
    int type = -1;
    QString width;
    ScopedDialogDriver<TFormNew> driver([&](TFormNew &f) {
        type = f.model().type();
        width = f.EdtWidth->text();
        f.reject();
    });
    TNewDocumentValue v;
    EXPECT_FALSE(showNewDocumentDialog(v));
    EXPECT_EQ(type, typeNamed("VGA"));
    EXPECT_EQ(width, QStringLiteral("640"));
}

TEST_F(NewDocumentDialogForm, UserSizeEditsReachTheProfileEvenOnCancel)
{
    gAppProfile->paperSizeTbl[2] = sPaperPreset{utmm, 150, 100, 80, false};
    gAppProfile->paperSizeTbl[3] = sPaperPreset{9, 150, 100, 80, false}; // unreadable unit
    // Only the height of this row is spoilt, yet the form below shows 512 x 512: the width is
    // replaced with it.
    gAppProfile->paperSizeTbl[4].h = std::numeric_limits<float>::quiet_NaN();
    ScopedDialogDriver<TFormNew> driver([](TFormNew &f) {
        f.CmbType->setCurrentIndex(documentSizeItemOfType(3));
        EXPECT_EQ(f.EdtWidth->text(), QStringLiteral("100"));
        // Typing changes the slot of user size 3 at once, so moving to another type afterwards
        // does not lose the 120.
        typeInto(*f.EdtWidth, QStringLiteral("120"));
        f.CmbType->setCurrentIndex(documentSizeItemOfType(4));
        EXPECT_EQ(f.EdtWidth->text(), QStringLiteral("512"));
        EXPECT_EQ(f.CmbWidth->currentText(), QStringLiteral("pixel"));
        EXPECT_EQ(f.EdtResolution->text(), QStringLiteral("72"));
        f.CmbType->setCurrentIndex(documentSizeItemOfType(5));
        EXPECT_EQ(f.GrpImage->title(), QStringLiteral("画像サイズ ( 512 × 512 px )"));
        QTest::mouseClick(f.ButtonCancel, Qt::LeftButton);
    });
    TNewDocumentValue v;
    v.Name = QStringLiteral("keep");
    EXPECT_FALSE(showNewDocumentDialog(v));
    // Cancel keeps the caller's record, while the user sizes checked next are written to the
    // profile either way.
    EXPECT_EQ(v.Name, QStringLiteral("keep"));
    EXPECT_EQ(valueOf(gAppProfile->paperSizeTbl[2].w), 120);
    EXPECT_EQ(valueOf(gAppProfile->paperSizeTbl[2].unit), utmm);
    EXPECT_EQ(valueOf(gAppProfile->paperSizeTbl[3].unit), utpixel); // written back as it was read
    EXPECT_EQ(valueOf(gAppProfile->paperSizeTbl[3].w), 512);
    EXPECT_EQ(valueOf(gAppProfile->paperSizeTbl[5].w), 640); // the sixth row is not the dialog's
}

TEST_F(NewDocumentDialogForm, FileNameRefusesTypedAndStripsPastedAndDroppedCharacters)
{
    TFormNew f;
    f.show();
    // Typing sends one key at a time, so each refused character is turned away alone; paste and
    // drop below bring whole strings, which have to be stripped instead.
    typeInto(*f.EdtFileName, QStringLiteral("a/b\\c:d*e?f\"g<h>i|j"));
    EXPECT_EQ(f.EdtFileName->text(), QStringLiteral("abcdefghij"));
    QApplication::clipboard()->setText(QStringLiteral("x<y>:z"));
    // Between a and b, so that the paste goes into the middle of the text. Of x<y>:z only xyz is
    // left, and the cursor ends at 1 + 3 = 4.
    f.EdtFileName->setCursorPosition(1);
    QTest::keyClick(f.EdtFileName, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.EdtFileName->text(), QStringLiteral("axyzbcdefghij"));
    EXPECT_EQ(f.EdtFileName->cursorPosition(), 4);
    // Dropped text arrives in one piece too (a drop follows its drag's entry).
    f.EdtFileName->clear();
    QMimeData dropped;
    dropped.setText(QStringLiteral("p|q?r"));
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.EdtFileName, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.EdtFileName, &drop);
    EXPECT_EQ(f.EdtFileName->text(), QStringLiteral("pqr"));
}
