/*
 * Builds a fixed about box: the given icon on the left, the version and about texts stacked beside
 * it, and an OK button on the right that accepts the dialog. Each text comes from the about
 * dialog's string-table entries, and each text control is named after its text id.
 */
#include "app/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs/dialog_util.h"
#include "ui/text_ids.h"
#include "ui/ui_text.h"

namespace lumetra {

AboutDialog::AboutDialog(const QPixmap& icon, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg100"));
    setWindowTitle(dialogText(text::kAboutDialog, text::kTitle));
    auto* picture = new QLabel(this);
    picture->setPixmap(icon);
    auto* version = namedControl(new QLabel(dialogText(text::kAboutDialog, text::kAboutVersion), this),
                                 text::kAboutVersion);
    auto* about =
        namedControl(new QLabel(dialogText(text::kAboutDialog, text::kAboutText), this), text::kAboutText);
    auto* ok =
        namedControl(new QPushButton(dialogText(text::kAboutDialog, text::kAboutOk), this), text::kAboutOk);
    ok->setDefault(true);
    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(about);
    auto* top = new QHBoxLayout;
    // The icon and the OK button are aligned to the top so they stay level with the first text
    // line, while the text column (stretch 1) takes any spare width.
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumetra
