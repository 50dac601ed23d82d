#include "single_instance.h"

#include <QDir>
#include <QStandardPaths>

namespace lumetra {

QString SingleInstance::defaultLockDir() {
    // Only a runtime folder the session gave us: without XDG_RUNTIME_DIR Qt
    // makes one of its own in the shared temporary folder (/tmp/runtime-<user>),
    // where another user may have made it first or may hold a lock for ever.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() &&
            QDir::cleanPath(runtime) == QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR")))
            return runtime;
    }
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
