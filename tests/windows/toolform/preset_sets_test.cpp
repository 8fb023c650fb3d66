// The tool window's preset sets: the shut-down question for modified sets (decided without a
// widget, then on a real tool window with real files), the lists' refresh after a load by the
// tool window or a popup, and the legacy pen slots in the key store.
#include "preset_set_files.h"
#include "toolform_fixture.h"

#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_set_files.h"
#include "paint/presets/pen_slots.h"
#include "platform/system/registry.h"
#include "support/captured_messages.h"
#include "ui/controls/item_picker.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "windows/presets/preset_files.h"
#include "windows/toolform/preset_close.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using K = TPresetKind;

// ---- the decisions, without a widget

struct SSaveCase
{
    const char *name;
    // The first two are the arguments of the decision; fileExists is what the step that looks for
    // the last file reports.
    bool overWrite, confirm, fileExists;
    // Used only when the question is asked. Rows that do not ask still carry a value, which must
    // have no effect.
    int answer;
    bool saveResult; // what the save that runs answers
    bool expected;
    // The letters stand in the order of the calls, so "ad" means that the question came before the
    // dialog.
    const char *calls; // a: asked, l: saved to the last file, d: saved through the dialog
};

// Overwriting needs a file to exist: without one the question is asked even though confirm is
// false. A failed overwrite is final, with no dialog as a second try. No counts as success, since
// closing may go on, while Cancel and a cancelled dialog count as failure.
TEST(PresetSetsClose, OneSetIsSavedAsTheFlagsAndTheAnswerSay)
{
    const SSaveCase cases[] = {
        {"overwrite an existing file unasked", true, false, true, kavrin::mrYes, true, true, "l"},
        {"a failed overwrite", true, false, true, kavrin::mrYes, false, false, "l"},
        {"no file to overwrite: asked", true, false, false, kavrin::mrYes, true, true, "ad"},
        {"No: closing goes on, nothing saved", false, true, true, kavrin::mrNo, true, true, "a"},
        {"Cancel", false, true, true, kavrin::mrCancel, true, false, "a"},
        {"Yes, the dialog cancelled", false, true, true, kavrin::mrYes, false, false, "ad"},
        {"neither flag: straight to the dialog", false, false, true, kavrin::mrNo, true, true, "d"},
    };
    for (const SSaveCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string calls;
        QString question;
        // The decision gets its surroundings as callables, so the test can note each call and
        // script each answer without a window or a file.
        SPresetSaveSteps steps;
        steps.name = presetSetName(K::PenNib);
        steps.lastFileExists = [&] { return c.fileExists; };
        steps.saveToLast = [&] {
            calls += 'l';
            return c.saveResult;
        };
        steps.ask = [&](const QString &q) {
            calls += 'a';
            question = q;
            return c.answer;
        };
        steps.saveAs = [&] {
            calls += 'd';
            return c.saveResult;
        };
        EXPECT_EQ(decidePresetSave(steps, c.overWrite, c.confirm), c.expected);
        EXPECT_EQ(calls, c.calls);
        // In rows without a question the text stays empty and is not compared. The expected text
        // holds a carriage return between its two sentences.
        if (calls.find('a') != std::string::npos) {
            EXPECT_EQ(question,
                      QStringLiteral("\"ペン先集\" は変更されています。\r保存しますか？"));
        }
    }
}

struct SCloseCase
{
    const char *name;
    // A plain number, because the profile may hold a value outside the known modes. The row with 7
    // expects it to behave like asking.
    int32_t mode;
    std::vector<K> modified;
    std::optional<K> failing; // the set whose save answers False
    bool expected;
    // The sets in the order in which their save was called, including the one whose save fails and
    // ends the run.
    std::vector<K> saved;
    // The flag that each save is expected to receive; confirm has to be its opposite. It is not
    // looked at in the row where nothing is saved.
    bool overWrite;
};

