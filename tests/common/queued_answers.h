#pragma once
// Prompts for tests that play the user through several questions: each
// question is kept, and answered with the next of a list (Yes once the list
// is empty). Fakes of whole windows add their own messages and dialogs.
#include <QMessageBox>
#include <QStringList>
#include <deque>

#include "ui/prompts.h"

namespace testprompts {

class QueuedAnswers : public lumetra::Prompts {
public:
    QStringList asked;
    std::deque<QMessageBox::StandardButton> answers;

    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        asked << text;
        if (answers.empty())
            return QMessageBox::Yes;
        const QMessageBox::StandardButton answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

}  // namespace testprompts
