// One entry of the main window's action list: a QAction with the command id the shortcut table
// stores, the caption with its key text, and the two handlers. The constant table (action_table)
// gives each action its name, category, caption, id and gate; the families of handlers
// (file_edit_actions, image_layer_actions, selection_actions, filter_actions,
// view_replay_actions, window_help_actions) give what it does and what its update shows beyond
// the gate (tick mark, caption, visibility). The two meet by the action's name.
#pragma once

#include <QAction>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>

class IGateSource;
class TMainForm;
class TMainAction;
struct SActionRow;

// Runs the command (called only when the update left the action enabled).
using TActionExecute = void (*)(TMainForm &form, TMainAction &action);
// Sets what the update shows after the gate: tick mark, caption or visibility. It may also
// disable the action further; it never enables one the gate refused.
using TActionRefresh = void (*)(TMainForm &form, TMainAction &action);

struct SActionHandler
{
    const char *name; // the action's Name, as in the table ("ActFileNew")
    TActionExecute execute = nullptr;
    TActionRefresh refresh = nullptr;
};

// Each family's handlers, in any order; an action without a handler runs nothing.
std::span<const SActionHandler> fileEditActionHandlers();
std::span<const SActionHandler> imageLayerActionHandlers();
std::span<const SActionHandler> selectionActionHandlers();
std::span<const SActionHandler> filterActionHandlers();
std::span<const SActionHandler> viewReplayActionHandlers();
std::span<const SActionHandler> windowHelpActionHandlers();

class TMainAction : public QAction
{
  public:
    TMainAction(const SActionRow &row, const SActionHandler *handler, QObject *parent);

    QString Name;
    QString Category;
    uint16_t Tag = 0; // the command id
    // The caption as the binding writes it: text, tab, key text, U+0000. The QAction's text is
    // the caption cut at U+0000 (the menu shows the key text after the tab).
    QString Caption;
    uint16_t ShortCut = 0; // virtual key | 0x2000 Shift | 0x4000 Ctrl | 0x8000 Alt
    QStringList SecondaryShortCuts;

    void setCaption(const QString &caption);
    // The text before the caption's first tab (all of it without a tab).
    QString baseCaption() const;
    const SActionRow &row() const { return *m_row; }

    // The gate, then the family's refresh; whether the action is enabled.
    bool Update(TMainForm &form);
    // The same with the gate conditions read from src (tests answer them from a table).
    bool Update(TMainForm &form, IGateSource &src);
    // Update first; the handler runs only when enabled. Whether it ran.
    bool Execute(TMainForm &form);

  private:
    const SActionRow *m_row;
    const SActionHandler *m_handler;
};
