// The program's own message boxes answered as a person would, for the lifetime of the guard:
// each box is answered from inside its modal loop once it shows, with the button of the
// kavrin::ModalResult asked for when it has one (else its default button, else OK); the text of
// each box shown is kept in order. Widget test programs only.
#pragma once

#include "platform/desktop/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

class BoxAnswerer : public QObject
{
  public:
    explicit BoxAnswerer(int answer = kavrin::mrOk) : answer(answer)
    {
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *box = qobject_cast<QMessageBox *>(watched)) {
                shown << box->text();
                QPointer<QMessageBox> held(box);
                QTimer::singleShot(0, box, [this, held] {
                    if (held)
                        press(*held);
                });
            }
        return false;
    }

    QStringList shown;
    int answer;

  private:
    void press(QMessageBox &box) const
    {
        QAbstractButton *b = box.button(standardOf(answer));
        if (!b)
            b = box.defaultButton();
        if (!b)
            b = box.button(QMessageBox::Ok);
        if (b)
            b->click();
        else
            box.reject();
    }

    static QMessageBox::StandardButton standardOf(int result)
    {
        switch (result) {
        case kavrin::mrYes:
            return QMessageBox::Yes;
        case kavrin::mrNo:
            return QMessageBox::No;
        case kavrin::mrCancel:
            return QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
        }
    }
};
