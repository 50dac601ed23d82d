/*
 * Keeps a set of file paths in a UTF-8 marker file, one per line. Each add or remove rereads the
 * whole file, changes the list in memory and writes it back with replaceFileAtomically. The file
 * is deleted when the list becomes empty. Without a marker path, files() is empty and writes fail.
 */
#include "archive/pending_sessions.h"

#include <QFile>

#include "measure/atomic_file.h"

namespace lumetra {

namespace {
// 4 MiB read limit; a read error, including a missing file, gives an empty list.
constexpr std::size_t kMarkerMaxBytes = std::size_t(4) << 20;
}

QStringList PendingSessions::files() const {
    if (markerFile_.isEmpty())
        return {};
    const gloss::ReadFileResult read = gloss::readWholeFile(markerFile_.toStdString(), kMarkerMaxBytes);
    if (read.error)
        return {};
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(read.bytes.data()), qsizetype(read.bytes.size()));
    QStringList files;
    // Blank lines and repeated paths are dropped; the first occurrence keeps its place.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        if (!files.contains(line))
            files << line;
    return files;
}

bool PendingSessions::add(const QString& path) {
    QStringList now = files();
    // A path already listed counts as added without writing.
    if (now.contains(path))
        return true;
    now << path;
    return write(now);
}

bool PendingSessions::remove(const QString& path) {
    QStringList now = files();
    // Removing a path that is not listed succeeds without writing.
    if (!now.removeAll(path))
        return true;
    return write(now);
}

bool PendingSessions::write(const QStringList& files) const {
    if (markerFile_.isEmpty())
        return false;
    // An empty list deletes the file; a file that is already absent also counts as success.
    if (files.isEmpty())
        return !QFile::exists(markerFile_) || QFile::remove(markerFile_);
    // Each path, the last included, ends in a newline.
    const QByteArray text = (files.join(u'\n') + u'\n').toUtf8();
    return gloss::replaceFileAtomically(
        markerFile_.toStdString(),
        std::span(reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())));
}

}  // namespace lumetra
