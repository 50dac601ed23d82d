#pragma once
// Every question, message, file chooser and modal dialog of the pages and the
// shell goes through one Prompts object, so tests can answer them without a
// user. The base class answers with QMessageBox, QFileDialog and
// QDialog::exec(); their buttons speak the chosen language once Qt's own
// translations are loaded (language.h).
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace lumetra {

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual QMessageBox::StandardButton ask(QWidget* parent, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons);
    virtual void tell(QWidget* parent, const QString& caption, const QString& text);
    // Empty when cancelled. filter is in the Qt form ("A (*.a);;B (*.b)", see
    // file_filter.h); selectedFilter receives the chosen entry.
    virtual QString saveFileName(QWidget* parent, const QString& folder, const QString& filter,
                                 QString* selectedFilter);
    virtual QString openFileName(QWidget* parent, const QString& folder, const QString& filter);
    // A folder, starting at start; empty when cancelled. The chooser's title
    // is caption and prompt says what to choose.
    virtual QString folderName(QWidget* parent, const QString& caption, const QString& prompt,
                               const QString& start);
    // Runs a modal dialog; true when it closed with OK.
    virtual bool run(QDialog& dialog);
};

}  // namespace lumetra
