/*
 * Gives the default answers to the pages' questions: each method opens a modal Qt message box, a
 * file dialog or the caller's dialog and returns its result. A subclass can override any of them
 * to answer without a user.
 */
#include "ui/prompts.h"

#include <QDialog>
#include <QFileDialog>

namespace lumetra {

QMessageBox::StandardButton Prompts::ask(QWidget* parent, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    QMessageBox box(QMessageBox::Question, caption, text, buttons, parent);
    // Paths and instrument texts appear in these messages; they are never markup.
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

void Prompts::tell(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

QString Prompts::saveFileName(QWidget* parent, const QString& folder, const QString& filter,
                              QString* selectedFilter) {
    // The overwrite question is the page's own (string 175).
    return QFileDialog::getSaveFileName(parent, {}, folder, filter, selectedFilter,
                                        QFileDialog::DontConfirmOverwrite);
}

QString Prompts::openFileName(QWidget* parent, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, {}, folder, filter);
}

QString Prompts::folderName(QWidget* parent, const QString& caption, const QString& prompt,
                            const QString& start) {
    // The dialog is built as an object so that prompt can go on the LookIn label, and Directory
    // mode with ShowDirsOnly hides files. An accepted dialog with no selection still gives an
    // empty string.
    QFileDialog dialog(parent, caption, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, prompt);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

// Only Accepted counts, so a dialog closed with Escape or the window's close button gives false.
bool Prompts::run(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace lumetra
