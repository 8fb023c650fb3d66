// Message boxes captured instead of shown, for the lifetime of the guard: every warning and
// information text is kept in order; questions take the answer the test sets. The previous
// handlers are put back afterwards. Passing on, the texts are kept and the boxes still shown by
// the previous handlers (the program's own, answered by the test), their answers taken.
//
// A memory warning is captured where it is noted, unless the memory warnings are deferred as in
// the program: then it reaches the capture when it is shown (flushMemoryWarning), as it reaches
// the person, and where the memory failed it is only noted.
#pragma once

#include "platform/desktop/messages.h"

#include <QString>
#include <QStringList>

#include <vector>

inline void showWarningThrough(const kavrin::MessageHandlers &h, const QString &text)
{
    if (h.warning)
        h.warning(text);
}

class CapturedMessages
{
  public:
    enum class eMemoryWarnings
    {
        captured, // where they are noted
        deferred  // as the program shows them
    };

    explicit CapturedMessages(bool passOn = false,
                              eMemoryWarnings memory = eMemoryWarnings::captured)
        : m_passOn(passOn)
    {
        kavrin::MessageHandlers h;
        h.warning = [this](const QString &t) {
            warnings << t;
            if (m_passOn)
                ::showWarningThrough(m_previous, t);
        };
        h.warningEx = [this](const QString &t, void *owner, const QString &caption) {
            warnings << t;
            if (m_passOn && m_previous.warningEx)
                m_previous.warningEx(t, owner, caption);
            else if (m_passOn)
                ::showWarningThrough(m_previous, t);
        };
        h.information = [this](const QString &t) {
            informations << t;
            if (m_passOn && m_previous.information)
                m_previous.information(t);
        };
        h.confirm = [this](const QString &t, int buttons) {
            questions << t;
            return m_passOn && m_previous.confirm ? m_previous.confirm(t, buttons) : answer;
        };
        h.yesNoCancel = [this](const QString &t) {
            questions << t;
            return m_passOn && m_previous.yesNoCancel ? m_previous.yesNoCancel(t) : answer;
        };
        h.questionEx = [this](const QString &t, const QString &caption, const QString &yes,
                              const QString &no, int focused) {
            questions << t;
            questionsEx.push_back({t, caption, yes, no, focused});
            return m_passOn && m_previous.questionEx
                       ? m_previous.questionEx(t, caption, yes, no, focused)
                       : answer;
        };
        if (memory == eMemoryWarnings::captured)
            h.memoryWarning = h.warning;
        m_previous = kavrin::installMessageHandlers(h);
    }
    ~CapturedMessages() { kavrin::installMessageHandlers(m_previous); }
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    void clear()
    {
        warnings.clear();
        informations.clear();
        questions.clear();
        questionsEx.clear();
    }

    // A question with its own caption and button labels (showQuestionEx).
    struct SQuestionEx
    {
        QString text, caption, yesText, noText;
        int focused = 0;
    };

    QStringList warnings;
    QStringList informations;
    QStringList questions;
    std::vector<SQuestionEx> questionsEx;
    int answer = kavrin::mrYes;

  private:
    bool m_passOn = false;
    kavrin::MessageHandlers m_previous;
};
