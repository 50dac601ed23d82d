#pragma once
// What every opening of the standard detail dialog shares, whichever page
// opens it (the test page, the standards library, the device data page): the
// shell owns one DetailState for its whole life and gives it to every page.
// How one opening starts is the dialog's own argument (DetailOrigin), never
// kept here.
#include <QObject>
#include <QString>
#include <array>

namespace lumetra {

class DetailState : public QObject {
    Q_OBJECT
public:
    int libraryRowCount = 0;  // numbers the names of standards added to the library
    QString remark;           // the standard remark text
    // A standard typed for the instrument and waiting to be downloaded: name,
    // 20°, 60°, 85° and tolerance texts.
    bool pendingDownload = false;
    std::array<QString, 5> pendingTexts;

    // The tolerance last confirmed (printing and the test page's tolerance line use it).
    float currentTolerance() const { return currentTolerance_; }
    void setCurrentTolerance(float tolerance);

signals:
    // A detail dialog confirmed a tolerance; the test page's tolerance line follows.
    void toleranceChanged(float tolerance);

private:
    float currentTolerance_ = 2.0f;
};

}  // namespace lumetra
