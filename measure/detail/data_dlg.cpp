/*
 * Dialog that shows and edits a sample's name, gloss tolerance, gloss at three angles with their
 * reflectance equivalents, and a remark. When a standard is being edited, accepted values are
 * written back into it. The fields are filled lazily: prepare runs once, from the first showEvent,
 * using whatever test_, standard_ and the other settings hold at that moment. The data comes from
 * a test record, from texts pending in the shared DetailState, or from the standard. Gloss and
 * reflectance fields mirror each other through kReflectanceDivisors, with echoGuard_ stopping the
 * echo. The tolerance fills three read-only reflectance tolerances.
 */
#include "measure/detail/data_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "measure/reflectance.h"
#include "protocol/decimal_text.h"
#include "ui/name_text.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

QString dlgText(int control) {
    return dialogText(text::kDetailDialog, control);
}

// 0 picks the 20° value, 1 the 60° value, and any other index the 85° value.
float angleValue(const gloss::Reading& r, int angle) {
    return angle == 0 ? r.gloss20 : angle == 1 ? r.gloss60 : r.gloss85;
}

// A maxLength of 0 or less keeps QLineEdit's default limit; objectName names the field for
// lookups.
QLineEdit* makeEdit(QWidget* parent, int maxLength, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    if (maxLength > 0) {
        edit->setMaxLength(maxLength);
    }
    edit->setObjectName(objectName);
    return edit;
}

}  // namespace

// Hands the text, converted to a UTF-8 std::string, to gloss::leadingDecimal.
double leadingNumber(const QString& text) {
    return gloss::leadingDecimal(text.toStdString());
}

