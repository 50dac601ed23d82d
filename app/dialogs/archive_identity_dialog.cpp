/*
 * Builds the station and operator edits from the current settings and shows each default as greyed
 * placeholder text. A note below the edits names both defaults. result() reads the two edits back,
 * trimmed. The edits exist from construction on, so result() may be read whenever the dialog has
 * been accepted.
 */
#include "app/dialogs/archive_identity_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

namespace {

// The archive's columns hold at most 100 characters.
constexpr int kMaxLength = 100;

}  // namespace

ArchiveIdentityDialog::ArchiveIdentityDialog(const ArchiveIdentitySettings& settings,
                                             const ArchiveIdentitySettings& defaults, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("archiveIdentityDialog"));
    setWindowTitle(uiText(text::kArchiveIdentityTitle));
    // Each edit is built the same way: an object name for lookup, the current value as text, the
    // default as a placeholder that shows only while the edit is empty, kMaxLength as its length
    // cap and a minimum width of 240.
    auto edit = [this](const char* name, const QString& value, const QString& fallback) {
        auto* e = new QLineEdit(value, this);
        e->setObjectName(QLatin1String(name));
        e->setPlaceholderText(fallback);
        e->setMaxLength(kMaxLength);
        e->setMinimumWidth(240);
        return e;
    };
    station_ = edit("archiveIdentityStation", settings.station, defaults.station);
    operator_ = edit("archiveIdentityOperator", settings.operatorName, defaults.operatorName);
    // The note text carries the markers <r0> and <r1>, which become the default station and the
    // default operator.
    auto* note = new QLabel(uiText(text::kArchiveIdentityNote)
                                .replace(QStringLiteral("<r0>"), defaults.station)
                                .replace(QStringLiteral("<r1>"), defaults.operatorName),
                            this);
    note->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(uiText(text::kArchiveStation), station_);
    form->addRow(uiText(text::kArchiveColumnOperator), operator_);
    auto* buttons = new QDialogButtonBox(this);
    // OK is the default button, so Enter accepts the dialog from either edit.
    QPushButton* ok = buttons->addButton(uiText(text::kArchiveIdentityOk), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(uiText(text::kArchiveIdentityCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

ArchiveIdentitySettings ArchiveIdentityDialog::result() const {
    // Trimming turns an edit holding only spaces into an empty value, so that value also stands
    // for the default.
    return {station_->text().trimmed(), operator_->text().trimmed()};
}

}  // namespace lumetra
