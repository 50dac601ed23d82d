#include "single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace lumetra {

SingleInstance::SingleInstance(const QString& lockDir) {
    QString dir = lockDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    path_ = QDir::cleanPath(dir) + QStringLiteral("/Tintaro.lock");
    lock_ = std::make_unique<QLockFile>(path_);
    // Never count a live owner's lock as stale, however old: only a lock whose
    // process has gone is taken over (QLockFile checks the recorded process id).
    lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::acquire() {
    if (held_)
        return true;
    held_ = lock_->tryLock(0);
    return held_;
}

void SingleInstance::release() {
    if (held_)
        lock_->unlock();
    held_ = false;
}

}  // namespace lumetra