TEST(PresetSetsClose, ModifiedSetsAreOfferedInOrderUntilOneFails)
{
    // Exactly the reverse of the expected order, so a result that merely followed the order of the
    // modified sets would fail.
    const std::vector<K> all{K::Tone, K::Gradient, K::Swatch, K::PenNib, K::PenMethod};
    const std::vector<K> ordered{K::PenMethod, K::PenNib, K::Swatch, K::Gradient, K::Tone};
    // The first row names a failing set on purpose: if the mode that does not save called save at
    // all, the answer would turn false. In the last row the nib set refuses, so swatches,
    // gradients and tones are not reached.
    const SCloseCase cases[] = {
        {"never save at exit", psqNever, all, K::PenMethod, true, {}, false},
        {"ask, in the fixed order", psqAsk, all, std::nullopt, true, ordered, false},
        {"overwrite silently", psqOverwrite, all, std::nullopt, true, ordered, true},
        {"a stored value of its own asks", 7, {K::Tone}, std::nullopt, true, {K::Tone}, false},
        {"unmodified sets are passed by",
         psqAsk,
         {K::Tone, K::Swatch},
         std::nullopt,
         true,
         {K::Swatch, K::Tone},
         false},
        {"a refusal stops before the later sets",
         psqAsk,
         all,
         K::PenNib,
         false,
         {K::PenMethod, K::PenNib},
         false},
    };
    for (const SCloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<K> saved;
        auto modified = [&](K k) {
            return std::find(c.modified.begin(), c.modified.end(), k) != c.modified.end();
        };
        auto save = [&](K k, bool overWrite, bool confirm) {
            saved.push_back(k);
            EXPECT_EQ(overWrite, c.overWrite);
            EXPECT_EQ(confirm, !c.overWrite);
            // An empty optional compares unequal to any kind, so in rows without a failing set
            // each save succeeds.
            return k != c.failing;
        };
        EXPECT_EQ(decidePresetClose(c.mode, modified, save), c.expected);
        EXPECT_EQ(saved, c.saved);
    }
}

// ---- on the tool window

struct PresetSets : ToolFormFixture
{
    // Clears the flags of all five sets, so that a question at closing can only come from a set
    // the test itself marked.
    PresetSets()
    {
        initialisePenSetFiles();
        // Every set starts unmodified; a test marks the ones it needs.
        f().FPenMtdMngr->setModified(false);
        f().FPenNibMngr->setModified(false);
        f().FSwatchMngr->setModified(false);
        f().FGradMngr->setModified(false);
        f().FToneMngr->setModified(false);
    }
    CapturedMessages messages;
    PresetSetFiles files;
};

qint64 fileSize(const QString &path)
{
    // A new QFileInfo for each call, so the size is read afresh after the file was rewritten. A
    // file that does not exist gives 0.
    return QFileInfo(path).size();
}

// Three modified sets under the overwrite mode: the brushes have a file and are written unasked,
// the nibs have lost theirs, and the tones never had one. The latter two are asked about, and with
// No for an answer the closing still goes on.
TEST_F(PresetSets, AtShutDownTheLastFileIsOverwrittenUnaskedOnlyWhenItExists)
{
    prof().PresetSaveAsQuit = psqOverwrite;
    const QString brushes = files.dir.filePath(QStringLiteral("brushes.pmt"));
    ASSERT_TRUE(f().SavePMT(brushes));
    // Emptied after the save, so that any size above 0 later proves a second write. The set keeps
    // this path as its last file.
    QFile(brushes).resize(0);
    f().FPenMtdMngr->setModified(true);
    // The nib set's last file is gone: the question is asked, and No goes on.
    f().FPenNibMngr->setLastPath(files.missing());
    f().FPenNibMngr->setModified(true);
    // A tone set never saved: asked after the nibs.
    f().FToneMngr->setLastPath(QString());
    f().FToneMngr->setModified(true);
    messages.answer = kavrin::mrNo;

    EXPECT_TRUE(f().CanClose());
    EXPECT_GT(fileSize(brushes), 0) << "the brush set was written over its file";
    EXPECT_FALSE(f().FPenMtdMngr->Modified());
    EXPECT_EQ(messages.questions,
              (QStringList{QStringLiteral("\"ペン先集\" は変更されています。\r保存しますか？"),
                           QStringLiteral("\"トーン集\" は変更されています。\r保存しますか？")}));
    // No saves nothing, so the set is still marked as modified.
    EXPECT_TRUE(f().FPenNibMngr->Modified());
}

