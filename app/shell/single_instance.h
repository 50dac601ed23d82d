#pragma once
// At most one running copy of Lumetra per user: a lock file named "Tintaro"
// held while the program runs. A copy that crashed leaves no stuck lock: the
// lock records its owner's process id, and a lock whose owner is gone is
// taken over.
#include <QLockFile>
#include <QString>
#include <memory>

namespace lumetra {

class SingleInstance {
public:
    // lockDir empty: defaultLockDir().
    explicit SingleInstance(const QString& lockDir = {});

    // The user's runtime folder, or when there is none a folder in the user's
    // home (~/.cache/Lumetra); never a folder other users can write to.
    static QString defaultLockDir();
    ~SingleInstance();

    // True when this copy now holds the lock (or held it already).
    bool acquire();
    bool held() const { return held_; }
    void release();
    QString lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    bool held_ = false;
};

}  // namespace lumetra
