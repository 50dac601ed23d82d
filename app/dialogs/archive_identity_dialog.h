#pragma once
// The archive tab's "Station and Operator..." dialog over the configuration's
// [Archive] Station and Operator. An empty edit follows its default (the host
// name, the print settings' tester), which the edit shows greyed and the note
// names; what OK gives back is trimmed.
#include <QDialog>

#include "app/shell/configuration.h"

class QLineEdit;

namespace lumetra {

class ArchiveIdentityDialog : public QDialog {
    Q_OBJECT
public:
    // defaults: what an empty station and operator stand for.
    ArchiveIdentityDialog(const ArchiveIdentitySettings& settings, const ArchiveIdentitySettings& defaults,
                          QWidget* parent = nullptr);

    ArchiveIdentitySettings result() const;

private:
    QLineEdit* station_ = nullptr;
    QLineEdit* operator_ = nullptr;
};

}  // namespace lumetra
