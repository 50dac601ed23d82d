#pragma once
// The standard detail dialog (dialog 141): shows a test sample next to its
// standard, or shows and edits a standard, in gloss and reflectance. The test
// page, the standards page and the device data page all open it.
#include <QDialog>
#include <QString>
#include <optional>
#include <string>

#include "measure/detail/detail_state.h"
#include "measure/samples.h"

class QGroupBox;
class QLineEdit;

namespace lumetra {

// Where an opening of the detail dialog comes from. Openings from the test
// page and the device data page start with an empty remark; AddToLibrary
// proposes the name numbered with the next library row (given back when the
// dialog is cancelled). The standards page's openings show the remark it left
// in DetailState::remark, also when it offers the user's values again.
enum class DetailOrigin { TestPageDetail, AddToLibrary, StandardsPage };

class CDataDlg : public QDialog {
    Q_OBJECT
public:
    enum Field {
        Name = 1053,
        Tolerance = 1055,
        Gloss20 = 1049,
        Gloss60 = 1050,
        Gloss85 = 1051,
        Ref20 = 1056,
        Ref60 = 1058,
        Ref85 = 1059,
        RefTol20 = 1103,
        RefTol60 = 1104,
        RefTol85 = 1105,
        Remark = 1117
    };

    // shared outlives the dialog (the shell owns it).
    CDataDlg(DetailState& shared, DetailOrigin origin, QWidget* parent = nullptr);

    DetailOrigin origin() const { return origin_; }

    // Inputs, set before the dialog is opened.
    void setCaption(const QString& caption) { caption_ = caption; }
    void setStandard(gloss::StandardRecord* standard) { standard_ = standard; }
    void setTest(const gloss::TestRecord& test, const QString& numberText);
    void setEditingValues(bool editing) { editingValues_ = editing; }
    void setModel(const QString& model) { model_ = model; }

    // Fills the fields; exec() and the prompts' run() call it through showEvent,
    // tests may call it directly.
    void prepare();
    QLineEdit* field(Field id) const;
    QString groupTitle() const;
    void stepTolerance(int steps);  // the up-down: +1 adds 0.1, -1 subtracts 0.1

public slots:
    void accept() override;
    void reject() override;

signals:
    // The standard's tolerance was confirmed (the status line follows it).
    void toleranceChanged(float tolerance);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void glossEdited(int angle);
    void reflectanceEdited(int angle);
    void toleranceEdited();

    DetailState& shared_;
    const DetailOrigin origin_;
    QString caption_;
    gloss::StandardRecord* standard_ = nullptr;
    std::optional<gloss::TestRecord> test_;
    QString numberText_;
    bool editingValues_ = false;
    QString model_;
    std::string shownName_;  // the name's bytes as the dialog opened, kept while the text is unedited
    bool prepared_ = false;
    bool echoGuard_ = false;
    bool incrementedCount_ = false;

    QGroupBox* group_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* tolerance_ = nullptr;
    std::array<QLineEdit*, 3> gloss_{};
    std::array<QLineEdit*, 3> reflectance_{};
    std::array<QLineEdit*, 3> reflectanceTolerance_{};
    QLineEdit* remark_ = nullptr;
};

// The leading decimal of a text with '.' whatever the locale; 0 when there is
// none ("-" gives 0).
double leadingNumber(const QString& text);

}  // namespace lumetra