// Two sets are modified but Cancel at the first ends the matter, hence one question. In the mode
// that does not save, the same two sets let the window close without a word and stay modified.
TEST_F(PresetSets, CancelKeepsTheProgramOpenAndAsksNoFurther)
{
    prof().PresetSaveAsQuit = psqAsk;
    f().FPenNibMngr->setModified(true);
    f().FToneMngr->setModified(true);
    messages.answer = kavrin::mrCancel;
    EXPECT_FALSE(f().CanClose());
    EXPECT_EQ(messages.questions.size(), 1);

    prof().PresetSaveAsQuit = psqNever;
    messages.clear();
    EXPECT_TRUE(f().CanClose());
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_TRUE(f().FToneMngr->Modified()) << "nothing saved";
}

TEST_F(PresetSets, SavePresetRefusesOtherKindsAndACancelledDialog)
{
    f().FGradMngr->setModified(true);
    messages.answer = kavrin::mrYes;
    // Both kinds are refused before anything is asked: one is for reading gradients, the other for
    // writing something that is no preset set.
    EXPECT_FALSE(f().SavePreset(ofGradientsR, false, true));
    EXPECT_FALSE(f().SavePreset(ofEventsW, false, true));
    EXPECT_TRUE(messages.questions.isEmpty()) << "no question for a kind that is no set";

    int opened = 0;
    // The empty drive leaves the dialog open, and the helper then rejects it. The call therefore
    // sees Yes to the question followed by a cancelled dialog, which counts as not saved.
    whenFileDialogOpens([](QFileDialog &) {}, opened);
    EXPECT_FALSE(f().SavePreset(ofGradientsW, false, true));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(messages.questions.size(), 1);

    // Yes and a chosen file: saved there.
    const QString path = files.dir.filePath(QStringLiteral("chosen.qgs"));
    whenFileDialogOpens([&](QFileDialog &d) { chooseFile(d, path); }, opened);
    EXPECT_TRUE(f().SavePreset(ofGradientsW, false, true));
    EXPECT_TRUE(QFileInfo::exists(path));
    // Saving through the dialog also makes the chosen file the set's last one, the one a later
    // overwrite would go to.
    EXPECT_EQ(f().FGradMngr->LastPath(), path);
}

// ---- the sets a start begins with

// The tool window made again the way a start makes it, with every preset folder of the profile
// at the test's own folder (empty unless a test writes a default set into it).
struct PresetSetsAtStart : ToolFormFixture
{
    PresetSetsAtStart() { initialisePenSetFiles(); }

