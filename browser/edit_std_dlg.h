#pragma once
// The standard edit dialog (CEditStdDlg, dialog 160, "编辑标准样"): name,
// 20°, 60°, 85° values and tolerance of one StandardEntry, edited in place.
// The name keeps at most 6 bytes (GBK); the numbers are shown "%1.2f" and
// read back as their leading decimal part (none gives 0.0). Cancel leaves
// the entry untouched.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <string>

#include "protocol/records.h"

class QLineEdit;
class QPushButton;

namespace lumetra {

class CEditStdDlg : public QDialog {
    Q_OBJECT
public:
    enum Field { Name = 1053, Gloss20 = 1049, Gloss60 = 1050, Gloss85 = 1051, Tolerance = 1055 };

    explicit CEditStdDlg(QWidget* parent = nullptr);

    // entry: a 32-byte StandardEntry copy whose first 28 bytes are written on OK; stays owned by the caller.
    void setEntry(std::uint8_t* entry) { entry_ = entry; }
    void setCaption(const QString& caption) { caption_ = caption; }

    // Fills the fields; exec() and the prompts' run() call it through showEvent.
    void prepare();
    QLineEdit* field(Field id) const;
    QPushButton* okButton() const { return ok_; }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    gloss::StandardEntry decodedEntry() const;
    std::uint8_t* entry_ = nullptr;
    QString caption_;
    std::string shownName_;  // the name's bytes as the dialog opened, kept while unedited
    bool prepared_ = false;
    QLineEdit* name_ = nullptr;
    std::array<QLineEdit*, 3> gloss_{};
    QLineEdit* tolerance_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace lumetra
