#include "app/actions/action_list.h"

#include "app/actions/action_binding.h"
#include "app/actions/action_gates.h"
#include "app/actions/action_table.h"
#include "app/mainform/main_form.h"
#include "document/edit/geometry_layers.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "platform/desktop/messages.h"
#include "ui/base/menu_caption.h"
#include "windows/docwin/draw_window.h"

#include <array>
#include <cstring>
#include <new>

// ---- TMainAction

TMainAction::TMainAction(const SActionRow &row, const SActionHandler *handler, QObject *parent)
    : QAction(parent), m_row(&row), m_handler(handler)
{
    Name = QString::fromLatin1(row.name);
    Category = QString::fromLatin1(row.category);
    Tag = row.id;
    setObjectName(Name);
    setCaption(QString::fromUtf16(row.caption));
    setCheckable(row.tick != EGatePred::None);
    setVisible(!row.hidden);
}

void TMainAction::setCaption(const QString &caption)
{
    Caption = caption;
    const qsizetype end = caption.indexOf(QChar(0));
    setText(end < 0 ? caption : caption.left(end));
}

QString TMainAction::baseCaption() const
{
    return text().section(QLatin1Char('\t'), 0, 0);
}

bool TMainAction::Update(TMainForm &form)
{
    CFormGateSource src(form);
    return Update(form, src);
}

bool TMainAction::Update(TMainForm &form, IGateSource &src)
{
    const SActionState s = evaluateAction(*m_row, src);
    setEnabled(s.enabled);
    if (s.checkable)
        setChecked(s.checked);
    setVisible(s.visible);
    if (s.captionChanged && s.caption != baseCaption()) {
        // The key text after the tab stays: only the part a rule names changes.
        const qsizetype tab = Caption.indexOf(QLatin1Char('\t'));
        setCaption(tab < 0 ? s.caption : s.caption + Caption.mid(tab));
    }
    if (m_handler && m_handler->refresh)
        m_handler->refresh(form, *this);
    return isEnabled();
}

bool TMainAction::Execute(TMainForm &form)
{
    // Every menu item and key runs its command here. A command that runs short of memory where
    // nothing below caught it (its gate's update among it) stops, and the person is told: the
    // program must not end and take the unsaved work with it.
    try {
        if (!Update(form) || !m_handler || !m_handler->execute)
            return false;
        m_handler->execute(form, *this);
    } catch (const std::bad_alloc &) {
        // The command named as the canvas size and resolution boxes name theirs, without the
        // menu's accelerator; a name that cannot be had leaves the words without it.
        try {
            showMemoryWarning(memoryFailureMessage(commandName(baseCaption())));
        } catch (const std::bad_alloc &) {
            showMemoryWarning(literalText(kNotDoneMemoryMessage));
        }
        return false;
    }
    return true;
}

// ---- the main window's action list

namespace {

// The handler of a name among the six families; nullptr when none has one.
const SActionHandler *handlerOf(const char *name)
{
    const std::array<std::span<const SActionHandler>, 6> families = {
        fileEditActionHandlers(), imageLayerActionHandlers(), selectionActionHandlers(),
        filterActionHandlers(),   viewReplayActionHandlers(), windowHelpActionHandlers(),
    };
    for (std::span<const SActionHandler> family : families)
        for (const SActionHandler &h : family)
            if (h.name && std::strcmp(h.name, name) == 0)
                return &h;
    return nullptr;
}

} // namespace

void TMainForm::createActions()
{
    if (!m_actions.empty())
        return;
    m_actions.reserve(actionTable().size());
    for (const SActionRow &row : actionTable()) {
        auto *a = new TMainAction(row, handlerOf(row.name), this);
        // A menu item (here or in the tool window's menus) runs the action as a key does.
        QObject::connect(a, &QAction::triggered, this, [this, a] { a->Execute(*this); });
        m_actions.push_back(a);
    }
    // Nothing to repeat before a filter ran.
    findAction(QStringLiteral("ActFilterRepeat"))->setEnabled(false);
    execShortCutAction = [this](uint32_t key, bool shift, bool ctrl, bool alt) {
        return runShortCutAction(key, shift, ctrl, alt);
    };
}

TMainAction *TMainForm::findAction(const QString &name) const
{
    for (TMainAction *a : m_actions)
        if (a->Name == name)
            return a;
    return nullptr;
}

void TMainForm::setActionCommands()
{
    for (TMainAction *a : m_actions)
        a->Tag = a->row().id;
}

void TMainForm::setShortCutKey()
{
    if (FShortCutMngr)
        bindShortCutKeys(m_actions, *FShortCutMngr);
}

bool TMainForm::runShortCutAction(uint32_t key, bool shift, bool ctrl, bool alt)
{
    if (!FShortCutMngr)
        return false;
    TMainAction *a = actionForKey(m_actions, *FShortCutMngr, key, shift, ctrl, alt);
    if (!a)
        return false;
    // The key is used even when the update leaves the action disabled.
    a->Execute(*this);
    return true;
}

bool TMainForm::canFreeTransform() const
{
    TDrawWindow *w = AC();
    return w && w->isFreeTransform();
}

bool TMainForm::canAcceptSelectCmd(bool netOK) const
{
    TDrawWindow *w = AC();
    return w && w->canAcceptEditCmd(netOK, false, true) && w->paper &&
           hasActiveMaskImage(*w->paper) && !w->isInKeyOnly();
}

// ---- IMainForm: the actions by name

QAction *TMainForm::action(const QString &name) const
{
    return findAction(name);
}

void TMainForm::updateActions()
{
    for (TMainAction *a : m_actions)
        a->Update(*this);
}

bool TMainForm::executeAction(const QString &name)
{
    TMainAction *a = findAction(name);
    return a && a->Execute(*this);
}

void TMainForm::repeatFilter()
{
    executeAction(QStringLiteral("ActFilterRepeat"));
}
