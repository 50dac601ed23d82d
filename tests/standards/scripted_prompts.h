#pragma once
// Prompts that answer as a test says: messages are kept, questions get the
// set answer, the detail dialog is filled by a callback.
#include <QStringList>
#include <functional>

#include "measure/detail/data_dlg.h"
#include "ui/prompts.h"

namespace lumetra::testing {

struct ScriptedPrompts : Prompts {
    QStringList told;
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::function<bool(CDataDlg&)> onDetail;  // default: OK unchanged
    std::function<void()> onAsk;              // while the question is open

    QMessageBox::StandardButton ask(QWidget*, const QString&, const QString& text,
                                    QMessageBox::StandardButtons) override {
        asked << text;
        if (onAsk)
            onAsk();
        return answer;
    }
    void tell(QWidget*, const QString&, const QString& text) override { told << text; }
    bool run(QDialog& dialog) override {
        auto* detail = qobject_cast<CDataDlg*>(&dialog);
        if (detail == nullptr)
            return false;
        detail->prepare();
        if (onDetail && !onDetail(*detail))
            return false;
        detail->accept();
        return true;
    }
};

}  // namespace lumetra::testing
