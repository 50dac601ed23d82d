#pragma once
// Dialog 100: the about box.
#include <QDialog>

namespace lumetra {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(const QPixmap& icon, QWidget* parent = nullptr);
};

}  // namespace lumetra
