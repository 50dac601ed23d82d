/*
 * Runs one calibration exchange through the calibration state shared with the main window.
 * pressCalibrate sets the state to 1, sends the request and locks both buttons. A 500 ms timer
 * then polls until the main window sets 2, resets the state to 0 and frees the buttons. A
 * single-shot patience timer re-enables Skip, relabelled Done, if no answer comes in time, and a
 * closed link frees Skip at once. reject refuses to close while a request is pending on an open
 * port and the patience has not run out.
 */
#include "app/dialogs/calibration_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_util.h"
#include "link/instrument_link.h"
#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

CalibrationDialog::CalibrationDialog(InstrumentLink& link, int& calibrationState, Prompts& prompts,
                                     QWidget* parent)
    : QDialog(parent), link_(link), prompts_(prompts), state_(calibrationState) {
    setObjectName(QStringLiteral("dlg148"));
    setWindowTitle(dialogText(text::kCalibrationDialog, text::kTitle));
    auto* text = namedControl(new QLabel(dialogText(text::kCalibrationDialog, text::kCalibrationHint), this),
                              text::kCalibrationHint);
    text->setWordWrap(true);
    calibrate_ =
        namedControl(new QPushButton(dialogText(text::kCalibrationDialog, text::kCalibrationCalibrate), this),
                     text::kCalibrationCalibrate);
    skip_ = namedControl(new QPushButton(dialogText(text::kCalibrationDialog, text::kCalibrationSkip), this),
                         text::kCalibrationSkip);
    skip_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(calibrate_);
    buttons->addWidget(skip_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    connect(calibrate_, &QPushButton::clicked, this, &CalibrationDialog::pressCalibrate);
    connect(skip_, &QPushButton::clicked, this, &QDialog::accept);
    // The answer is noticed by polling, so the buttons return at most about half a second after
    // the main window sets the state to 2.
    timer999_.setInterval(500);
    connect(&timer999_, &QTimer::timeout, this, &CalibrationDialog::onTimer999);
    connect(&link_, &InstrumentLink::linkClosed, this, &CalibrationDialog::onLinkClosed);
    patience_.setSingleShot(true);
    patience_.setInterval(kDefaultAnswerPatienceMs);
    // If the answer has already come, the timeout changes nothing. Otherwise it enables Skip and
    // makes mayClose stop holding the dialog open.
    connect(&patience_, &QTimer::timeout, this, [this] {
        if (state_ != 1)
            return;
        patienceOver_ = true;
        skip_->setEnabled(true);
    });
}

void CalibrationDialog::pressCalibrate() {
    // This guards direct callers too: the button is off while calibrating and after the link
    // closes.
    if (!calibrate_->isEnabled())
        return;
    state_ = 1;
    link_.requestCalibration();
    skip_->setText(uiText(text::kDone));
    calibrate_->setEnabled(false);
    skip_->setEnabled(false);
    timer999_.start();
    patienceOver_ = false;
    patience_.start();
}

void CalibrationDialog::onTimer999() {
    if (state_ != 2)
        return;
    // Resetting the shared state to 0 marks it idle, so another calibration can be requested.
    state_ = 0;
    timer999_.stop();
    patience_.stop();
    patienceOver_ = false;
    calibrate_->setEnabled(true);
    skip_->setEnabled(true);
}

// No answer will come over a closed link: the buttons come back (calibrating
// again waits for a new link) so the dialog does not stay stuck.
void CalibrationDialog::onLinkClosed() {
    // Only a pending request is dropped; a state of 2 stays for the main window. Calibrate stays
    // off until linkReady.
    if (state_ == 1)
        state_ = 0;
    timer999_.stop();
    calibrate_->setEnabled(false);
    skip_->setEnabled(true);
}

bool CalibrationDialog::mayClose() {
    // Example: request sent, port open, 10 s into a 15 s patience: the notice appears and the
    // dialog stays open. Once the 15 s pass, or the port closes, the dialog may close.
    if (state_ == 1 && link_.isPortOpen() && !patienceOver_) {
        prompts_.tell(this, uiText(text::kNotice), uiText(text::kCalibrationInProgress));
        return false;
    }
    return true;
}

void CalibrationDialog::linkReady() {
    // While a request is pending, a new identification leaves the buttons alone. The answer, the
    // patience timer or a closed link frees them instead.
    if (state_ == 1)
        return;
    calibrate_->setEnabled(true);
    skip_->setEnabled(true);
}

void CalibrationDialog::reject() {
    if (mayClose())
        QDialog::reject();
}

}  // namespace lumetra
