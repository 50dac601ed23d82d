#include "about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialog_util.h"
#include "ui_text.h"

namespace lumetra {

AboutDialog::AboutDialog(const QPixmap& icon, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlg100"));
    setWindowTitle(dialogText(100, 0));
    auto* picture = new QLabel(this);
    picture->setPixmap(icon);
    auto* version = namedControl(new QLabel(dialogText(100, 1116), this), 1116);
    auto* about = namedControl(new QLabel(dialogText(100, 1117), this), 1117);
    auto* ok = namedControl(new QPushButton(dialogText(100, 1), this), 1);
    ok->setDefault(true);
    auto* texts = new QVBoxLayout;
    texts->addWidget(version);
    texts->addWidget(about);
    auto* top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace lumetra
