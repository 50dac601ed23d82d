#pragma once
// The choice dialog (dialog 166, "请选择"): picks one standard out of a file
// that holds several. The selection starts at 0; OK or a double click takes
// the list's current row (-1 when none). Whether the dialog closed with OK is
// what the caller checks before loading anything.
#include <QDialog>

class QListWidget;

namespace gloss {
class StandardList;
}

namespace lumetra {

class CSelDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSelDlg(QWidget* parent = nullptr);
    void setList(const gloss::StandardList* list) { list_ = list; }
    int selection() const { return selection_; }
    QListWidget* listBox() const { return box_; }
    void prepare();  // fills the list box; run through showEvent

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const gloss::StandardList* list_ = nullptr;
    QListWidget* box_ = nullptr;
    int selection_ = 0;
    bool prepared_ = false;
};

}  // namespace lumetra
