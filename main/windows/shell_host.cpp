/*
 * Selects the main window the rest of the program talks to and implements the headless pair that
 * stands in when none is installed. The headless forms log calls as text or in typed lists, keep
 * the last values, and answer from fields set beforehand. Dialogs go through one template that
 * logs the name, keeps the proposal and applies a scripted answer. Some calls do reach real
 * objects: colours go into the main stroke, and sub-kind changes, paint levels and the wheel are
 * passed to a document window. Overrides set on the form win over the application's own stroke and
 * paint level.
 */
#include "windows/shell_host.h"

#include "document/paper/paper_host.h"
#include "paint/brush/paint_modes.h"
#include "paint/stroke/stroke.h"
#include "ui/dialogs/event_report.h"
#include "ui/forms/mru_list.h"
#include "windows/docwin/draw_window.h"
#include "windows/presets/preset_kinds.h"
#include "windows/tablet/wintab32.h"

namespace {

// Borrowed, never deleted here; null selects the headless form.
IMainForm *gInstalledMainForm = nullptr;

std::string withValues(const char *name, const QString &values)
{
    return std::string(name) + " " + values.toStdString();
}

} // namespace

// The previous form is handed back so that a caller can install its own for a while and then put
// the old one back.
IMainForm *installMainForm(IMainForm *form)
{
    IMainForm *old = gInstalledMainForm;
    gInstalledMainForm = form;
    return old;
}

// Built on first use and kept until the process ends, so logs and scripted values carry over from
// one user to the next unless they are cleared.
CHeadlessMainForm &headlessMainForm()
{
    static CHeadlessMainForm form;
    return form;
}

// The choice is made on each call; a reference kept across installMainForm still points to the
// earlier form.
IMainForm &mainForm()
{
    return gInstalledMainForm ? *gInstalledMainForm : headlessMainForm();
}

void CHeadlessToolForm::setWindow(TDrawWindow *w)
{
    window = w;
    calls.push_back(w ? "Window" : "Window none");
}

void CHeadlessToolForm::SetDisplaySize(const sSize &size)
{
    calls.push_back(withValues("SetDisplaySize", QStringLiteral("%1,%2").arg(size.x).arg(size.y)));
}

void CHeadlessToolForm::SetClientSize(const sSize &size)
{
    calls.push_back(withValues("SetClientSize", QStringLiteral("%1,%2").arg(size.x).arg(size.y)));
}

void CHeadlessToolForm::SetDisplayCenter(int32_t x, int32_t y)
{
    displayCenter = {x, y};
    calls.push_back(withValues("SetDisplayCenter", QStringLiteral("%1,%2").arg(x).arg(y)));
}

void CHeadlessToolForm::SetDisplayScale(float scale)
{
    displayScale = scale;
    calls.push_back(withValues("SetDisplayScale", QString::number(scale)));
}

void CHeadlessToolForm::SetDisplayRotation(float rad, bool reversed)
{
    displayRotation = rad;
    displayReversed = reversed;
    // The log line carries the angle only; the mirrored state has to be read from displayReversed.
    calls.push_back(withValues("SetDisplayRotation", QString::number(rad)));
}

std::vector<TDrawWindow *> CHeadlessMainForm::documentWindows() const
{
    return drawWindows();
}

TDrawWindow *CHeadlessMainForm::activeWindow() const
{
    // An explicitly set window wins; otherwise the newest one alive is taken, or null when there
    // is none.
    if (active)
        return active;
    const auto &all = drawWindows();
    return all.empty() ? nullptr : all.back();
}

void CHeadlessMainForm::outputStatusText(eStatusItem item, const QString &text)
{
    // The enum value is the index, so statusText needs one slot for each eStatusItem, four at
    // present.
    statusText[int(item)] = text;
}

void CHeadlessMainForm::outputStatusZoom(float scale)
{
    // The number is printed as given, with no scaling: 150 becomes "150%" and 1.5 becomes "1.5%".
    statusText[int(eStatusItem::stiZoom)] = QStringLiteral("%1%").arg(double(scale));
}

void CHeadlessMainForm::outputStatusRot(float degree)
{
    statusText[int(eStatusItem::stiRot)] = QStringLiteral("%1°").arg(double(degree));
}

TStroke *CHeadlessMainForm::Stroke() const
{
    if (strokeOverride)
        return strokeOverride;
    return appMainStroke();
}

ePaintLevel CHeadlessMainForm::paintLevel() const
{
    // Tool window (toolform/switching.cpp): the level the tool window switched to
    if (storedLevel)
        return *storedLevel;
    return appMainPaintLevel();
}

void CHeadlessMainForm::forwardMouseWheel(int32_t delta, bool leftButton)
{
    if (TDrawWindow *w = activeWindow())
        w->mouseWheel(delta, leftButton);
}

