#pragma once
// Dialog 153: starts an upload of the list into the instrument and shows its
// progress. The main window forwards the link's acknowledgements to it while
// it is open. It ends with kOk, or with kRestart after asking the main window
// (restartRequested) to repeat the command. Closing it while the upload is
// still running sends the end frame of the running kind.
#include <QDialog>

#include "app/shell/upload_file.h"
#include "ui/text_ids.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace gloss {
class StandardList;
}

namespace lumetra {

class InstrumentLink;

class UploadDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kOk = text::kUploadOk;
    static constexpr int kRestart = text::kUploadRestart;

    // range: the file's number of standards (standards only) or its frame
    // total (with records).
    UploadDialog(InstrumentLink& link, const gloss::StandardList& list, UploadMode mode, int range,
                 QWidget* parent = nullptr);

    // Starts the upload; false when the link refused (the dialog then says so).
    bool start();
    void onAck(int n);  // MSG_UPLOAD_ACK
    void onDone();      // MSG_UPLOAD_DONE
    // Not in the original dialog: an upload that failed (no answer after the
    // resend, or the instrument's write error) or a lost link is told to the
    // user instead of leaving a silent dialog with disabled buttons.
    void onFailed();
    void onLinkLost();

    QProgressBar* progress() const { return progress_; }
    QLabel* text() const { return text_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* restartButton() const { return restart_; }
    bool finished() const { return finished_; }

signals:
    void restartRequested();  // MSG_UPLOAD_RESTART

protected:
    void done(int result) override;

private:
    void endRunningUpload();
    InstrumentLink& link_;
    const gloss::StandardList& list_;
    UploadMode mode_;
    QProgressBar* progress_;
    QLabel* text_;
    QPushButton* ok_;
    QPushButton* restart_;
    bool finished_ = false;  // done, failed or link lost
};

}  // namespace lumetra
