/*
 * Converts the string tables' pipe-separated file filters into the form Qt's file dialogs take,
 * and pulls the extension back out of a chosen Qt entry.
 */
#include "ui/file_filter.h"

#include <QRegularExpression>
#include <QStringList>

namespace lumetra {

QString qtFileFilter(const QString& tableFilter) {
    const QStringList parts = tableFilter.split(u'|');
    QStringList entries;
    // Fields are read two at a time and a trailing odd field is dropped; for example
    // "Data|*.vkg||" gives "Data (*.vkg)", because the next pair's empty description stops the
    // loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        if (description.isEmpty()) {
            break;
        }
        entries << (description.contains(pattern) ? description
                                                  : description + QStringLiteral(" (%1)").arg(pattern));
    }
    return entries.join(QStringLiteral(";;"));
}

QString extensionOfFilter(const QString& filterEntry) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const auto match = pattern.match(filterEntry);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace lumetra
