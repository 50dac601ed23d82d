#pragma once
// Message boxes for the user: a text with caption string 105 by default.
// Tests replace the handler to see the texts without a modal loop.
#include <QString>
#include <functional>

class QWidget;

namespace lumetra {

using MessageHandler = std::function<void(QWidget* parent, const QString& text, const QString& caption)>;

void showMessage(QWidget* parent, const QString& text, const QString& caption = {});
// Returns the previous handler; an empty handler restores the message box.
MessageHandler setMessageHandler(MessageHandler handler);

}  // namespace lumetra
