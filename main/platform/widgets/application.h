// The program's application object. Its event dispatch is the last net for a shortage of memory:
// a std::bad_alloc that leaves an event handler would leave Qt's event loop and end the program
// with the person's unsaved work, so it is caught here, the memory warning is noted and the
// program goes on. The event it caught consented to nothing (it is left ignored): a close whose
// question could not be asked does not close. And it is where a noted memory warning is shown:
// when the outermost handler has returned (the operation that ran short has unwound and given
// its memory back), or when the event loop is about to wait.
#pragma once

#include <QApplication>

class TApplication : public QApplication
{
    Q_OBJECT

  public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // How many shortages the last net has caught since the start: each is a handler that let one
    // out, which the handlers themselves should have caught.
    static int caughtByLastNet();
};
