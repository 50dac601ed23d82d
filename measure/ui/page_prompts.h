#pragma once
// The page's questions, messages, file choosers and modal dialogs go through
// this one object, so tests can answer them without a user. The default
// answers with QMessageBox, QFileDialog and QDialog::exec().
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace lumetra {

class PagePrompts {
public:
    virtual ~PagePrompts() = default;
    virtual QMessageBox::StandardButton ask(QWidget* parent, const QString& caption, const QString& text,
                                            QMessageBox::StandardButtons buttons);
    virtual void tell(QWidget* parent, const QString& caption, const QString& text);
    // Empty when cancelled. filter is in the Qt form ("A (*.a);;B (*.b)");
    // selectedFilter receives the chosen entry.
    virtual QString saveFileName(QWidget* parent, const QString& folder, const QString& filter,
                                 QString* selectedFilter);
    virtual QString openFileName(QWidget* parent, const QString& folder, const QString& filter);
    // Runs a modal dialog; true when it closed with OK.
    virtual bool run(QDialog& dialog);
};

// A string-table filter ("desc|*.a|desc|*.b||") in the Qt form, and the
// extension ("a") of the filter entry chosen in that form.
QString qtFileFilter(const QString& tableFilter);
QString extensionOfFilter(const QString& filterEntry);

}  // namespace lumetra
