#pragma once
// Small helpers shared by Lumetra's dialogs: controls are named "ctl<id>" after
// their control numbers, and take their texts from the string table.
#include <QString>
#include <QWidget>

namespace lumetra {

inline QString controlName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

template <class W>
W* namedControl(W* widget, int id) {
    widget->setObjectName(controlName(id));
    return widget;
}

}  // namespace lumetra
