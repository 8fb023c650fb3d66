/*
 * Keeps the program's settings in one profile object and carries them to and from registry
 * sections. Each section has one template function that names its values once; run with a loader
 * it fills the fields, run with a saver it writes them. Loading takes the start-up environment
 * first, because default folders and the window size limits come from it, and then the sections.
 * Saving lets the installed hooks update the profile, then writes the sections and flushes the
 * store. The profile object must exist before either: without it both calls return false and do
 * nothing.
 */
#include "core/profile/app_profile.h"

#include "core/base/numeric.h"

#include "platform/system/environment.h"
#include "platform/system/registry.h"

#include <QDir>

#include <cassert>
#include <optional>

// Owned here and null until initialiseAppProfile runs and again after finaliseAppProfile, so a
// pointer taken from it must not be kept beyond that.
std::unique_ptr<CAppProfile> gAppProfile;

namespace {

// Each hook may be unset; saveProfile tests it before the call. The hooks live apart from the
// profile, so making or destroying a profile does not remove them.
SProfileSaveHooks gSaveHooks;

QString joinPath(const QString &dir, const QString &name)
{
    // Adds the slash only when it is missing: "a" and "a/" with "preset" both give "a/preset".
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

// The program's folder is not the person's here: nothing of theirs is read from or written to
// it, and a file dialog never starts in it.
bool inProgramFolder(const QString &folder, const QString &appPath)
{
    // Without this exit an empty program path would become the prefix "/", and every absolute
    // folder would count as being inside it.
    if (appPath.isEmpty())
        return false;
    // Cleaning removes trailing slashes and resolves "." and ".." parts, so two spellings of one
    // folder compare equal.
    const QString f = QDir::cleanPath(folder), app = QDir::cleanPath(appPath);
    // The added slash keeps the match on whole folder names: with the program in /opt/app,
    // /opt/app/x is inside but /opt/app2 is not.
    return f == app || f.startsWith(app + u'/');
}

// A file dialog's folder that is unset or in the program's folder (a setting a run that fell back
// on the program's folder stored) starts in the home folder, a preset folder in the data folder.
void keepFoldersOutOfTheProgram(CAppProfile &p)
{
    // The same path that ioFileIO uses as its default, so a replaced preset folder ends up as if
    // nothing had been stored for it.
    const QString presets = joinPath(p.presetPath, QStringLiteral("preset"));
    // The pointers refer to the profile's own fields, so assigning through them changes the
    // profile. The empty test matters because a stored empty string is not replaced by the default
    // while loading.
    for (QString *f : {&p.loadPath, &p.savePath, &p.eventPath})
        if (f->isEmpty() || inProgramFolder(*f, p.appPath))
            *f = p.homePath;
    for (QString *f : {&p.palPath, &p.tonePath, &p.gradPath, &p.penPath})
        if (f->isEmpty() || inProgramFolder(*f, p.appPath))
            *f = presets;
}

QString sectionPath(const char *section)
{
    // The one place where a section name becomes a full key path, used for loading and saving
    // alike, so both reach the same key.
    return kRegistryRoot + u'\\' + QLatin1String(section);
}

QString indexed(const char *pattern, int i)
{
    // Puts the number in place of %1: "unit%1" with 3 gives "unit3". Numbers are not padded, and
    // slots count from 0.
    return QString::fromLatin1(pattern).arg(i);
}

// Loading and saving walk the same list of values per section, so that every value is written
// under the name it is read from. Each call takes the field's value and its default and returns
// the field's new value: the loader the stored value (or the default, clamped), the saver the value
// unchanged after writing it.
class CSectionLoader
{
  public:
    // The key is borrowed, not owned, and must outlive the loader.
    explicit CSectionLoader(const CRegKey *key) : m_key(key) {}

    // The current value is an unnamed parameter because loading ignores it: a field gets the
    // stored value or the default, and what it held before is lost.
    int32_t i32(const QString &name, int32_t, int32_t def)
    {
        // Starting from the default covers the null key; with a key, regReadInt sets v itself,
        // stored or not.
        int32_t v = def;
        if (m_key)
            regReadInt(*m_key, name, v, def);
        return v;
    }
    // The limits apply after the read, to stored value and default alike. A stored jpegQType of 9
    // comes back as 4, and a psdSaveVer of 2 as 3.
    int32_t i32(const QString &name, int32_t cur, int32_t def, int32_t lo, int32_t hi)
    {
        return clampInt(i32(name, cur, def), lo, hi);
    }
    // For the loader this is an ordinary read; the difference lies in the saver, whose counterpart
    // writes nothing.
    int32_t i32ReadOnly(const QString &name, int32_t cur, int32_t def)
    {
        return i32(name, cur, def);
    }
    // Read through the unsigned overload, so values with the top bit set, such as the grid colour
    // default 0x80000000, keep their full range.
    uint32_t u32(const QString &name, uint32_t, uint32_t def)
    {
        uint32_t v = def;
        if (m_key)
            regReadInt(*m_key, name, v, def);
        return v;
    }
    bool flag(const QString &name, bool, bool def)
    {
        bool v = def;
        if (m_key)
            regReadBool(*m_key, name, v, def);
        return v;
    }
    // No limits are applied to Singles, so a stored opacity outside 0 to 1 reaches the field as it
    // is.
    float single(const QString &name, float, float def)
    {
        float v = def;
        if (m_key)
            regReadSingle(*m_key, name, v, def);
        return v;
    }
    // An empty string that was stored counts as a value and wins over the default.
    QString str(const QString &name, const QString &, const QString &def)
    {
        QString v = def;
        if (m_key)
            regReadStr(*m_key, name, v, def);
        return v;
    }
    // Does nothing on loading, so the field keeps what loadEnvironment put there and a path stored
    // by an earlier run is not taken over.
    void strWriteOnly(const QString &, const QString &) {}
    // The default is a whole 32-bit colour value, alpha byte included.
    sBGRA color(const QString &name, sBGRA, uint32_t def)
    {
        sBGRA v{};
        v.all = def;
        if (m_key)
            regReadColor(*m_key, name, v, def);
        return v;
    }

  private:
    const CRegKey *m_key; // null: nothing stored, every value takes its default
};

// Counterpart of CSectionLoader with the same method names and parameters, which is what lets one
// template serve both. A method added to one class and used in a section function must be added to
// the other too.
class CSectionSaver
{
  public:
    explicit CSectionSaver(CRegKey &key) : m_key(key) {}
    // True while no write has failed. It has to be asked after the last write, since it only
    // covers those made so far.
    bool ok() const { return m_ok; }

    int32_t i32(const QString &name, int32_t v, int32_t)
    {
        return note(regWriteInt(m_key, name, v), v);
    }
    // The limits are ignored here: an out-of-range field is written unchanged and brought into
    // range by the next load.
    int32_t i32(const QString &name, int32_t v, int32_t def, int32_t, int32_t)
    {
        return i32(name, v, def);
    }
    // Leaves the stored value alone and returns the field unchanged, so a value set in the
    // registry by other means survives a save.
    int32_t i32ReadOnly(const QString &, int32_t v, int32_t) { return v; }
    uint32_t u32(const QString &name, uint32_t v, uint32_t)
    {
        return note(regWriteInt(m_key, name, v), v);
    }
    bool flag(const QString &name, bool v, bool) { return note(regWriteBool(m_key, name, v), v); }
    float single(const QString &name, float v, float)
    {
        return note(regWriteSingle(m_key, name, v), v);
    }
    QString str(const QString &name, const QString &v, const QString &)
    {
        return note(regWriteStr(m_key, name, v), v);
    }
    // The way to store a value that loading must not take back; no field is assigned from it.
    void strWriteOnly(const QString &name, const QString &v)
    {
        // The 0 only gives note a value to pass through; its result is dropped.
        note(regWriteStr(m_key, name, v), 0);
    }
    // Written as an unsigned integer, the form in which regReadColor reads it back.
    sBGRA color(const QString &name, sBGRA v, uint32_t)
    {
        return note(regWriteInt(m_key, name, v.all), v);
    }

  private:
    // Returning the value makes the assignment in the section function a plain self-assignment on
    // saving. The write has already been made when note is called, so one failure does not stop
    // the later values from being written; it only keeps m_ok false for good.
    template <class T> T note(bool written, T v)
    {
        m_ok = m_ok && written;
        return v;
    }

    CRegKey &m_key;
    bool m_ok = true;
};

// The folder defaults come from homePath and presetPath, so loadEnvironment must have filled those
// before this runs with a loader.
template <class Io> void ioFileIO(CAppProfile &p, Io &io)
{
    const QString preset = joinPath(p.presetPath, QStringLiteral("preset"));
    io.strWriteOnly(QStringLiteral("appPath"), p.appPath);
    p.loadPath = io.str(QStringLiteral("loadPath"), p.loadPath, p.homePath);
    p.savePath = io.str(QStringLiteral("savePath"), p.savePath, p.homePath);
    p.eventPath = io.str(QStringLiteral("eventPath"), p.eventPath, p.homePath);
    p.palPath = io.str(QStringLiteral("palPath"), p.palPath, preset);
    p.palFile = io.str(QStringLiteral("palFile"), p.palFile, QString());
    p.tonePath = io.str(QStringLiteral("tonePath"), p.tonePath, preset);
    p.toneFile = io.str(QStringLiteral("toneFile"), p.toneFile, QString());
    // The stored names carry a 2 that the fields lack. The stored name is what ties a value to
    // earlier runs: changing it would make the setting fall back to its default.
    p.gradPath = io.str(QStringLiteral("gradPath2"), p.gradPath, preset);
    p.gradFile = io.str(QStringLiteral("gradFile2"), p.gradFile, QString());
    p.penPath = io.str(QStringLiteral("penPath"), p.penPath, preset);
    p.nibFile = io.str(QStringLiteral("nibFile"), p.nibFile, QString());
    p.brushFile = io.str(QStringLiteral("brushFile"), p.brushFile, QString());
    p.FileIODir = io.u32(QStringLiteral("FileIODir"), p.FileIODir, 1);
    p.pictLoadExtIdx = io.i32(QStringLiteral("pictLoadExtIdx"), p.pictLoadExtIdx, 1);
    p.eventLoadExtIdx = io.i32(QStringLiteral("eventLoadExtIdx"), p.eventLoadExtIdx, 1);
    p.silentFileIO = io.flag(QStringLiteral("silentFileIO"), p.silentFileIO, false);
    p.jpegUseProgressive =
        io.flag(QStringLiteral("jpegUseProgressive"), p.jpegUseProgressive, false);
    p.jpegUseSmooth = io.flag(QStringLiteral("jpegUseSmooth"), p.jpegUseSmooth, false);
    // The two numbers after the default are the inclusive limits: smoothing and the qualities lie
    // in 0 to 100.
    p.jpegValSmooth = io.i32(QStringLiteral("jpegValSmooth"), p.jpegValSmooth, 0, 0, 100);
    p.jpegQType = io.i32(QStringLiteral("jpegQType"), p.jpegQType, 1, 0, 4);
    p.jpegQuality = io.i32(QStringLiteral("jpegQuality"), p.jpegQuality, 90, 0, 100);
    p.jpegQVHigh = io.i32(QStringLiteral("jpegQVHigh"), p.jpegQVHigh, 100, 0, 100);
    p.jpegQHigh = io.i32(QStringLiteral("jpegQHigh"), p.jpegQHigh, 90, 0, 100);
    p.jpegQStd = io.i32(QStringLiteral("jpegQStd"), p.jpegQStd, 75, 0, 100);
    p.jpegQLow = io.i32(QStringLiteral("jpegQLow"), p.jpegQLow, 50, 0, 100);
    p.psdSaveVer = io.i32(QStringLiteral("psdSaveVer"), p.psdSaveVer, 6, 3, 7);
    // Read but never written back, so a change made to this field during a run lasts only until
    // the profile is loaded again.
    p.psdSaveFlags = io.i32ReadOnly(QStringLiteral("psdSaveFlags"), p.psdSaveFlags, 0);
}

// Of the integers here only mouseMBtnFunc is limited on loading. The others arrive as stored, so
// code that uses one as an index or a size must check it itself.
template <class Io> void ioConfig(CAppProfile &p, Io &io)
{
    p.appVerID = io.i32(QStringLiteral("appVerID"), p.appVerID, 0);
    p.gridSize.x = io.i32(QStringLiteral("gridW"), p.gridSize.x, 32);
    p.gridSize.y = io.i32(QStringLiteral("gridH"), p.gridSize.y, 32);
    p.undoMax = io.i32(QStringLiteral("undoMax"), p.undoMax, 100);
    p.fillLimit = io.i32(QStringLiteral("fillLimit"), p.fillLimit, 20);
    p.fillTarget = io.i32(QStringLiteral("fillTarget"), p.fillTarget, 0);
    p.wandLimit = io.i32(QStringLiteral("wandLimit"), p.wandLimit, 20);
    p.wandTarget = io.i32(QStringLiteral("wandTarget"), p.wandTarget, 0);
    p.fillAntiAlias = io.flag(QStringLiteral("fillAntiAlias"), p.fillAntiAlias, false);
    p.wandAntiAlias = io.flag(QStringLiteral("wandAntiAlias"), p.wandAntiAlias, false);
    p.gradType = io.i32(QStringLiteral("gradType"), p.gradType, 0);
    p.gradMap = io.i32(QStringLiteral("gradMap"), p.gradMap, 0);
    p.gradRep = io.i32(QStringLiteral("gradRep"), p.gradRep, 0);
    p.gradRepCnt = io.i32(QStringLiteral("gradRepCnt"), p.gradRepCnt, 1);
    p.ignoreTablet = io.flag(QStringLiteral("ignoreTablet"), p.ignoreTablet, false);
    p.eventWait = io.i32(QStringLiteral("eventWait"), p.eventWait, 0);
    p.tabletType = io.i32(QStringLiteral("tabletType"), p.tabletType, 0);
    p.rgbPalBarFixed = io.flag(QStringLiteral("rgbPalBarFixed"), p.rgbPalBarFixed, true);
    // Stored under a name that differs from the field, as are UseOldShortCut (ShortcutMode) and
    // EnbAutoSize (AutoSizeAdjust). Renaming a field is harmless; renaming the string loses the
    // stored setting.
    p.useRBtnPicker = io.flag(QStringLiteral("useRBtnColPicker"), p.useRBtnPicker, true);
    p.useAutoScroll = io.flag(QStringLiteral("useAutoScroll"), p.useAutoScroll, false);
    p.useFilePreview = io.flag(QStringLiteral("useFilePreview"), p.useFilePreview, true);
    p.useZoomAntialias = io.flag(QStringLiteral("useZoomAntialias"), p.useZoomAntialias, true);
    p.showScrollBar = io.flag(QStringLiteral("showScrollBar"), p.showScrollBar, true);
    p.titleFullpath = io.flag(QStringLiteral("titleFullpath"), p.titleFullpath, false);
    p.mouseMBtnFunc = io.i32(QStringLiteral("mouseMBtnFunc"), p.mouseMBtnFunc, 0, 0, 10);
    // The seven opacities that saveToolOpaque and loadToolOpaque map to tools. Their default of
    // 1.0 is also what loadToolOpaque returns for a tool without a field.
    p.opaquePaint = io.single(QStringLiteral("opaquePaint"), p.opaquePaint, 1.0f);
    p.opaqueAreaFill = io.single(QStringLiteral("opaqueAreaFill"), p.opaqueAreaFill, 1.0f);
    p.opaqueSeedFill = io.single(QStringLiteral("opaqueSeedFill"), p.opaqueSeedFill, 1.0f);
    p.opaqueGradate = io.single(QStringLiteral("opaqueGradate"), p.opaqueGradate, 1.0f);
    p.opaqueDraw = io.single(QStringLiteral("opaqueDraw"), p.opaqueDraw, 1.0f);
    p.opaqueLine = io.single(QStringLiteral("opaqueLine"), p.opaqueLine, 1.0f);
    p.opaqueFont = io.single(QStringLiteral("opaqueFont"), p.opaqueFont, 1.0f);
    p.DrawToolMode = io.flag(QStringLiteral("DrawToolMode"), p.DrawToolMode, false);
    p.AutoFreeHand = io.flag(QStringLiteral("AutoFreeHand"), p.AutoFreeHand, false);
    p.UseOldShortCut = io.flag(QStringLiteral("ShortcutMode"), p.UseOldShortCut, false);
    p.UseLastFile = io.flag(QStringLiteral("UseLastFile"), p.UseLastFile, true);
    p.PresetSaveAsQuit = io.i32(QStringLiteral("PresetSaveAsQuit"), p.PresetSaveAsQuit, 0);
    p.GridColor = io.u32(QStringLiteral("GridColor"), p.GridColor, 0x80000000u);
    p.DrawToolAutoSave = io.flag(QStringLiteral("DrawToolAutoSave"), p.DrawToolAutoSave, true);
    p.DrawToolCursor = io.i32(QStringLiteral("DrawToolCursor"), p.DrawToolCursor, 0);
    p.OtherToolCursor = io.i32(QStringLiteral("OtherToolCursor"), p.OtherToolCursor, 0);
    p.CursorFile = io.str(QStringLiteral("CursorFile"), p.CursorFile, QString());
    p.BrushGhost = io.flag(QStringLiteral("BrushGhost"), p.BrushGhost, false);
    p.ShowGhostCenter = io.flag(QStringLiteral("ShowGhostCenter"), p.ShowGhostCenter, true);
    p.UseGrabCtrl = io.flag(QStringLiteral("UseGrabCtrl"), p.UseGrabCtrl, true);
    p.CellExchange = io.flag(QStringLiteral("CellExchange"), p.CellExchange, false);
    p.EnbAutoSize = io.u32(QStringLiteral("AutoSizeAdjust"), p.EnbAutoSize, 7);
    p.PlayAntiOff = io.flag(QStringLiteral("PlayAntiOff"), p.PlayAntiOff, true);
    p.ForceDispParam = io.flag(QStringLiteral("ForceDispParam"), p.ForceDispParam, false);
    p.RotZoomDblClk = io.flag(QStringLiteral("RotZoomDblClk"), p.RotZoomDblClk, true);
    p.RotGrabDblClk = io.flag(QStringLiteral("RotGrabDblClk"), p.RotGrabDblClk, true);
    p.ToolFindNext = io.flag(QStringLiteral("ToolFindNext"), p.ToolFindNext, true);
    p.UseVertSlider = io.flag(QStringLiteral("UseVertSlider"), p.UseVertSlider, true);
    p.ToolSubMode = io.u32(QStringLiteral("ToolSubMode"), p.ToolSubMode, 0);
}

template <class Io> void ioColor(CAppProfile &p, Io &io)
{
    p.colorFG = io.color(QStringLiteral("fgCol"), p.colorFG, 0);
    // Both defaults have an alpha byte of 0: the foreground is black and the background white in
    // B, G and R only.
    p.colorBG = io.color(QStringLiteral("bgCol"), p.colorBG, 0xFFFFFF);
}

// Each row has its own numbered names, so row 2 uses unit2, dpi2, w2, h2 and transparent2. A value
// missing from a row takes its default without affecting the rest of the row.
template <class Io> void ioPaper(CAppProfile &p, Io &io)
{
    for (int i = 0; i < kPaperPresetCount; ++i) {
        // A reference, so that the assignments below change the table and not a copy.
        sPaperPreset &row = p.paperSizeTbl[i];
        row.unit = io.i32(indexed("unit%1", i), row.unit, 0);
        row.dpi = io.i32(indexed("dpi%1", i), row.dpi, 72);
        row.w = io.single(indexed("w%1", i), row.w, 640.0f);
        row.h = io.single(indexed("h%1", i), row.h, 480.0f);
        row.transparent = io.flag(indexed("transparent%1", i), row.transparent, false);
    }
}

// The stored names are short and general, such as face and point; they are unique only within
// their own section and should not be moved into another.
template <class Io> void ioFont(CAppProfile &p, Io &io)
{
    p.fontFace = io.str(QStringLiteral("face"), p.fontFace, QString());
    p.fontPoint = io.i32(QStringLiteral("point"), p.fontPoint, 0);
    p.fontCharset = io.i32(QStringLiteral("charset"), p.fontCharset, -1);
    p.fontSpacing = io.i32(QStringLiteral("spacing"), p.fontSpacing, 0);
    p.fontLeading = io.i32(QStringLiteral("leading"), p.fontLeading, 0);
    p.fontItalic = io.flag(QStringLiteral("italic"), p.fontItalic, false);
    p.fontBold = io.flag(QStringLiteral("bold"), p.fontBold, false);
    p.fontVertical = io.flag(QStringLiteral("vertical"), p.fontVertical, false);
    p.fontUnderline = io.flag(QStringLiteral("underline"), p.fontUnderline, false);
    p.fontStrikeOut = io.flag(QStringLiteral("strikeout"), p.fontStrikeOut, false);
    p.fontUseFont = io.flag(QStringLiteral("useFont"), p.fontUseFont, true);
    p.fontPreview = io.flag(QStringLiteral("usePreview"), p.fontPreview, true);
}

// Serves the tool window and the palette windows. The prefix is joined to each name, so
// "FloatForm0" and "X" give FloatForm0X. The pos argument is the default for the position and for
// both sizes: -1 for the tool window, 0 for palette windows.
template <class Io>
void ioFormPlacement(Io &io, const QString &prefix, TDockFloatFormParam &f, bool visible,
                     int32_t pos)
{
    f.Visible = io.flag(prefix + QStringLiteral("Visible"), f.Visible, visible);
    f.X = io.i32(prefix + QStringLiteral("X"), f.X, pos);
    f.Y = io.i32(prefix + QStringLiteral("Y"), f.Y, pos);
    f.Width = io.i32(prefix + QStringLiteral("Width"), f.Width, pos);
    f.Height = io.i32(prefix + QStringLiteral("Height"), f.Height, pos);
}

// Here n is the pane's number over all palette windows, not its place within one window. The five
// names must also stand in kFloatValueNames, or old values would outlive a smaller layout.
template <class Io> void ioPane(Io &io, int n, sFloatPaneParam &pane)
{
    pane.ParentForm = io.i32(indexed("FloatPane%1ParentForm", n), pane.ParentForm, -1);
    pane.PaneIndex = io.i32(indexed("FloatPane%1PaneIndex", n), pane.PaneIndex, -1);
    pane.ViewCount = io.i32(indexed("FloatPane%1ViewCount", n), pane.ViewCount, 0);
    pane.ActiveView = io.i32(indexed("FloatPane%1ActiveView", n), pane.ActiveView, -1);
    pane.Collapse = io.flag(indexed("FloatPane%1Collapse", n), pane.Collapse, false);
}

// With the prefix "LayerView" the parent pane is stored as LayerViewParentPane. The prefixes come
// from viewParamName.
template <class Io> void ioView(Io &io, const QString &prefix, TDockFloatViewParam &v)
{
    v.ParentForm = io.i32(prefix + QStringLiteral("ParentForm"), v.ParentForm, -1);
    v.ParentPane = io.i32(prefix + QStringLiteral("ParentPane"), v.ParentPane, -1);
    v.ViewIndex = io.i32(prefix + QStringLiteral("ViewIndex"), v.ViewIndex, -1);
    v.Visible = io.flag(prefix + QStringLiteral("Visible"), v.Visible, true);
    v.Width = io.i32(prefix + QStringLiteral("Width"), v.Width, -1);
    v.Height = io.i32(prefix + QStringLiteral("Height"), v.Height, -1);
}

// Appends Width and Height to the prefix, so "PopGradList" gives PopGradListWidth and
// PopGradListHeight; x holds the width and y the height.
template <class Io> void ioSize(Io &io, const char *prefix, sSize &s, int32_t def)
{
    s.x = io.i32(QLatin1String(prefix) + QStringLiteral("Width"), s.x, def);
    s.y = io.i32(QLatin1String(prefix) + QStringLiteral("Height"), s.y, def);
}

// The window section apart from the palette windows and their panes.
template <class Io> void ioWindow(CAppProfile &p, Io &io)
{
    p.mainWinPos.x = io.i32(QStringLiteral("mainWinX"), p.mainWinPos.x, -1);
    p.mainWinPos.y = io.i32(QStringLiteral("mainWinY"), p.mainWinPos.y, -1);
    // These are the raw stored sizes. The lower and upper limits are applied by loadSections after
    // this function returns, since they depend on the screen and have no place in a save.
    p.mainWinSize.x = io.i32(QStringLiteral("mainWinW"), p.mainWinSize.x, -1);
    p.mainWinSize.y = io.i32(QStringLiteral("mainWinH"), p.mainWinSize.y, -1);
    p.mainWinMax = io.flag(QStringLiteral("mainWinMax"), p.mainWinMax, true);
    p.childWinMax = io.flag(QStringLiteral("childWinMax"), p.childWinMax, false);
    p.fontDlgPos.x = io.i32(QStringLiteral("fontDlgX"), p.fontDlgPos.x, -1);
    p.fontDlgPos.y = io.i32(QStringLiteral("fontDlgY"), p.fontDlgPos.y, -1);
    p.fontDlgSize.x = io.i32(QStringLiteral("fontDlgW"), p.fontDlgSize.x, -1);
    p.fontDlgSize.y = io.i32(QStringLiteral("fontDlgH"), p.fontDlgSize.y, -1);
    ioFormPlacement(io, QStringLiteral("ToolForm"), p.ToolFormParam, true, -1);
    // The index only pairs a name with a field. It is not stored, so what must hold is that
    // viewParam and viewParamName list the views in the same order.
    for (int i = 0; i < kDockViewCount; ++i)
        ioView(io, CAppProfile::viewParamName(i), p.viewParam(i));
    // Stored as one unsigned 32-bit value; the default has all bits set.
    p.NavigatorContains.size =
        io.u32(QStringLiteral("NavigatorContains"), p.NavigatorContains.size, 0xFFFFFFFFu);
    p.PreviewCounterRotate =
        io.flag(QStringLiteral("PreviewCounterRotate"), p.PreviewCounterRotate, false);
    p.OptionListDblClick =
        io.flag(QStringLiteral("OptionListDblClick"), p.OptionListDblClick, false);
    p.ColorSampler = io.i32(QStringLiteral("ColorSampler"), p.ColorSampler, 3);
    p.SwathListType = io.i32(QStringLiteral("SwathListType"), p.SwathListType, -1);
    p.BrushListType = io.i32(QStringLiteral("BrushListType"), p.BrushListType, -1);
    p.EventCapacity = io.i32(QStringLiteral("EventCapacity"), p.EventCapacity, -1);
    p.LayerListType = io.i32(QStringLiteral("LayerListType"), p.LayerListType, -1);
    p.MaskListType = io.i32(QStringLiteral("MaskListType"), p.MaskListType, -1);
    p.LoupeMagnification = io.i32(QStringLiteral("LoupeMagnification"), p.LoupeMagnification, 2);
    p.LoupeCenter = io.flag(QStringLiteral("LoupeCenter"), p.LoupeCenter, true);
    p.LoupeStroking = io.i32(QStringLiteral("LoupeStroking"), p.LoupeStroking, 1);
    ioSize(io, "PopBrushList", p.PopBrushListSize, -1);
    ioSize(io, "PopPenNibList", p.PopPenNibListSize, -1);
    ioSize(io, "PopGradList", p.PopGradListSize, -1);
    ioSize(io, "PopToneList", p.PopToneListSize, -1);
    p.PopBrushListType = io.i32(QStringLiteral("PopBrushListType"), p.PopBrushListType, -1);
    p.PopPenNibListType = io.i32(QStringLiteral("PopPenNibListType"), p.PopPenNibListType, -1);
    p.PopGradListType = io.i32(QStringLiteral("PopGradListType"), p.PopGradListType, -1);
    p.PopToneListType = io.i32(QStringLiteral("PopToneListType"), p.PopToneListType, -1);
    p.PopGradPrevType = io.i32(QStringLiteral("PopGradPrevType"), p.PopGradPrevType, -1);
    p.PopTonePrevType = io.i32(QStringLiteral("PopTonePrevType"), p.PopTonePrevType, -1);
    p.EdtBrushListType = io.i32(QStringLiteral("EdtBrushListType"), p.EdtBrushListType, -1);
    p.EdtPenNibListType = io.i32(QStringLiteral("EdtPenNibListType"), p.EdtPenNibListType, -1);
    p.EdtGradListType = io.i32(QStringLiteral("EdtGradListType"), p.EdtGradListType, -1);
    p.EdtToneListType = io.i32(QStringLiteral("EdtToneListType"), p.EdtToneListType, -1);
}

// The palette windows and their panes. FloatFormCount is read first; a form whose pane count is
// stored reads its placement and then its panes, numbered on over all forms. A form without a
// stored pane count keeps its values and has no panes. The counts are bounded by the 16 slots.
void loadFloatLayout(CAppProfile &p, const CRegKey *key)
{
    CSectionLoader io(key);
    // The limit keeps the loop below within FloatForms whatever the registry holds. The first 0
    // stands for the current value, which a loader ignores.
    p.FloatFormCount = io.i32(QStringLiteral("FloatFormCount"), 0, 0, 0, kFloatFormSlots);
    // Runs on across the windows: if the first has 2 panes and the second 3, they use panes 0 to 1
    // and 2 to 4.
    int pane = 0;
    for (int i = 0; i < p.FloatFormCount; ++i) {
        const QString prefix = indexed("FloatForm%1", i);
        int32_t paneCount = 0;
        // Calls regReadInt directly because the loop must know whether the count was stored, which
        // io.i32 does not tell. This also dereferences the key, so the function must not be called
        // with null.
        if (!regReadInt(*key, prefix + QStringLiteral("PaneCount"), paneCount, 0))
            continue;
        TDockFloatFormParam &form = p.FloatForms[i];
        // Only the slots still free may be used: with 16 slots and 14 taken, a stored count of 5
        // becomes 2. Once all are taken, later windows get 0 panes.
        form.PaneCount = clampInt(paneCount, 0, kFloatPaneSlots - pane);
        ioFormPlacement(io, prefix, form, true, 0);
        // Both counters advance together, but only j starts again for the next window.
        for (int j = 0; j < form.PaneCount; ++j, ++pane)
            ioPane(io, pane, p.FloatPanes[pane]);
    }
}

// The patterns must match the names produced for PaneCount and by ioFormPlacement and ioPane. A
// value added there needs its pattern here, otherwise a later, smaller layout would leave it
// behind in the registry.
const char *const kFloatValueNames[] = {
    "FloatForm%1PaneCount",  "FloatForm%1Visible",   "FloatForm%1X",
    "FloatForm%1Y",          "FloatForm%1Width",     "FloatForm%1Height",
    "FloatPane%1ParentForm", "FloatPane%1PaneIndex", "FloatPane%1ViewCount",
    "FloatPane%1ActiveView", "FloatPane%1Collapse",
};

// Every slot's values are deleted first, so that a smaller layout leaves nothing of a larger one.
bool saveFloatLayout(CAppProfile &p, CRegKey &key)
{
    // Window and pane patterns are deleted in one loop over the same slot numbers. This has to
    // come before the writes below, which put back only the slots in use. FloatFormCount needs no
    // deletion, being overwritten each time.
    for (int i = 0; i < kFloatFormSlots; ++i)
        for (const char *name : kFloatValueNames)
            key.deleteValue(indexed(name, i));
    CSectionSaver io(key);
    // Limited on saving too, so the count written always equals the number of windows the loop
    // visits.
    const int32_t count = clampInt(p.FloatFormCount, 0, kFloatFormSlots);
    io.i32(QStringLiteral("FloatFormCount"), count, 0);
    int pane = 0;
    for (int i = 0; i < count; ++i) {
        const QString prefix = indexed("FloatForm%1", i);
        TDockFloatFormParam &form = p.FloatForms[i];
        // A local copy is limited and the form's own PaneCount is left as it was. With 16 slots,
        // windows of 10 and 8 panes are written as 10 and 6, so the stored counts agree with the
        // panes that follow.
        const int32_t paneCount = clampInt(form.PaneCount, 0, kFloatPaneSlots - pane);
        io.i32(prefix + QStringLiteral("PaneCount"), paneCount, 0);
        ioFormPlacement(io, prefix, form, true, 0);
        for (int j = 0; j < paneCount; ++j, ++pane)
            ioPane(io, pane, p.FloatPanes[pane]);
    }
    // This function has its own saver, separate from the one of saveSection, so its result must be
    // returned for a failure to be noticed.
    return io.ok();
}

// An empty result means that the section could not be opened; loading then goes on with defaults,
// while saving gives the section up.
std::optional<CRegKey> openSection(CRegistry &store, const char *section)
{
    return store.openKey(sectionPath(section), true);
}

// Runs fn even when the section did not open: the loader then has a null key and sets each field
// it handles to its default. The false result reports the missing section; it does not mean that
// the fields are unset.
template <class Fn> bool loadSection(CRegistry &store, const char *section, Fn fn)
{
    const std::optional<CRegKey> key = openSection(store, section);
    CSectionLoader io(key ? &*key : nullptr);
    // fn also gets the key itself, for reads that need to know whether a value exists. It may be
    // null and is valid only during the call.
    fn(io, key ? &*key : nullptr);
    return key.has_value();
}

// When the section cannot be opened fn is not called at all, and nothing is written for it.
template <class Fn> bool saveSection(CRegistry &store, const char *section, Fn fn)
{
    std::optional<CRegKey> key = openSection(store, section);
    if (!key)
        return false;
    CSectionSaver io(*key);
    // fn must finish before io.ok() is asked, because its writes decide the answer. Its own result
    // covers writes made outside io, such as the palette layout.
    const bool extra = fn(io, *key);
    return io.ok() && extra;
}

} // namespace

// Either the code page or the locale is enough, and Japanese is tested first: code page 932 with
// locale 1042 gives Japanese. Whatever matches neither pair gives English.
eLangType langTypeOf(uint32_t codePage, uint32_t localeID)
{
    if (codePage == 932 || localeID == 1041)
        return eLangType::ltJapanese;
    if (codePage == 949 || localeID == 1042)
        return eLangType::ltKorean;
    return eLangType::ltEnglish;
}

// Must stay the mirror of loadToolOpaque: a mode handled in only one of the two would lose its
// opacity or always read 1.0. The value is stored as given, with no limits.
void CAppProfile::saveToolOpaque(TToolMode m, float op)
{
    switch (m) {
    case TToolMode::TOOL_PEN:
        opaquePaint = op;
        break;
    case TToolMode::TOOL_FILL:
        opaqueSeedFill = op;
        break;
    case TToolMode::TOOL_DRAW:
        opaqueDraw = op;
        break;
    // Two modes share one field, so an opacity set for one is also the one read for the other.
    case TToolMode::TOOL_AREAFILL:
    case TToolMode::TOOL_FREELINE:
        opaqueAreaFill = op;
        break;
    case TToolMode::TOOL_LINE:
        opaqueLine = op;
        break;
    case TToolMode::TOOL_TEXT:
        opaqueFont = op;
        break;
    case TToolMode::TOOL_GRAD:
        opaqueGradate = op;
        break;
    // A mode without a field of its own is ignored, and no other tool's opacity changes.
    default:
        break;
    }
}

float CAppProfile::loadToolOpaque(TToolMode m) const
{
    switch (m) {
    case TToolMode::TOOL_PEN:
        return opaquePaint;
    case TToolMode::TOOL_FILL:
        return opaqueSeedFill;
    case TToolMode::TOOL_DRAW:
        return opaqueDraw;
    case TToolMode::TOOL_AREAFILL:
    case TToolMode::TOOL_FREELINE:
        return opaqueAreaFill;
    case TToolMode::TOOL_LINE:
        return opaqueLine;
    case TToolMode::TOOL_TEXT:
        return opaqueFont;
    case TToolMode::TOOL_GRAD:
        return opaqueGradate;
    // A tool without a stored opacity works at full opacity.
    default:
        return 1.0f;
    }
}

const TDockFloatViewParam &CAppProfile::viewParam(int i) const
{
    // Casting const away keeps the table of views in one place. The other overload only picks an
    // address and changes nothing, and the result is const again for the caller.
    return const_cast<CAppProfile *>(this)->viewParam(i);
}

TDockFloatViewParam &CAppProfile::viewParam(int i)
{
    // The range is checked only in builds with assertions on; elsewhere the caller must keep i
    // within 0 to kDockViewCount - 1.
    assert(i >= 0 && i < kDockViewCount);
    // Built on each call because it holds addresses of this object's own members, so it cannot be
    // static. Entry i must belong to entry i of viewParamName: index 2 is LoupeViewParam there and
    // LoupeView here.
    TDockFloatViewParam *const views[kDockViewCount] = {
        &OptionViewParam,     &NavigatorViewParam, &LoupeViewParam,  &QZ5OptionViewParam,
        &InfomationViewParam, &ColorViewParam,     &SwatchViewParam, &BrushListViewParam,
        &LayerViewParam,      &MaskViewParam,      &EventViewParam,
    };
    return *views[i];
}

QString CAppProfile::viewParamName(int i)
{
    assert(i >= 0 && i < kDockViewCount);
    // These strings become part of the stored value names, so even an unusual spelling such as
    // InfomationView has to stay, or the stored placement of that view would no longer be found.
    static const char *const names[kDockViewCount] = {
        "OptionView", "NavigatorView", "LoupeView", "QZ5OptionView", "InfomationView", "ColorView",
        "SwatchView", "BrushListView", "LayerView", "MaskView",      "EventView",
    };
    return QLatin1String(names[i]);
}

// Has to run before loadSections, which uses homePath and presetPath as defaults, appPath to
// reject folders and screenSize as the upper limit of the main window.
void CAppProfile::loadEnvironment(const SStartupEnvironment &env)
{
    localeID = env.localeID;
    curCP = env.codePage;
    // Derived from the two fields set just above, so it must follow them.
    langType = langTypeOf(curCP, localeID);
    platformNT = env.platformNT;
    osVersion = env.osVersion;
    rtcFreq = env.rtcFreq;
    cpuClock = env.cpuClock;
    // At least one monitor is assumed: a reported 0 or a negative number becomes 1.
    monitorNum = env.monitorNum < 1 ? 1 : env.monitorNum;
    screenSize = {env.screenWidth, env.screenHeight};
    appPath = env.appPath;
    appName = env.appName;
    tmpPath = env.tmpPath;
    presetPath = env.presetPath;
    homePath = env.homePath;
}

// Returns false if a section could not be opened, yet the remaining ones are still loaded: &=
// evaluates its right side even when ok is already false, which && would not do.
bool CAppProfile::loadSections(CRegistry &store)
{
    bool ok = true;
    ok &= loadSection(store, "fileIO", [&](auto &io, auto) { ioFileIO(*this, io); });
    // Must follow the fileIO section, as it corrects the folders just read.
    keepFoldersOutOfTheProgram(*this);
    ok &= loadSection(store, "config", [&](auto &io, auto) { ioConfig(*this, io); });
    ok &= loadSection(store, "color", [&](auto &io, auto) { ioColor(*this, io); });
    ok &= loadSection(store, "paper", [&](auto &io, auto) { ioPaper(*this, io); });
    ok &= loadSection(store, "window", [&](auto &io, const CRegKey *key) {
        ioWindow(*this, io);
        // A stored size is kept on the screen and no smaller than 200 pixels; -1 means none.
        if (mainWinSize.x >= 0)
            mainWinSize.x = clampInt(mainWinSize.x, 200, screenSize.x);
        // A stored height of 100 becomes 200 and one taller than the screen becomes the screen
        // height, while -1 skips the limit and stays -1.
        if (mainWinSize.y >= 0)
            mainWinSize.y = clampInt(mainWinSize.y, 200, screenSize.y);
        // loadFloatLayout needs a real key. Without one the count is set to 0 here, so no palette
        // window is taken from values the profile held before.
        if (key)
            loadFloatLayout(*this, key);
        else
            FloatFormCount = 0;
    });
    ok &= loadSection(store, "font", [&](auto &io, auto) { ioFont(*this, io); });
    // These two belong to no section: they are set to true at each load and are not saved.
    EnbLblDrag = true;
    EnbLblDblClk = true;
    return ok;
}

// A section that fails does not stop the others; the result is true only if all of them and the
// final flush succeeded.
bool CAppProfile::saveSections(CRegistry &store)
{
    bool ok = true;
    ok &= saveSection(store, "window", [&](auto &io, CRegKey &key) {
        ioWindow(*this, io);
        // The palette layout is written with its own saver, so its result is passed on for
        // saveSection to combine with that of io.
        return saveFloatLayout(*this, key);
    });
    // The comma expression runs the section function, which returns nothing, and then yields true:
    // there are no writes outside io to report.
    ok &= saveSection(store, "fileIO", [&](auto &io, auto &) { return ioFileIO(*this, io), true; });
    ok &= saveSection(store, "config", [&](auto &io, auto &) { return ioConfig(*this, io), true; });
    ok &= saveSection(store, "color", [&](auto &io, auto &) { return ioColor(*this, io), true; });
    ok &= saveSection(store, "paper", [&](auto &io, auto &) { return ioPaper(*this, io), true; });
    ok &= saveSection(store, "font", [&](auto &io, auto &) { return ioFont(*this, io), true; });
    // The flush is attempted even after a failed section, so that what was written still goes out.
    ok &= store.flush();
    return ok;
}

void initialiseAppProfile()
{
    // A profile that already exists is destroyed and replaced by a new one, which invalidates
    // references to the old.
    gAppProfile = std::make_unique<CAppProfile>();
}

void finaliseAppProfile()
{
    gAppProfile.reset();
}

void installProfileSaveHooks(SProfileSaveHooks hooks)
{
    // Replaces the earlier set as a whole: a hook left empty in the new set is no longer called,
    // even if the old set had it.
    gSaveHooks = std::move(hooks);
}

bool loadProfile()
{
    if (!gAppProfile)
        return false;
    gAppProfile->loadEnvironment(readStartupEnvironment());
    CRegistry store;
    // The result is dropped on purpose: a section that did not open has already been given its
    // defaults, so the profile is usable and the load counts as done.
    gAppProfile->loadSections(store);
    return true;
}

bool saveProfile()
{
    if (!gAppProfile)
        return false;
    // Both hooks run before anything is written, so what they put into the profile is part of this
    // save. The position hook comes first.
    if (gSaveHooks.savePosition)
        gSaveHooks.savePosition(*gAppProfile);
    if (gSaveHooks.saveToolSettings)
        gSaveHooks.saveToolSettings(*gAppProfile);
    CRegistry store;
    // Unlike loading, the result is passed on, so the caller can learn that some settings were not
    // stored.
    return gAppProfile->saveSections(store);
}

// As in all these read helpers, the variable is set in either case, and the result tells a stored
// value from the default, even when the two are equal.
bool regReadInt(const CRegKey &key, const QString &name, int32_t &v, int32_t def)
{
    const std::optional<int32_t> stored = key.readInt(name);
    v = stored.value_or(def);
    return stored.has_value();
}

// Chosen by the type of the variable. It must read the same kind of value as the unsigned
// regWriteInt writes, so a field's signedness should not be changed lightly.
bool regReadInt(const CRegKey &key, const QString &name, uint32_t &v, uint32_t def)
{
    const std::optional<uint32_t> stored = key.readCardinal(name);
    v = stored.value_or(def);
    return stored.has_value();
}

bool regReadColor(const CRegKey &key, const QString &name, sBGRA &c, uint32_t def)
{
    // The unsigned variable receives all 32 bits, alpha included, before they are copied into the
    // pixel.
    uint32_t v = 0;
    const bool found = regReadInt(key, name, v, def);
    c.all = v;
    return found;
}

bool regReadBool(const CRegKey &key, const QString &name, bool &b, bool def)
{
    const std::optional<bool> stored = key.readBool(name);
    b = stored.value_or(def);
    return stored.has_value();
}

bool regReadSingle(const CRegKey &key, const QString &name, float &f, float def)
{
    const std::optional<float> stored = key.readSingle(name);
    f = stored.value_or(def);
    return stored.has_value();
}

// The default is copied into s, so it may be a temporary, such as the empty QString the section
// functions pass.
bool regReadStr(const CRegKey &key, const QString &name, QString &s, const QString &def)
{
    const std::optional<QString> stored = key.readString(name);
    s = stored.value_or(def);
    return stored.has_value();
}

// The write helpers return whether the store accepted the value; CSectionSaver gathers these
// results. The signed and unsigned forms are told apart only by the argument's type.
bool regWriteInt(CRegKey &key, const QString &name, int32_t v)
{
    return key.writeInt(name, v);
}

bool regWriteInt(CRegKey &key, const QString &name, uint32_t v)
{
    return key.writeCardinal(name, v);
}

bool regWriteBool(CRegKey &key, const QString &name, bool v)
{
    return key.writeBool(name, v);
}

bool regWriteSingle(CRegKey &key, const QString &name, float v)
{
    return key.writeSingle(name, v);
}

// An empty string is passed on like any other, so clearing a file name replaces the stored one.
bool regWriteStr(CRegKey &key, const QString &name, const QString &v)
{
    return key.writeString(name, v);
}
