/*
 * Shows the page's questions, notices, file choosers and modal dialogs with the standard Qt
 * dialogs, each through a virtual of PagePrompts that can be replaced. Two free helpers turn a
 * string-table filter into Qt's filter form and take the extension back out of the entry the user
 * chose.
 */
#include "page_prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QRegularExpression>

namespace lumetra {

namespace {

// Message texts carry file paths: shown as they are, never as markup.
QMessageBox::StandardButton showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                    const QString& text, QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // exec returns the clicked standard button as an int, cast back to the enum.
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace

QMessageBox::StandardButton PagePrompts::ask(QWidget* parent, const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons) {
    return showBox(parent, QMessageBox::Question, caption, text, buttons);
}

void PagePrompts::tell(QWidget* parent, const QString& caption, const QString& text) {
    showBox(parent, QMessageBox::Information, caption, text, QMessageBox::Ok);
}

QString PagePrompts::saveFileName(QWidget* parent, const QString& folder, const QString& filter,
                                  QString* selectedFilter) {
    // The overwrite question is the page's own (string 175).
    return QFileDialog::getSaveFileName(parent, {}, folder, filter, selectedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

QString PagePrompts::openFileName(QWidget* parent, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, {}, folder, filter);
}

bool PagePrompts::run(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

QString qtFileFilter(const QString& tableFilter) {
    const QStringList parts = tableFilter.split(u'|');
    QStringList entries;
    // "Data|*.dat|Text (*.txt)|*.txt||" splits into Data, *.dat, Text (*.txt), *.txt and two empty
    // parts; the pairs give "Data (*.dat)" and "Text (*.txt)", joined by ";;". An empty
    // description ends the walk, and an unpaired last part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QString description = parts[i];
        // A description that already holds a bracket keeps its own pattern text.
        if (!description.contains(u'(')) {
            description += QStringLiteral(" (%1)").arg(parts[i + 1]);
        }
        entries << description;
    }
    return entries.join(QStringLiteral(";;"));
}

QString extensionOfFilter(const QString& filterEntry) {
    // Built once; captures the letters and digits after the first "*.": "Data (*.dat)" gives
    // "dat", and an entry without such a pattern gives an empty string.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const auto match = pattern.match(filterEntry);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace lumetra
