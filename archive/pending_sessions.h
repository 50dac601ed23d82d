#pragma once
// Saved files whose sessions the archive has not got yet (it could not be
// reached when they were saved): one absolute path a line in a small file,
// replaced atomically, so the list survives the program's end.
#include <QString>
#include <QStringList>

namespace lumetra {

class PendingSessions {
public:
    explicit PendingSessions(QString markerFile) : markerFile_(std::move(markerFile)) {}

    QStringList files() const;
    bool add(const QString& path);
    bool remove(const QString& path);

private:
    bool write(const QStringList& files) const;

    QString markerFile_;  // empty: nothing is kept
};

}  // namespace lumetra