    // Replaces the fixture's form, so pointers and references into the old form or its sets, taken
    // before the call, are no longer valid. The f() accessor has to be used afresh afterwards.
    void restart()
    {
        CAppProfile &p = prof();
        // Each folder is redirected, so that the new window cannot pick up preset files that
        // happen to lie on the machine running the test.
        for (QString *folder :
             {&p.appPath, &p.presetPath, &p.penPath, &p.palPath, &p.gradPath, &p.tonePath})
            *folder = files.dir.path();
        // No remembered file names either, so what the start finds depends only on the contents of
        // the folder.
        for (QString *file : {&p.brushFile, &p.nibFile, &p.palFile, &p.gradFile, &p.toneFile})
            file->clear();
        // The window and the main form let go of the tool form first, as they would otherwise
        // point at a destroyed object.
        form->SetWindow(nullptr);
        main().setToolForm(nullptr, nullptr);
        // Destroyed in a step of its own: assigning the new form directly would build it while the
        // old one still exists.
        form.reset();
        form = std::make_unique<TToolForm>(owner, palettes);
        main().setToolForm(form.get(), form->Stroke());
        form->SetPlayMode(false);
        form->SetWindow(w.get());
    }
    // A brush set file of the built-in methods, less the last lacking ones; its path.
    QString defaultBrushes(int32_t lacking)
    {
        CPenMethodMngr m;
        // Starts from the full built-in set and takes methods off its end. The count is read anew
        // in each round, since it shrinks with each deletion. An empty path comes back when the
        // save fails.
        EXPECT_TRUE(m.makeDefault());
        for (int32_t i = 0; i < lacking; ++i)
            m.deleteMethod(m.count() - 1);
        return files.saved(m, QStringLiteral("default.pmt"));
    }

    CapturedMessages messages;
    PresetSetFiles files;
};

// What a start fills in by itself is no change of the user's, so closing asks nothing, although
// the mode is to ask. Storing the working brush is a change, and from then on the brush set is
// offered.
TEST_F(PresetSetsAtStart, BuiltInSetsAreNotOfferedUntilTheBrushIsStored)
{
    restart();
    const std::pair<const char *, bool> modified[] = {
        {"brushes", f().FPenMtdMngr->Modified()},  {"nibs", f().FPenNibMngr->Modified()},
        {"swatches", f().FSwatchMngr->Modified()}, {"gradients", f().FGradMngr->Modified()},
        {"tones", f().FToneMngr->Modified()},
    };
    for (const auto &[name, flag] : modified)
        EXPECT_FALSE(flag) << name << " start modified";
    EXPECT_GT(f().FPenMtdMngr->count(), 0) << "the built-in brushes are there";
    prof().PresetSaveAsQuit = psqAsk;
    // Cancel makes the check strict: had any set been offered, CanClose would have answered false.
    // The same answer keeps the window open further down, once the brush set is modified.
    messages.answer = kavrin::mrCancel;
    EXPECT_TRUE(f().CanClose());
    EXPECT_TRUE(messages.questions.isEmpty()) << messages.questions.join(u'\n').toStdString();

    // The options' save button stores the working brush into the set: now the exit asks.
    f().FBtnToolSave->OnClick(f().FBtnToolSave);
    EXPECT_TRUE(f().FPenMtdMngr->Modified());
    EXPECT_FALSE(f().CanClose());
    EXPECT_EQ(messages.questions,
              QStringList{QStringLiteral("\"ブラシ集\" は変更されています。\r保存しますか？")});
}

// A set that had to be completed differs from its file and so counts as modified. With two methods
// lacking, the start adds them again and check() passes, but the set is offered for saving. The
// other two rows match their source and are not.
TEST_F(PresetSetsAtStart, ABrushFileCompletedWithBuiltInMethodsStaysOffered)
{
    const struct
    {
        const char *name;
        int32_t lacking; // -1: no file
        bool offered;
    } cases[] = {
        {"no file, the built-in set", -1, false},
        {"a complete file", 0, false},
        {"a file lacking two methods, completed", 2, true},
    };
    for (const auto &c : cases) {
        // The start looks in this folder by itself, so a file left by the previous case would be
        // found in the row that wants none.
        QFile::remove(files.dir.filePath(QStringLiteral("default.pmt")));
        const QString path = c.lacking < 0 ? QString() : defaultBrushes(c.lacking);
        restart();
        // Without a file both sides are empty: the built-in set has no last file.
        EXPECT_EQ(f().FPenMtdMngr->LastPath(), path) << c.name;
        EXPECT_TRUE(f().FPenMtdMngr->check()) << c.name;
        EXPECT_EQ(f().FPenMtdMngr->Modified(), c.offered) << c.name;
    }
}

