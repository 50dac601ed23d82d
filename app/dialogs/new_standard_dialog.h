#pragma once
// Dialog 158: the user types one standard (name of up to 6 ASCII characters,
// the 20°, 60° and 85° values and the tolerance) to be written into the
// instrument. It edits a 36-byte buffer holding a StandardEntry and ends with
// kDownload when the entry has been filled.
#include <QDialog>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ui/text_ids.h"

class QLineEdit;
class QPushButton;

namespace lumetra {

class Prompts;

using StandardBuffer = std::array<std::uint8_t, 36>;

class NewStandardDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDownload = text::kNewStandardDownload;

    // model: the instrument model string ("tr300" disables 20° and 85°).
    // caption: a title instead of the dialog's own (the standards page's).
    // texts: name, 20°, 60°, 85° and tolerance texts shown instead of the
    // entry's values (the standards page's), unless single-angle.
    NewStandardDialog(StandardBuffer& buffer, Prompts& prompts, const QString& model,
                      const QString& caption = {}, const std::optional<QStringList>& texts = std::nullopt,
                      QWidget* parent = nullptr);

    QLineEdit* nameEdit() const { return edits_[0]; }
    QLineEdit* valueEdit(int i) const { return edits_[1 + i]; }  // 0 20°, 1 60°, 2 85°, 3 tolerance
    void pressDownload();                                        // button 1111

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StandardBuffer& buffer_;
    Prompts& prompts_;
    std::array<QLineEdit*, 5> edits_{};
    std::string shownName_;  // the name's bytes as shown, kept while the text is unedited
    QPushButton* download_;
};

}  // namespace lumetra
