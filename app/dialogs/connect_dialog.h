#pragma once
// Dialog 172: choose the instrument's serial port and connect, or disconnect.
// It acts while open and is closed with its close box.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QPushButton;

namespace lumetra {

class InstrumentLink;

class ConnectDialog : public QDialog {
    Q_OBJECT
public:
    // ports: the system's serial ports and the stored one, in the order shown.
    ConnectDialog(InstrumentLink& link, const QStringList& ports, QWidget* parent = nullptr);

    QComboBox* portList() const { return list_; }
    QPushButton* connectButton() const { return button_; }
    void pressButton();  // button 1111

private:
    void showState();
    InstrumentLink& link_;
    QComboBox* list_;
    QPushButton* button_;
};

}  // namespace lumetra