// ---- the lists after a load

enum class TLoadRoute
{
    ToolWindow, // LoadQTS and its sisters
    Popup,      // the shared load a popup or editor runs
};

struct SLoadCase
{
    const char *name;
    K kind;
    bool append;
    TLoadRoute route;
    // The index expected after the load under test. Since item 2 is selected beforehand, 2 means
    // that the selection was kept and 0 that it went back to the first.
    int selectedAfter;
    // Checked for gradients only; for the other kinds the value is not looked at.
    bool dispatched;
};

// Each case brings its list to the same start, three items with the third selected, and then loads
// the same file again by the route and in the manner of the row. The cases therefore do not depend
// on one another.
TEST_F(PresetSets, ALoadRefreshesItsListAsTheSetKindWants)
{
    const QString tones = files.tones(), grads = files.gradients(), swatches = files.swatches();
    ASSERT_FALSE(tones.isEmpty() || grads.isEmpty() || swatches.isEmpty());
    const SLoadCase cases[] = {
        {"tones appended: the first tone", K::Tone, true, TLoadRoute::ToolWindow, 0, false},
        {"tones replaced: the first tone", K::Tone, false, TLoadRoute::ToolWindow, 0, false},
        {"swatches appended keep theirs", K::Swatch, true, TLoadRoute::ToolWindow, 2, false},
        {"swatches replaced: the first", K::Swatch, false, TLoadRoute::ToolWindow, 0, false},
        {"gradients replaced: the first, dispatched", K::Gradient, false, TLoadRoute::ToolWindow, 0,
         true},
        {"gradients appended are kept", K::Gradient, true, TLoadRoute::ToolWindow, 2, false},
        {"a popup's tone append", K::Tone, true, TLoadRoute::Popup, 0, false},
        {"a popup's gradient replace", K::Gradient, false, TLoadRoute::Popup, 0, true},
    };
    // The opacity is stored per tool mode, so the marker written below and the value read back
    // must use the same one.
    const TToolMode mode = toolDetailToToolMode(f().ToolMode());
    for (const SLoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The casts bring three different list classes to their common base, which the conditional
        // operator needs as a single type.
        TqZListView *list = c.kind == K::Tone     ? static_cast<TqZListView *>(f().FChkTone)
                            : c.kind == K::Swatch ? static_cast<TqZListView *>(f().FLstSwt)
                                                  : static_cast<TqZListView *>(f().FChkGrad);
        const QString path = c.kind == K::Tone ? tones : c.kind == K::Swatch ? swatches : grads;
        const TPresetSetRef set = presetSetOf(*list);
        // Three items from the file, the third selected.
        ASSERT_TRUE(loadPresetSet(c.kind, set, path, false));
        list->SelectItem(2, true);
        ASSERT_EQ(list->GetSelectIndex(), 2);
        // A marker for noticing a dispatch: it leaves 1.0 in place of 0.25, and the check against
        // 0.5 tells them apart. It is written after the selection above, which could dispatch by
        // itself and wipe it out.
        prof().saveToolOpaque(mode, 0.25f);

        if (c.route == TLoadRoute::Popup)
            ASSERT_TRUE(loadPresetSet(c.kind, set, path, c.append));
        else if (c.kind == K::Tone)
            ASSERT_TRUE(f().LoadQTS(path, c.append));
        else if (c.kind == K::Swatch)
            ASSERT_TRUE(f().LoadQPL(path, c.append));
        else
            ASSERT_TRUE(f().LoadQGS(path, c.append));
        // The file holds three items, so an append makes 3 + 3 = 6 and a replacement leaves 3.
        EXPECT_EQ(list->ItemCount(), c.append ? 6 : 3);
        EXPECT_EQ(list->GetSelectIndex(), c.selectedAfter);
        // Dispatching stores the tool's opacity (100 %) in the profile. (Selecting a tone
        // dispatches by the tone list's own change, so only the gradients tell.)
        if (c.kind == K::Gradient) {
            EXPECT_EQ(prof().loadToolOpaque(mode) > 0.5f, c.dispatched);
        }
    }
    EXPECT_TRUE(messages.warnings.isEmpty());
}

