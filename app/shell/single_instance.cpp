#include "single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace lumetra {

QString SingleInstance::defaultLockDir() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    // Qt gives no runtime folder when XDG_RUNTIME_DIR is unset and the one it
    // would use instead in the shared temporary folder is not ours (another
    // user made it). A lock in the shared folder itself could be held by
    // anyone for ever, so the lock goes to a folder of the user's own.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Lumetra");
}

SingleInstance::SingleInstance(const QString& lockDir) {
    const QString dir = lockDir.isEmpty() ? defaultLockDir() : lockDir;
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