TPaper *CHeadlessMainForm::activePaper() const
{
    if (paper)
        return paper;
    TDrawWindow *w = activeWindow();
    return w ? &w->document() : nullptr;
}

QString CHeadlessToolForm::gradientHint(int role) const
{
    return QStringLiteral("gradient hint %1").arg(role);
}

void CHeadlessToolForm::presetSetLoaded(TPresetKind kind, bool append)
{
    loadedSets.emplace_back(kind, append);
}

// ---- document commands, replay and saving (document commands block)

namespace {

// A scripted dialog: the call recorded, the proposal kept, the answer (if any) taken.
template <class T> bool answerDialog(std::vector<std::string> &calls, const char *name, T &value,
                                     T &proposed, const std::optional<T> &answer)
{
    calls.emplace_back(name);
    // Copied before the answer overwrites value, and on Cancel too, so the proposal can be checked
    // in both cases.
    proposed = value;
    if (!answer)
        return false;
    // The answer is not used up: a second call of the same dialog gets it again until the field is
    // changed.
    value = *answer;
    return true;
}

} // namespace

void CHeadlessToolForm::SetPlayMode(bool sw)
{
    playMode = sw;
    calls.push_back(sw ? "SetPlayMode 1" : "SetPlayMode 0");
}

void CHeadlessToolForm::SetPlayStroke(const TStroke &)
{
    calls.push_back("SetPlayStroke");
}

void CHeadlessToolForm::SetPlayColor(uint32_t fore, uint32_t back)
{
    // Both colours are padded to eight hex digits: 0x00FF0000 and 0xFFFFFFFF are logged as
    // "SetPlayColor 00ff0000,ffffffff".
    calls.push_back(withValues("SetPlayColor", QStringLiteral("%1,%2")
                                                   .arg(fore, 8, 16, QChar(u'0'))
                                                   .arg(back, 8, 16, QChar(u'0'))));
}

void CHeadlessToolForm::SetPlayProgress(uint32_t pos, uint32_t cnt, uint32_t)
{
    calls.push_back(withValues("SetPlayProgress", QStringLiteral("%1,%2").arg(pos).arg(cnt)));
}

bool CHeadlessMainForm::showImageSizeDialog(SImageSizeValue &value, int32_t)
{
    return answerDialog(dialogCalls, "showImageSizeDialog", value, proposedSize, sizeAnswer);
}

bool CHeadlessMainForm::showResolutionDialog(SResolutionValue &value, int32_t mode)
{
    // Kept apart because the shared template records only the edited value.
    proposedResoMode = mode;
    return answerDialog(dialogCalls, "showResolutionDialog", value, proposedReso, resoAnswer);
}

bool CHeadlessMainForm::showNewLayerDialog(TNewLayerValue &value)
{
    return answerDialog(dialogCalls, "showNewLayerDialog", value, proposedNewLayer,
                        newLayerAnswer);
}

bool CHeadlessMainForm::showRotationDialog(float &degrees)
{
    // This proposal goes into a local and is dropped; the call's name and the answer are all that
    // remain.
    float proposed = 0;
    return answerDialog(dialogCalls, "showRotationDialog", degrees, proposed, rotationAnswer);
}

bool CHeadlessMainForm::showLayerOptionDialog(TLayerOptionValue &value, const CBlockVMTC &,
                                              sSize)
{
    return answerDialog(dialogCalls, "showLayerOptionDialog", value, proposedLayerOption,
                        layerOptionAnswer);
}

bool CHeadlessMainForm::showMaskOptionDialog(TMaskOptionValue &value, const CBlockVCH *, sSize)
{
    return answerDialog(dialogCalls, "showMaskOptionDialog", value, proposedMaskOption,
                        maskOptionAnswer);
}

bool CHeadlessMainForm::showJpegOptionDialog(TJpegSaveOption &value)
{
    TJpegSaveOption proposed;
    return answerDialog(dialogCalls, "showJpegOptionDialog", value, proposed, jpegAnswer);
}

bool CHeadlessMainForm::execFileDialog(TOpenFilterType kind, QString &path)
{
    proposedKind = kind;
    return answerDialog(dialogCalls, "execFileDialog", path, proposedPath, fileAnswer);
}

bool CHeadlessMainForm::execSaveEventDialog(QString &path)
{
    // Shares proposedPath with execFileDialog, so the later of the two calls overwrites it; the
    // answers are separate.
    return answerDialog(dialogCalls, "execSaveEventDialog", path, proposedPath,
                        eventFileAnswer);
}

