// The window list of the window menu, and the set-up of the documents family: the dialogs the
// commands run and the double click on the empty frame.
#include "app/mainform/main_form.h"

#include "app/documents/document_lists.h"
#include "app/documents/document_openers.h"
#include "app/documents/new_documents.h"
#include "windows/docwin/draw_window_widget.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>

namespace {

const QString kDocumentMenuTitle = QStringLiteral("ドキュメント(&D)");

// Hands the events of one object to a function (true: eaten).
class CFrameEventHook : public QObject
{
  public:
    CFrameEventHook(QObject *parent, std::function<bool(QObject *, QEvent *)> fn)
        : QObject(parent), m_fn(std::move(fn))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override { return m_fn(watched, event); }

  private:
    std::function<bool(QObject *, QEvent *)> m_fn;
};

} // namespace

QString windowListText(int index, const QString &caption)
{
    QString text = caption;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(text);
}

void TMainForm::installDocumentHooks()
{
    runOpenFileDialog = defaultOpenFileDialog;
    runOpenEventDialog = defaultOpenEventDialog;
    runNewDocumentDialog = defaultNewDocumentDialog;
    // FormDblClick: a double click on the frame's empty area opens a file.
    QWidget *frame = m_mdi->viewport();
    frame->installEventFilter(new CFrameEventHook(frame, [this](QObject *, QEvent *e) {
        return documentFilter(nullptr, e);
    }));
    documentMenu();
    // Should the menu tree be made again, the submenu is found again before it opens.
    if (m_menus.size() > 7)
        QObject::connect(m_menus[7], &QMenu::aboutToShow, this, [this] { documentMenu(); });
}

bool TMainForm::documentFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonDblClick)
        return false;
    const auto *click = static_cast<QMouseEvent *>(event);
    // Only the empty frame: a click a document window left unused comes up here too.
    if (click->button() != Qt::LeftButton || m_mdi->viewport()->childAt(click->position().toPoint()))
        return false;
    // After the click has been handled: the dialog's own loop must not run inside it.
    QMetaObject::invokeMethod(this, [this] { openFileDialog(); }, Qt::QueuedConnection);
    return true;
}

// ---- the window list

QMenu *TMainForm::documentMenu()
{
    if (m_documentMenu)
        return m_documentMenu;
    QMenu *windowMenu = m_menus.size() > 7 ? m_menus[7] : nullptr;
    if (!windowMenu)
        return nullptr;
    // The menu tree may have made it already; else it goes first in the window menu, its
    // separator closing what the arrangement puts above.
    for (QAction *a : windowMenu->actions())
        if (a->menu() && a->text() == kDocumentMenuTitle)
            m_documentMenu = a->menu();
    if (!m_documentMenu) {
        auto *menu = new QMenu(kDocumentMenuTitle, windowMenu);
        const QList<QAction *> items = windowMenu->actions();
        windowMenu->insertMenu(items.isEmpty() ? nullptr : items.front(), menu);
        menu->addSeparator();
        m_documentMenu = menu;
    }
    QObject::connect(m_documentMenu, &QMenu::aboutToShow, this, [this] { updateWindowMRU(); });
    return m_documentMenu;
}

void TMainForm::updateWindowMRU()
{
    QMenu *menu = documentMenu();
    if (!menu)
        return;
    for (const QPointer<QAction> &a : m_windowListActions)
        delete a.data();
    m_windowListActions.clear();
    // The entries go where the menu tree keeps their hidden anchor, below the arrangement and
    // its separator; a submenu made here has only the separator, and they follow it.
    const QList<QAction *> items = menu->actions();
    QAction *before = nullptr;
    if (m_windowListAnchor && items.contains(m_windowListAnchor))
        before = m_windowListAnchor;
    else
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            if (items[i]->isSeparator()) {
                before = items.value(i + 1, nullptr);
                break;
            }
    QMdiSubWindow *current = m_mdi->currentSubWindow();
    int index = 0;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (index == kWindowListMax)
            break;
        if (!dynamic_cast<CDrawWindowWidget *>(sub->widget()))
            continue;
        // Each entry is bound to its own window: equal captions cannot mix them up.
        auto *a = new QAction(windowListText(index++, sub->windowTitle()), menu);
        a->setCheckable(true);
        a->setChecked(sub == current);
        QObject::connect(a, &QAction::triggered, this, [this, target = QPointer<QMdiSubWindow>(sub)] {
            if (!target)
                return;
            if (auto *widget = dynamic_cast<CDrawWindowWidget *>(target->widget()))
                focusDocument(widget->window());
        });
        menu->insertAction(before, a);
        m_windowListActions.emplace_back(a);
    }
}

std::vector<QAction *> TMainForm::windowListActions() const
{
    std::vector<QAction *> out;
    for (const QPointer<QAction> &a : m_windowListActions)
        if (a)
            out.push_back(a);
    return out;
}