// Every widget is parented to the dialog or to group_, so it is deleted along with the dialog. The
// one digits validator is shared by the tolerance field and the three gloss fields.
CDataDlg::CDataDlg(DetailState& shared, DetailOrigin origin, QWidget* parent)
    : QDialog(parent), shared_(shared), origin_(origin) {
    setWindowTitle(dlgText(text::kTitle));
    // Only digits, "." and deletion reach the gloss and tolerance fields.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), this);

    auto* layout = new QVBoxLayout(this);
    group_ = new QGroupBox(dlgText(text::kDetailGroup), this);
    auto* grid = new QGridLayout(group_);
    layout->addWidget(group_);

    name_ = makeEdit(group_, 0, QStringLiteral("name"));
    name_->setValidator(new NameBytesValidator(name_));
    grid->addWidget(new QLabel(dlgText(text::kDetailName), group_), 0, 0);
    grid->addWidget(name_, 0, 1);

    tolerance_ = makeEdit(group_, 0, QStringLiteral("tolerance"));
    tolerance_->setValidator(digits);
    auto* up = new QToolButton(group_);
    up->setArrowType(Qt::UpArrow);
    up->setObjectName(QStringLiteral("toleranceUp"));
    auto* down = new QToolButton(group_);
    down->setArrowType(Qt::DownArrow);
    down->setObjectName(QStringLiteral("toleranceDown"));
    auto* spin = new QHBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(tolerance_);
    spin->addWidget(up);
    spin->addWidget(down);
    grid->addWidget(new QLabel(dlgText(text::kDetailGlossTolerance), group_), 1, 0);
    grid->addLayout(spin, 1, 1);
    // Each arrow steps the tolerance by 0.1; stepTolerance ignores clicks while the field is
    // disabled.
    connect(up, &QToolButton::clicked, this, [this] { stepTolerance(1); });
    connect(down, &QToolButton::clicked, this, [this] { stepTolerance(-1); });

    grid->addWidget(new QLabel(dlgText(text::kDetailReflectanceTolerance), group_), 2, 0);
    auto* refTolRow = new QHBoxLayout;
    for (int a = 0; a < 3; ++a) {
        reflectanceTolerance_[std::size_t(a)] = makeEdit(group_, 0, QStringLiteral("refTol%1").arg(a));
        // Read-only: only toleranceEdited writes these.
        reflectanceTolerance_[std::size_t(a)]->setReadOnly(true);
        refTolRow->addWidget(reflectanceTolerance_[std::size_t(a)]);
    }
    grid->addLayout(refTolRow, 2, 1);
    grid->addWidget(new QLabel(dlgText(text::kDetailToleranceHint), group_), 3, 0, 1, 2);

    auto* values = new QGridLayout;
    for (int a = 0; a < 3; ++a) {
        values->addWidget(new QLabel(dlgText(text::kDetail20 + a), group_), 0, a + 1, Qt::AlignHCenter);
        // Gloss fields take at most 8 characters and the digits validator; reflectance fields have
        // no validator.
        gloss_[std::size_t(a)] = makeEdit(group_, 8, QStringLiteral("gloss%1").arg(a));
        gloss_[std::size_t(a)]->setValidator(digits);
        reflectance_[std::size_t(a)] = makeEdit(group_, 0, QStringLiteral("reflectance%1").arg(a));
        values->addWidget(gloss_[std::size_t(a)], 1, a + 1);
        values->addWidget(reflectance_[std::size_t(a)], 2, a + 1);
        // Typing in either field of an angle rewrites the other field of the same angle.
        connect(gloss_[std::size_t(a)], &QLineEdit::textChanged, this, [this, a] { glossEdited(a); });
        connect(reflectance_[std::size_t(a)], &QLineEdit::textChanged, this,
                [this, a] { reflectanceEdited(a); });
    }
    values->addWidget(new QLabel(dlgText(text::kDetailGloss), group_), 1, 0);
    values->addWidget(new QLabel(dlgText(text::kDetailReflectance), group_), 2, 0);
    grid->addLayout(values, 4, 0, 1, 2);
    connect(tolerance_, &QLineEdit::textChanged, this, [this] { toleranceEdited(); });

    // The remark is limited to 100 characters.
    remark_ = makeEdit(group_, 100, QStringLiteral("remark"));
    grid->addWidget(new QLabel(dlgText(text::kDetailRemark), group_), 5, 0);
    grid->addWidget(remark_, 5, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(dlgText(text::kDetailOk), QDialogButtonBox::AcceptRole);
    buttons->addButton(dlgText(text::kDetailClose), QDialogButtonBox::RejectRole);
    // Routed to this class's own accept and reject, which store the values or undo the row count.
    connect(buttons, &QDialogButtonBox::accepted, this, &CDataDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDataDlg::reject);
    layout->addWidget(buttons);
}

// Takes effect only if called before the first show, because prepare runs once. After that, the
// dialog shows the test, with its name taken from numberText.
void CDataDlg::setTest(const gloss::TestRecord& test, const QString& numberText) {
    test_ = test;
    numberText_ = numberText;
}

// nullptr for a value outside the listed ids.
QLineEdit* CDataDlg::field(Field id) const {
    switch (id) {
        case Name:
            return name_;
        case Tolerance:
            return tolerance_;
        case Gloss20:
            return gloss_[0];
        case Gloss60:
            return gloss_[1];
        case Gloss85:
            return gloss_[2];
        case Ref20:
            return reflectance_[0];
        case Ref60:
            return reflectance_[1];
        case Ref85:
            return reflectance_[2];
        case RefTol20:
            return reflectanceTolerance_[0];
        case RefTol60:
            return reflectanceTolerance_[1];
        case RefTol85:
            return reflectanceTolerance_[2];
        case Remark:
            return remark_;
    }
    return nullptr;
}

QString CDataDlg::groupTitle() const {
    return group_->title();
}

void CDataDlg::showEvent(QShowEvent* event) {
    // Runs before the base class shows the dialog, so the fields are filled when it appears.
    // Because prepare runs only once, hiding and reshowing the dialog keeps the user's edits.
    prepare();
    QDialog::showEvent(event);
}

void CDataDlg::prepare() {
    if (prepared_) {
        return;
    }
    prepared_ = true;
    DetailState& shared = shared_;
    if (!caption_.isEmpty()) {
        setWindowTitle(caption_);
    }
    // editingValues_ decides this at first, but the standard branch below enables every gloss
    // field again.
    for (int a = 0; a < 3; ++a) {
        gloss_[std::size_t(a)]->setEnabled(editingValues_);
        reflectance_[std::size_t(a)]->setEnabled(editingValues_);
    }
    if (test_) {
        group_->setTitle(uiText(text::kTestSample));
        // In a test, the name, tolerance and gloss are shown read-only. Setting the gloss texts
        // fires glossEdited, which fills in the reflectance fields.
        name_->setText(numberText_);
        name_->setEnabled(false);
        if (standard_ != nullptr) {
            tolerance_->setText(QString::asprintf("%1.2f", double(standard_->tolerance())));
        }
        tolerance_->setEnabled(false);
        const gloss::Reading r = test_->reading();
        for (int a = 0; a < 3; ++a) {
            gloss_[std::size_t(a)]->setText(QString::asprintf("%1.1f", double(angleValue(r, a))));
        }
    } else if (standard_ != nullptr) {
        group_->setTitle(uiText(text::kStandardSample));
        // The pending texts are, in order: name, gloss at 20°, 60° and 85°, and tolerance.
        // Clearing the flag makes them be used only once.
        if (shared.pendingDownload) {
            shownName_ = nameBytes(shared.pendingTexts[0]);
            showName(name_, shownName_);
            gloss_[0]->setText(shared.pendingTexts[1]);
            gloss_[1]->setText(shared.pendingTexts[2]);
            gloss_[2]->setText(shared.pendingTexts[3]);
            tolerance_->setText(shared.pendingTexts[4]);
            shared.pendingDownload = false;
        } else {
            shownName_ = standard_->name();
            if (origin_ == DetailOrigin::AddToLibrary) {
                // Remembered so that reject can give the row number back if the dialog is
                // cancelled.
                ++shared.libraryRowCount;
                incrementedCount_ = true;
                // The row number follows the name's bytes, 6 of them kept.
                shownName_ += QString::asprintf("%03d", shared.libraryRowCount).toStdString();
                shownName_.resize(gloss::gbkWholePrefix(shownName_));
            }
            showName(name_, shownName_);
            const gloss::Reading r = standard_->reading();
            gloss_[0]->setText(QString::asprintf("%1.2f", double(r.gloss20)));
            gloss_[1]->setText(QString::asprintf("%1.1f", double(r.gloss60)));
            gloss_[2]->setText(QString::asprintf("%1.1f", double(r.gloss85)));
            tolerance_->setText(QString::asprintf("%1.1f", double(standard_->tolerance())));
            // For the one model matched here, only the 60° gloss shows a value; the other two show
            // "-".
            if (model_ == QLatin1String("tr300")) {
                gloss_[0]->setText(QStringLiteral("-"));
                gloss_[2]->setText(QStringLiteral("-"));
            }
        }
        for (auto* edit : gloss_) {
            edit->setEnabled(true);
        }
    }
    // The stored remark is shown only when the dialog is opened from the standards page; otherwise
    // the remark starts empty.
    if (origin_ == DetailOrigin::StandardsPage) {
        remark_->setText(shared.remark);
    } else {
        remark_->clear();
    }
}

// Reflectance = gloss / divisor, shown with two decimals. The guard stops the reflectance field's
// own textChanged from rewriting the gloss the user is typing.
void CDataDlg::glossEdited(int angle) {
    if (echoGuard_) {
        return;
    }
    echoGuard_ = true;
    const double k = gloss::kReflectanceDivisors[std::size_t(angle)];
    reflectance_[std::size_t(angle)]->setText(
        QString::asprintf("%1.2f", leadingNumber(gloss_[std::size_t(angle)]->text()) / k));
    echoGuard_ = false;
}

// The reverse of glossEdited: gloss = reflectance × divisor, under the same guard.
void CDataDlg::reflectanceEdited(int angle) {
    if (echoGuard_) {
        return;
    }
    echoGuard_ = true;
    const double k = gloss::kReflectanceDivisors[std::size_t(angle)];
    gloss_[std::size_t(angle)]->setText(
        QString::asprintf("%1.2f", leadingNumber(reflectance_[std::size_t(angle)]->text()) * k));
    echoGuard_ = false;
}

// No guard is needed, because the reflectance tolerance fields are read-only and connected to
// nothing.
void CDataDlg::toleranceEdited() {
    const double t = leadingNumber(tolerance_->text());
    for (int a = 0; a < 3; ++a) {
        reflectanceTolerance_[std::size_t(a)]->setText(
            QString::asprintf("%1.1f", t / gloss::kReflectanceDivisors[std::size_t(a)]));
    }
}

void CDataDlg::stepTolerance(int steps) {
    if (!tolerance_->isEnabled()) {
        return;
    }
    // Example: "1.5" stepped up becomes "1.60". The change then fires toleranceEdited.
    tolerance_->setText(QString::asprintf("%1.2f", leadingNumber(tolerance_->text()) + steps * 0.1));
}

void CDataDlg::accept() {
    // Only a standard is written back; in a test, accept just closes the dialog.
    if (!test_ && standard_ != nullptr) {
        standard_->setName(nameBytes(name_->text(), shownName_));
        gloss::Reading r;
        r.gloss20 = float(leadingNumber(gloss_[0]->text()));
        r.gloss60 = float(leadingNumber(gloss_[1]->text()));
        r.gloss85 = float(leadingNumber(gloss_[2]->text()));
        standard_->setReading(r);
        const float tolerance = float(leadingNumber(tolerance_->text()));
        standard_->setTolerance(tolerance);
        shared_.remark = remark_->text();
        // The shared state is updated before the signal is emitted, so anything reacting to
        // toleranceChanged already sees the new tolerance there.
        shared_.setCurrentTolerance(tolerance);
        emit toleranceChanged(tolerance);
    }
    QDialog::accept();
}

void CDataDlg::reject() {
    // The flag is cleared so that a second reject cannot decrement the count twice.
    if (incrementedCount_) {
        --shared_.libraryRowCount;
        incrementedCount_ = false;
    }
    QDialog::reject();
}

}  // namespace lumetra
