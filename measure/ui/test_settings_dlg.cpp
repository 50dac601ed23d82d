#include "measure/ui/test_settings_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/prompts.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

QString dlgText(int control) {
    return dialogText(text::kRunSettingsDialog, control);
}

// An integer field with its up-down: the spin box steps within the range and
// its text is the field the dialog checks.
QLineEdit* integerField(QWidget* parent, QFormLayout* form, const QString& label, int low, int high,
                        int value) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setValue(value);
    form->addRow(label, spin);
    return spin->findChild<QLineEdit*>();
}

int parseInteger(const QString& text, bool* ok) {
    return text.trimmed().toInt(ok);
}

}  // namespace

CTestSetDlg::CTestSetDlg(int interval, int count, Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts), interval_(interval), count_(count) {
    setWindowTitle(dlgText(text::kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(dlgText(text::kRunSettingsGroup), this);
    auto* form = new QFormLayout(group);
    // 0 can be typed into the interval so that the check below can refuse it.
    intervalEdit_ = integerField(group, form, dlgText(text::kRunSettingsInterval), 0, 600, interval);
    countEdit_ = integerField(group, form, dlgText(text::kRunSettingsCount), 1, 1000, count);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(dlgText(text::kRunSettingsOk), QDialogButtonBox::AcceptRole);
    buttons->addButton(dlgText(text::kRunSettingsCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CTestSetDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CTestSetDlg::reject);
    layout->addWidget(buttons);
}

void CTestSetDlg::accept() {
    bool intervalOk = false;
    bool countOk = false;
    const int interval = parseInteger(intervalEdit_->text(), &intervalOk);
    const int count = parseInteger(countEdit_->text(), &countOk);
    if (!intervalOk || interval <= 0) {
        prompts_.tell(this, uiText(text::kNotice), uiText(text::kIntervalTooShort));
        intervalEdit_->setFocus();
        return;
    }
    if (!countOk || count < 1) {
        countEdit_->setFocus();  // field validation: the count must be an integer
        return;
    }
    interval_ = interval;
    count_ = count;
    QDialog::accept();
}

}  // namespace lumetra
