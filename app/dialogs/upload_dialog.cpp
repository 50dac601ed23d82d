/*
 * Sets up a progress bar, a status text and OK and Restart buttons, both disabled until the upload
 * ends. start() asks the link to begin a standards or a records upload, and onAck then advances
 * the bar. onDone, onFailed or onLinkLost set the final text, enable the buttons and set
 * finished_. onFailed and onLinkLost do nothing once finished_ is set. done() sends the end frame
 * of any upload the link still reports running before the dialog closes.
 */
#include "app/dialogs/upload_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/dialogs/dialog_util.h"
#include "link/instrument_link.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

UploadDialog::UploadDialog(InstrumentLink& link, const gloss::StandardList& list, UploadMode mode, int range,
                           QWidget* parent)
    : QDialog(parent), link_(link), list_(list), mode_(mode) {
    setObjectName(QStringLiteral("dlg153"));
    setWindowTitle(mode == UploadMode::StandardsWithRecords ? uiText(text::kDownloadWithRecords)
                                                            : dialogText(text::kUploadDialog, text::kTitle));
    progress_ = namedControl(new QProgressBar(this), 1063);
    // The bar's range is a 16-bit value.
    progress_->setRange(0, std::clamp(range, 0, 32767));
    progress_->setValue(0);
    progress_->setTextVisible(false);
    text_ = namedControl(new QLabel(dialogText(text::kUploadDialog, text::kUploadWaiting), this),
                         text::kUploadWaiting);
    text_->setWordWrap(true);
    ok_ = namedControl(new QPushButton(dialogText(text::kUploadDialog, text::kUploadOk), this),
                       text::kUploadOk);
    restart_ = namedControl(new QPushButton(dialogText(text::kUploadDialog, text::kUploadRestart), this),
                            text::kUploadRestart);
    ok_->setEnabled(false);
    restart_->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(restart_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    // Restart emits restartRequested first, for the main window to repeat the command, then closes
    // the dialog with kRestart.
    connect(ok_, &QPushButton::clicked, this, [this] { done(kOk); });
    connect(restart_, &QPushButton::clicked, this, [this] {
        emit restartRequested();
        done(kRestart);
    });
}

bool UploadDialog::start() {
    // The mode picks the link call; any result other than LINK_OK means no upload started.
    int result = mode_ == UploadMode::StandardsWithRecords ? link_.startRecordsUpload(list_)
                                                           : link_.startStandardsUpload(list_);
    if (result != LINK_OK) {
        // A refusal on an open port is shown as a failure that may be restarted. A refusal with no
        // port open is shown as an interrupted link, with Restart off.
        if (link_.isPortOpen())
            onFailed();
        else
            onLinkLost();
        return false;
    }
    return true;
}

void UploadDialog::onAck(int n) {
    // Acks count from 0, so ack 0 fills one step. With a range of 10, ack 9 fills the bar and
    // later acks stay at 10. Negative acks are ignored.
    if (n >= 0)
        progress_->setValue(std::min(n + 1, progress_->maximum()));
}

void UploadDialog::onDone() {
    // onDone does not check finished_, so a completion replaces an earlier failure text.
    finished_ = true;
    text_->setText(uiText(text::kDownloadComplete));
    ok_->setEnabled(true);
    restart_->setEnabled(true);
}

void UploadDialog::onFailed() {
    if (finished_)
        return;
    finished_ = true;
    text_->setText(uiText(text::kDownloadFailed));
    ok_->setEnabled(true);
    // Restart is offered only while the port is open, since repeating the command needs the link.
    restart_->setEnabled(link_.isPortOpen());
}

void UploadDialog::onLinkLost() {
    if (finished_)
        return;
    finished_ = true;
    text_->setText(uiText(text::kDownloadInterrupted));
    ok_->setEnabled(true);
    restart_->setEnabled(false);
}

void UploadDialog::endRunningUpload() {
    // Only one kind is ended, and the standards upload is checked first.
    if (link_.standardsUploadActive())
        link_.endStandardsUpload();
    else if (link_.recordsUploadActive())
        link_.endRecordsUpload();
}

void UploadDialog::done(int result) {
    // However the dialog ends (close box, or OK after a failure), an upload the
    // instrument is still in gets its end frame; after a completed upload the
    // flags are clear and nothing is sent.
    endRunningUpload();
    QDialog::done(result);
}

}  // namespace lumetra
