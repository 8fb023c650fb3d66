// The tool window's eleven palette views and the tool window's life: TqZDockView adds to a dock
// view the saving and restoring of its placement and the wheel over its lists; createToolForm
// makes the one tool window with its palette manager, freeToolForm takes it down.
#pragma once

#include "core/profile/app_profile.h"
#include "windows/dock/dock_view.h"

#include <QPointer>

#include <functional>
#include <vector>

class TToolForm;

class TqZDockView : public TCustomDockView
{
  public:
    explicit TqZDockView(QWidget *parent = nullptr);

    // Keeps its left and top; takes the saved size and whether it is displayed.
    virtual void LoadViewParam(const TDockFloatViewParam &Param);
    // Its palette window (counted without the tool window), pane, tab, display and size; -1 for
    // the places while it is in no palette window.
    virtual void SaveViewParam(TDockFloatViewParam &Param) const;
    // Its size becomes its minimum size, its place kept.
    virtual void ResetViewSize();

    // CM_MOUSEWHEEL: a displayed view scrolls the list under the wheel; the list's answer is the
    // message's.
    void WndProc(TMessage &message) override;

    // A child that keeps its distances to the view's edges named in anchors as the view
    // resizes: anchored to both sides of an axis it stretches, to the right or bottom alone it
    // moves with that edge, to neither (or the left or top alone) it stays.
    void anchorChild(QWidget *child, Qt::Edges anchors = Qt::LeftEdge | Qt::TopEdge |
                                                         Qt::RightEdge | Qt::BottomEdge);

    // After the anchored children follow a resize.
    std::function<void(QObject *sender)> OnResize;

  protected:
    void resizeEvent(QResizeEvent *ev) override;

  private:
    struct SAnchor
    {
        QPointer<QWidget> child;
        Qt::Edges anchors;
        int right = 0, bottom = 0;
    };
    std::vector<SAnchor> FAnchors;
};

// The tool window, its palette manager (owned by mainWindow, the tool window its first window)
// and its views; it has left the replay display, the pencil its editing tool and the grabber its
// replay tool.
TToolForm *createToolForm(QWidget &mainWindow);
// Takes the views out of the palette windows, frees the manager with every palette window (the
// tool window among them) and clears the reference.
void freeToolForm(TToolForm *&toolForm);