// A load that fails must leave counts and selections alone, whether it was to replace or to
// append. All five kinds are tried with the same path, at which no file exists.
TEST_F(PresetSets, AFailedLoadTouchesNoList)
{
    const QString tones = files.tones(), grads = files.gradients(), swatches = files.swatches();
    ASSERT_TRUE(f().LoadQTS(tones, false) && f().LoadQGS(grads, false) &&
                f().LoadQPL(swatches, false));
    // None of the selections is the first item, so a refresh that went back to the first would be
    // noticed.
    f().FChkTone->SelectItem(1, true);
    f().FChkGrad->SelectItem(2, true);
    f().FLstSwt->SelectItem(1, true);
    const int nibs = f().FPenNibMngr->count(), brushes = f().FPenMtdMngr->count();
    const QString missing = files.missing();

    EXPECT_FALSE(f().LoadQTS(missing, false));
    EXPECT_FALSE(f().LoadQGS(missing, false));
    EXPECT_FALSE(f().LoadQPL(missing, true));
    EXPECT_FALSE(f().LoadPSH(missing, false));
    EXPECT_FALSE(f().LoadPMT(missing, false));
    EXPECT_EQ(f().FChkTone->GetSelectIndex(), 1);
    EXPECT_EQ(f().FChkGrad->GetSelectIndex(), 2);
    EXPECT_EQ(f().FLstSwt->GetSelectIndex(), 1);
    EXPECT_EQ(f().FChkTone->ItemCount(), 3);
    EXPECT_EQ(f().FLstSwt->ItemCount(), 3);
    EXPECT_EQ(f().FPenNibMngr->count(), nibs);
    EXPECT_EQ(f().FPenMtdMngr->count(), brushes);
    EXPECT_FALSE(messages.warnings.isEmpty()) << "the managers report their failures";
}

TEST_F(PresetSets, BrushAndNibSetsRoundTripThroughTheirFiles)
{
    const QString brushes = files.dir.filePath(QStringLiteral("b.pmt"));
    const QString nibs = files.dir.filePath(QStringLiteral("n.psh"));
    const int brushCount = f().FPenMtdMngr->count(), nibCount = f().FPenNibMngr->count();
    // With an empty set the doubled count below would be 0 as well, and the append would prove
    // nothing.
    ASSERT_GT(brushCount, 0);
    ASSERT_GT(nibCount, 0);
    ASSERT_TRUE(f().SavePMT(brushes));
    ASSERT_TRUE(f().SavePSH(nibs));
    // Appending a set's own file doubles it, and loading the file without appending then brings
    // back the original count, so the old items are dropped and not kept.
    ASSERT_TRUE(f().LoadPMT(brushes, true));
    ASSERT_TRUE(f().LoadPSH(nibs, true));
    EXPECT_EQ(f().FPenMtdMngr->count(), 2 * brushCount);
    EXPECT_EQ(f().FPenNibMngr->count(), 2 * nibCount);
    ASSERT_TRUE(f().LoadPMT(brushes, false));
    ASSERT_TRUE(f().LoadPSH(nibs, false));
    EXPECT_EQ(f().FPenMtdMngr->count(), brushCount);
    EXPECT_EQ(f().FPenNibMngr->count(), nibCount);
    EXPECT_TRUE(messages.warnings.isEmpty());
}

// ---- the legacy pen slots

struct PresetSetsPens : ToolFormFixture
{
    // The base class is built first, so the tool window already exists when the variable is set.
    // From then on the store is expected in the test's own folder.
    PresetSetsPens() : config("KAVRIN_CONFIG_DIR", dir.path().toUtf8()) {}

