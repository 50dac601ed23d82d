#pragma once
// Dialog 149 "打印设置": one check box and one edit per header entry. A
// checked box prints its entry; checking the date box fills in today's date.
// Controls are named "ctl<id>" after their numbers (1088–1091 boxes,
// 1092–1095 edits, 1 OK, 2 Cancel).
#include <QDate>
#include <QDialog>
#include <array>
#include <functional>

#include "print/print_settings.h"
#include "ui/text_ids.h"

class QCheckBox;
class QLineEdit;

namespace lumetra {

class PrintSettingsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kFirstBox = text::kPrintSettingsSender;  // then tester, instrument, date
    static constexpr int kFirstEdit = 1092;

    // today gives the date the date box fills in (the system's date by default).
    explicit PrintSettingsDialog(const PrintEntries& entries, QWidget* parent = nullptr,
                                 std::function<QDate()> today = {});

    // What OK returns: omit = the box is unchecked, text = the edit's text.
    PrintEntries result() const;
    // The box (control 1096) that adds the capability page to the report.
    void setCapabilityPage(bool printed);
    bool capabilityPage() const;

private:
    void boxToggled(int entry, bool checked);

    PrintEntries stored_;
    std::function<QDate()> today_;
    std::array<QCheckBox*, 4> boxes_{};
    std::array<QLineEdit*, 4> edits_{};
    QCheckBox* capabilityBox_ = nullptr;
};

// Runs the dialog on a copy of the entries; on OK takes the result over into
// entries (takeOverPrintEntries), and the capability box into capabilityPage
// when given, and returns true.
bool editPrintEntries(QWidget* parent, PrintEntries& entries, bool* capabilityPage = nullptr);

}  // namespace lumetra
