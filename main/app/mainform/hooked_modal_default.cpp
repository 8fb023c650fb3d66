// The hooked modal loop's plain stand-in: the dialog runs through doShowModal. The window events
// family replaces this file with the real loop.
#include "app/mainform/main_form.h"

#include <QDialog>

int TMainForm::showModalWithHook(QDialog &dialog)
{
    return doShowModal(dialog);
}