    // Both indices count from 0, while the key names count slots from 1: slot(k, 1) belongs to the
    // key that ends in 2. The result refers to the live record, so tests write through it.
    SPenParamQZ2 &slot(int kind, int n) { return f().FFormarPens->pens[kind][n]; }

    // The slot as a text of its fourteen values (the record is packed: copied out field by field).
    static std::string text(const SPenParamQZ2 &r)
    {
        const SPenParamQZ2 c = r;
        return QStringLiteral("%1 %2 %3 %4 %5 %6 %7%8%9%10%11 %12 %13 %14")
            .arg(double(c.min))
            .arg(double(c.width))
            .arg(double(c.gamma))
            .arg(double(c.effect))
            .arg(double(c.env))
            .arg(double(c.speed))
            .arg(int(c.ifSize))
            .arg(int(c.ifTrans))
            .arg(int(c.ifEdge))
            .arg(int(c.useTone))
            .arg(int(c.useGrad))
            .arg(double(c.opaque))
            .arg(double(c.spacing))
            .arg(c.airMap)
            .toStdString();
    }
    // The defaults depend on the kind, by way of the drawing mode it stands for, so slots of
    // different kinds cannot be compared with one common record.
    static SPenParamQZ2 defaults(int kind)
    {
        SPenParamQZ2 r;
        initPenParamQZ2(r, penParamTypeToDrawMode(TPenParamQZ2Type(kind)));
        return r;
    }

    // Declared before config: the folder exists by the time its path goes into the variable, and
    // on the way out the variable is restored before the folder is removed.
    QTemporaryDir dir;
    // Sets an environment variable for its own lifetime and puts the former state back, including
    // the state of not being set.
    struct Env
    {
        Env(const char *name, const QByteArray &value)
            : name(name), old(qgetenv(name)), had(qEnvironmentVariableIsSet(name))
        {
            qputenv(name, value);
        }
        ~Env()
        {
            if (had)
                qputenv(name, old);
            else
                qunsetenv(name);
        }
        // Only the pointer is kept, so the name must outlive the object, as a string literal does.
        const char *name;
        QByteArray old;
        bool had;
    } config;
};

TEST_F(PresetSetsPens, WithoutKeysEverySlotHoldsItsKindsDefaults)
{
    // A value that is no default goes into one slot first. Loading must overwrite it, which shows
    // that absent keys reset the slots instead of leaving them untouched.
    slot(3, 2).width = 99;
    ASSERT_TRUE(f().LoadPenParamQZ2());
    for (int k = 0; k < kPenParamQZ2TypeCount; ++k)
        for (int n = 0; n < kPenSlotQZ2Count; ++n)
            EXPECT_EQ(text(slot(k, n)), text(defaults(k))) << "kind " << k << " slot " << n + 1;
}

TEST_F(PresetSetsPens, AKeyWithOnlyTheFirstGroupKeepsTheRestAtTheDefaults)
{
    {
        CRegistry store;
        // The 2 at the end is the second slot, hence slot(wc, 1) below. The key is created here,
        // and none is written for the first slot, which must keep its defaults.
        auto key =
            store.openKey(QStringLiteral("Software\\Trevolt\\Kavrin5\\penSetting\\wc2"), true);
        ASSERT_TRUE(key);
        key->writeSingle(QStringLiteral("MIN"), 12.5f);
        key->writeSingle(QStringLiteral("WIDTH"), 40);
        key->writeSingle(QStringLiteral("GAMMA"), 2);
        key->writeSingle(QStringLiteral("ENV"), 77); // its group is incomplete: not taken
        // Written out, and the store closed at the end of the block, before the load opens the
        // settings for itself.
        ASSERT_TRUE(store.flush());
    }
    ASSERT_TRUE(f().LoadPenParamQZ2());
    const int wc = int(TPenParamQZ2Type::pp2WaterColor);
    // Built from the defaults with just the three values of the complete group replaced, so the
    // comparison also fails if the lone ENV of 77 got through.
    SPenParamQZ2 expected = defaults(wc);
    expected.min = 12.5f;
    expected.width = 40;
    expected.gamma = 2;
    EXPECT_EQ(text(slot(wc, 1)), text(expected));
    EXPECT_EQ(text(slot(wc, 0)), text(defaults(wc)));
}