bool CHeadlessMainForm::showEventReport(const TEventReportParam &param)
{
    dialogCalls.emplace_back("showEventReport");
    SReport r;
    r.reason = int(param.Reason);
    r.step = param.Step;
    r.cont = param.Continue;
    for (const TMTC *img : param.Image)
        r.images += img ? 1 : 0;
    reports.push_back(r);
    return true;
}

TMRUFileList *CHeadlessMainForm::fileMRUList()
{
    // Made on first request, which keeps the result non-null; a list placed in recentFiles
    // beforehand is used as it is.
    if (!recentFiles)
        recentFiles = std::make_shared<TMRUFileList>();
    return recentFiles.get();
}

bool CHeadlessMainForm::updateEventPlayCaption(TDrawWindow *, uint32_t, uint32_t, uint32_t played)
{
    // Each call is recorded and answered true, without the once-a-second limit of the interface.
    playCaptions.push_back(played);
    return true;
}

// ---- input

bool CHeadlessToolForm::ChangeToolSubMode(TToolSubKind kind, bool forceEnd)
{
    const TToolSubKind old = subKind;
    // A nested call, made while the window updates below, changes nothing and only reports whether
    // the kind differs.
    if (changingToolMode)
        return kind != old;
    changingToolMode = true;
    // Held in a local so that both halves of the change address the same window, even if setWindow
    // is called in between.
    TDrawWindow *w = window;
    // Runs while subKind still has the old value, so the window finishes its old table under the
    // old kind; the second call below installs the table for the new one. The same kind again goes
    // through the whole cycle too, but answers false.
    if (w)
        w->updateEventProcs(forceEnd);
    subKind = kind;
    if (w) {
        w->UpdateControls();
        w->updateEventProcs(false);
    }
    changingToolMode = false;
    return kind != old;
}

void CHeadlessToolForm::UpdateInfomationView(TDrawWindow *, float x, float y,
                                             TInfomationUpdateOption option)
{
    infoPos = {x, y};
    infoOption = option;
    ++infoCount;
}

void CHeadlessToolForm::UpdateLoupeView(TPaper *, int32_t x, int32_t y, bool fix)
{
    loupeCentre = {x, y};
    loupeFix = fix;
    ++loupeCount;
}

