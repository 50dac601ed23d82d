#pragma once
// Dialog 156: shows whether a port is open and offers the Bluetooth search,
// which the main window runs when the dialog ends with kDetect.
#include <QDialog>

#include "ui/text_ids.h"

class QLabel;
class QPushButton;

namespace lumetra {

class BluetoothDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDetect = text::kBluetoothDetect;
    BluetoothDialog(bool portOpen, QWidget* parent = nullptr);
    QPushButton* detectButton() const { return detect_; }
    QLabel* stateText() const { return text_; }

private:
    QLabel* text_;
    QPushButton* detect_;
};

}  // namespace lumetra
