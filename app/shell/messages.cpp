/*
 * Shows a user message through a replaceable handler or, when none is set, through a blocking
 * information box with one accept button. The handler lives in a function-local static that both
 * functions share.
 */
#include "messages.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui_text.h"

namespace lumetra {

namespace {
MessageHandler& handlerSlot() {
    static MessageHandler handler;
    return handler;
}
}  // namespace

void showMessage(QWidget* parent, const QString& text, const QString& caption) {
    QString title = caption.isEmpty() ? uiText(105) : caption;
    if (handlerSlot()) {
        handlerSlot()(parent, text, title);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);  // texts carry file paths and instrument strings
    box.addButton(dialogText(100, 1), QMessageBox::AcceptRole);
    box.exec();
}

MessageHandler setMessageHandler(MessageHandler handler) {
    MessageHandler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}

}  // namespace lumetra