// Tools (tools.cpp)
namespace {

// The colour's red, green and blue bytes (blue low), as the stroke holds its colours.
uint32_t strokeColourOf(const TColorPickerValue &value)
{
    // The mask clears the top byte whatever the conversion put there: 0xFF204060 becomes
    // 0x00204060.
    return colorPickerValueToColor32(value, 0).bgra & 0x00FFFFFFu;
}

std::string colourCall(const char *name, uint32_t rgb)
{
    // Six digits with leading zeros, so 0x4060 is logged as 004060.
    return withValues(name, QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')));
}

} // namespace

void CHeadlessToolForm::setForegroundColor(const TColorPickerValue &value)
{
    foreground = value;
    const uint32_t rgb = strokeColourOf(value);
    calls.push_back(colourCall("setForegroundColor", rgb));
    // Asked of mainForm() rather than the headless form, so an installed main window's stroke gets
    // the colour. With no stroke the colour is only stored and logged.
    if (TStroke *stroke = mainForm().Stroke())
        stroke->SetDrawColor(rgb);
}

void CHeadlessToolForm::setBackgroundColor(const TColorPickerValue &value)
{
    background = value;
    const uint32_t rgb = strokeColourOf(value);
    calls.push_back(colourCall("setBackgroundColor", rgb));
    if (TStroke *stroke = mainForm().Stroke())
        stroke->setBgCol(rgb);
}

void CHeadlessToolForm::SetPenRadius(float value)
{
    nibRadius = value;
    // Nine significant digits are enough to tell any two floats apart; 0.1f is logged as
    // 0.100000001.
    calls.push_back(withValues("SetPenRadius", QString::number(double(value), 'g', 9)));
}

void CHeadlessToolForm::UpdateOptionView(bool redraw)
{
    calls.push_back(redraw ? "UpdateOptionView 1" : "UpdateOptionView 0");
}

void CHeadlessToolForm::enableMoveOK(bool enabled)
{
    moveOKEnabled = enabled;
    calls.push_back(enabled ? "enableMoveOK 1" : "enableMoveOK 0");
}

bool CHeadlessMainForm::getCommandFromKey(uint32_t vkey, bool shift, int32_t &command, bool alt,
                                          bool ctrl) const
{
    // The first row whose key and all three modifiers match exactly wins, so Ctrl+Shift+Z does not
    // find a Ctrl+Z row. Without a match, command is left untouched.
    for (const SCommandKey &k : commandKeys)
        if (k.vkey == vkey && k.shift == shift && k.alt == alt && k.ctrl == ctrl) {
            command = k.command;
            return true;
        }
    return false;
}

// Tool window (toolform/switching.cpp)
uint32_t CHeadlessMainForm::getKeyByToolDetail(TToolDetail detail) const
{
    for (const auto &[d, key] : toolKeys)
        if (d == detail)
            return key;
    return 0;
}

TToolDetail CHeadlessMainForm::getNextTool(TToolKind, TToolDetail detail) const
{
    // Only the detail is looked up, not the kind; the first matching pair counts.
    for (const auto &[d, next] : nextTools)
        if (d == detail)
            return next;
    return detail;
}

void CHeadlessMainForm::switchPaintLevel(ePaintLevel level)
{
    // Logged before the comparison, so repeated requests for the same level show up as well.
    switchedLevels.push_back(level);
    // An empty storedLevel equals no level, so the first request is always stored and passed on,
    // even if the application already has that level.
    if (storedLevel == level)
        return;
    // Stored before the window is told, so that a window asking paintLevel() during the switch
    // gets the new level.
    storedLevel = level;
    if (TDrawWindow *w = activeWindow())
        w->switchPaintLevel(level);
}

void CHeadlessMainForm::setToolForm(IToolForm *form, TStroke *stroke)
{
    // Both pointers are borrowed and must stay valid until they are replaced; each falls back
    // separately when null.
    toolFormOverride = form;
    strokeOverride = stroke;
}

void CHeadlessToolForm::setTransPopup(const sSize &size)
{
    calls.push_back(withValues("setTransPopup", QStringLiteral("%1,%2").arg(size.x).arg(size.y)));
}

void CHeadlessToolForm::setTransScale(float w, float h)
{
    calls.push_back(withValues("setTransScale", QStringLiteral("%1,%2").arg(w).arg(h)));
}

void CHeadlessToolForm::setTransAngle(float angle)
{
    calls.push_back(withValues("setTransAngle", QString::number(angle)));
}

void CHeadlessToolForm::setTransDat(float dx, float dy)
{
    calls.push_back(withValues("setTransDat", QStringLiteral("%1,%2").arg(dx).arg(dy)));
}

void CHeadlessToolForm::setTransDist(float h, float v)
{
    calls.push_back(withValues("setTransDist", QStringLiteral("%1,%2").arg(h).arg(v)));
}

// Layer and mask views (toolform/layer_mask_views.cpp)
QAction *CHeadlessMainForm::action(const QString &name) const
{
    // The pointer belongs to the table and dies when the action is replaced by addAction or
    // removed by clearActions.
    for (const auto &[n, a] : actions)
        if (n == name)
            return a.action.get();
    return nullptr;
}

void CHeadlessMainForm::updateActions()
{
    for (auto &[n, a] : actions)
        if (a.update)
            a.update(*a.action);
}

bool CHeadlessMainForm::executeAction(const QString &name)
{
    for (auto &[n, a] : actions)
    {
        if (n != name)
            continue;
        // The gate runs right before the test, so the decision rests on the present state and not
        // on the last updateActions().
        if (a.update)
            a.update(*a.action);
        // A disabled action and an unknown name both answer false; neither is logged in
        // executedActions.
        if (!a.action->isEnabled())
            return false;
        a.action->trigger();
        return true;
    }
    return false;
}

QAction *CHeadlessMainForm::addAction(const QString &name, const QString &caption,
                                      std::function<void(QAction &)> update,
                                      std::function<void()> run)
{
    SAction entry;
    entry.action = std::make_unique<QAction>(caption);
    entry.update = std::move(update);
    // Taken before entry is moved. The QAction itself stays where it is on the heap, so this
    // pointer survives the move and later growth of the table.
    QAction *a = entry.action.get();
    QObject::connect(a, &QAction::triggered, [this, name, run = std::move(run)] {
        // Logged before run, so an action triggered from within run appears after this one. The
        // name is captured by copy because the parameter is gone by the time the action fires.
        executedActions.push_back(name);
        if (run)
            run();
    });
    for (auto &[n, old] : actions)
        if (n == name)
        {
            // Replacing keeps the entry's place in the table and destroys the old QAction along
            // with its connection.
            old = std::move(entry);
            return a;
        }
    actions.emplace_back(name, std::move(entry));
    return a;
}

void CHeadlessMainForm::clearActions()
{
    actions.clear();
    executedActions.clear();
}
// Palette layout (toolform/tool_settings.cpp)
bool CHeadlessMainForm::loadCursorFile(const QString &path)
{
    // Noted before reading, so a path that fails is listed too; fileCursor then keeps the previous
    // cursor.
    cursorFiles.push_back(path);
    std::optional<SCursorImage> c = readCursorFile(path);
    if (!c)
        return false;
    fileCursor = std::move(c);
    return true;
}
