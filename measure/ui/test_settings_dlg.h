#pragma once
// The continuous-test settings (dialog 142): interval in seconds (1-600) and
// number of tests (1-1000). OK is refused, with message 32808, unless the
// interval field holds an integer greater than 0, and unless both fields hold
// integers.
#include <QDialog>

class QLineEdit;

namespace lumetra {

class Prompts;

class CTestSetDlg : public QDialog {
    Q_OBJECT
public:
    CTestSetDlg(int interval, int count, Prompts& prompts, QWidget* parent = nullptr);
    int interval() const { return interval_; }
    int count() const { return count_; }
    QLineEdit* intervalField() const { return intervalEdit_; }
    QLineEdit* countField() const { return countEdit_; }

public slots:
    void accept() override;

private:
    Prompts& prompts_;
    QLineEdit* intervalEdit_ = nullptr;
    QLineEdit* countEdit_ = nullptr;
    int interval_;
    int count_;
};

}  // namespace lumetra
