#pragma once
// Dialog 148: asks for the base cover and sends the calibrate request. The
// calibration state (0 idle, 1 request sent, 2 answer received) is shared with
// the main window, which sets 2 when the answer arrives and shows the result.
#include <QDialog>
#include <QTimer>

class QPushButton;

namespace lumetra {

class InstrumentLink;
class Prompts;

class CalibrationDialog : public QDialog {
    Q_OBJECT
public:
    CalibrationDialog(InstrumentLink& link, int& calibrationState, Prompts& prompts, QWidget* parent = nullptr);

    QPushButton* calibrateButton() const { return calibrate_; }
    QPushButton* skipButton() const { return skip_; }
    void pressCalibrate();  // button 1087

    // A new identification while the dialog is open: calibrating is possible again.
    void linkReady();
    // How long to wait for the calibration answer before the dialog may be
    // closed anyway (the link itself gives up only after its long answer
    // time-out, and the dialog is modal).
    void setAnswerPatienceMs(int ms) { patience_.setInterval(ms); }
    static constexpr int kDefaultAnswerPatienceMs = 15000;

protected:
    void reject() override;  // the close box (QDialog routes it here) and Escape

private:
    bool mayClose();
    void onTimer999();
    void onLinkClosed();
    InstrumentLink& link_;
    Prompts& prompts_;
    int& state_;
    QPushButton* calibrate_;
    QPushButton* skip_;
    QTimer timer999_;
    QTimer patience_;
    bool patienceOver_ = false;
};

}  // namespace lumetra
