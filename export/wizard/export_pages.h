#pragma once
// The wizard's five pages (dialogs 144, 145, 146, 147 and 162). Each page
// shows its heading over a separator line, says on becoming active which
// buttons the sheet shows, and writes what it chose into the wizard state
// when it is left.
#include <QWidget>
#include <vector>

#include "protocol/standard_list.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

namespace lumetra {

class Prompts;

// What the pages chose, read by the saving after Finish.
struct ExportWizardState {
    std::vector<int> selectedIndexes;  // the checked standards' list indexes, in list order
    int format = 0;                    // 0 workbooks (".xls"), 1 standard file (".vkg"), 2 CSV, 3 ".xlsx"
    QString folder;                    // formats 0 and 2
    int namingRule = 0;                // the standard's name is the file name (the only rule)
    int policy = 0;                    // existing files: 0 skip, 1 overwrite, 2 ask
    QString standardFilePath;          // format 1
};

struct WizardButtons {
    bool back = false;
    bool next = false;
    bool finish = false;
};

// A page of 218 x 158 dialog units, in pixels of the 8-point dialog font.
inline constexpr int kPageWidth = 327;
inline constexpr int kPageHeight = 257;

// Headings and labels have no control number of their own: every page numbers
// them alike from 100 on (its heading, then its labels from the top).
inline constexpr int kPageHeading = 100;
inline constexpr int kPageLabel1 = 101;
inline constexpr int kPageLabel2 = 102;
inline constexpr int kPageLabel3 = 103;

class CExportPage : public QWidget {
    Q_OBJECT
public:
    CExportPage(int dialogId, QWidget* parent);
    int dialogId() const { return dialogId_; }
    // A control by its number (headings and labels: kPageHeading on).
    QWidget* control(int id) const;

    virtual WizardButtons onSetActive() { return {true, true, false}; }
    // The page is left (by Next when forward, else by Back).
    virtual void onLeave(ExportWizardState&, bool /*forward*/) {}

signals:
    // The page's buttons changed while it is shown.
    void buttonsChanged(WizardButtons buttons);

protected:
    QVBoxLayout* body() const { return body_; }
    void addControl(int id, QWidget* widget);

private:
    int dialogId_;
    QVBoxLayout* body_;
    std::vector<std::pair<int, QWidget*>> controls_;
};

// Page 1: a check box per downloaded standard, "选择所有" and the count.
class CExportPage1 : public CExportPage {
    Q_OBJECT
public:
    enum Control { List = 1067, SelectAll = 1068, Count = 1069 };
    CExportPage1(const gloss::StandardList& standards, QWidget* parent);
    WizardButtons onSetActive() override;
    void onLeave(ExportWizardState& state, bool forward) override;
    QListWidget* list() const { return list_; }
    QCheckBox* selectAll() const { return selectAll_; }
    QLabel* count() const { return count_; }

private:
    int checkedLines() const;
    void lineChanged();
    void selectAllClicked(bool checked);
    void showCount(int n);

    QListWidget* list_;
    QCheckBox* selectAll_;
    QLabel* count_;
};

// Page 2: the file format.
class CExportPage2 : public CExportPage {
    Q_OBJECT
public:
    enum Control { Workbook = 1070, StandardFile = 1071, Csv = 1076, XlsxWorkbook = 1077 };
    explicit CExportPage2(QWidget* parent);
    void onLeave(ExportWizardState& state, bool forward) override;

private:
    QButtonGroup* formats_;
};

// Page 3: the folder, the naming rule and the existing-file policy.
class CExportPage3 : public CExportPage {
    Q_OBJECT
public:
    enum Control { Folder = 1072, Browse = 1073, NameRule = 1075, Skip = 1070, Overwrite = 1071, Ask = 1074 };
    CExportPage3(const QString& folder, Prompts& prompts, QWidget* parent);
    void onLeave(ExportWizardState& state, bool forward) override;

private:
    void browse();

    Prompts& prompts_;
    QLineEdit* folder_;
    QButtonGroup* policies_;
};

// Page 4: press Finish.
class CExportPage4 : public CExportPage {
    Q_OBJECT
public:
    explicit CExportPage4(QWidget* parent);
    WizardButtons onSetActive() override { return {true, false, true}; }
};

// Page 5: the standard file's path, chosen in a save dialog.
class CExportPage5 : public CExportPage {
    Q_OBJECT
public:
    enum Control { Path = 1072, Browse = 1073 };
    CExportPage5(const QString& startFolder, Prompts& prompts, QWidget* parent);
    WizardButtons onSetActive() override;
    void onLeave(ExportWizardState& state, bool forward) override;

private:
    void browse();

    Prompts& prompts_;
    QString startFolder_;
    QLineEdit* path_;
};

}  // namespace lumetra