TEST_F(PresetSetsPens, RoundTripOfFortyDistinctSlotsUnderTheirKeys)
{
    for (int k = 0; k < kPenParamQZ2TypeCount; ++k)
        for (int n = 0; n < kPenSlotQZ2Count; ++n) {
            // Distinct for each slot as long as there are fewer than ten per kind: kind 2, slot
            // index 3 gives 23, so min is 24 and width 25.5. A slot stored under another's key
            // would show.
            const float v = float(k * 10 + n);
            SPenParamQZ2 &s = slot(k, n);
            s.min = 1 + v;
            s.width = 2.5f + v;
            s.gamma = 0.125f + v;
            s.effect = 3 + v;
            s.env = 4 + v;
            s.speed = 5 + v;
            // The flags follow different patterns of kind and slot, so that two of them swapped in
            // storage do not go unnoticed across the whole table. For kind 2, slot index 3 only
            // ifTrans and useTone are set.
            s.ifSize = (k + n) % 2 == 0;
            s.ifTrans = n % 2 == 1;
            s.ifEdge = k % 2 == 1;
            s.useTone = n == 3;
            s.useGrad = k == 5;
            s.opaque = 0.01f * v;
            s.spacing = 0.3f + v;
            s.airMap = k * 5 + n;
        }
    // Taken as texts before saving, because the slots themselves are overwritten further down.
    std::vector<std::string> written;
    for (int k = 0; k < kPenParamQZ2TypeCount; ++k)
        for (int n = 0; n < kPenSlotQZ2Count; ++n)
            written.push_back(text(slot(k, n)));
    ASSERT_TRUE(f().SavePenParamQZ2());

    const char *names[] = {"pen",  "eraser", "wc",     "airbrush",
                           "blur", "rubpen", "darken", "lighten"};
    // The names are looked up in the store directly: the round trip alone would pass under any
    // names, as long as saving and loading agreed on them.
    CRegistry store;
    for (const char *name : names)
        for (int n = 1; n <= kPenSlotQZ2Count; ++n)
            EXPECT_TRUE(
                store.keyExists(QStringLiteral("Software\\Trevolt\\Kavrin5\\penSetting\\%1%2")
                                    .arg(QLatin1String(name))
                                    .arg(n)))
                << name << n;

    // Replaces all values in memory, so that what is compared afterwards can only come from the
    // store.
    for (int k = 0; k < kPenParamQZ2TypeCount; ++k)
        for (int n = 0; n < kPenSlotQZ2Count; ++n)
            slot(k, n) = defaults(0);
    ASSERT_TRUE(f().LoadPenParamQZ2());
    // Runs through the saved texts in the order they were collected, kind first and then slot, so
    // both loops must keep the same nesting.
    size_t i = 0;
    for (int k = 0; k < kPenParamQZ2TypeCount; ++k)
        for (int n = 0; n < kPenSlotQZ2Count; ++n)
            EXPECT_EQ(text(slot(k, n)), written[i++]) << "kind " << k << " slot " << n + 1;
}

TEST_F(PresetSetsPens, AStoreThatCannotBeWrittenAnswersFalse)
{
    // The store's file name is taken by a folder.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Kavrin5.conf")));
    // Only the save reports the failure. Loading from the same place still answers true and fills
    // in the defaults, so a store that cannot be read does not stop the program from having usable
    // slots.
    EXPECT_FALSE(f().SavePenParamQZ2());
    EXPECT_TRUE(f().LoadPenParamQZ2()) << "reading falls back on the defaults";
    EXPECT_EQ(text(slot(0, 0)), text(defaults(0)));
}

} // namespace
