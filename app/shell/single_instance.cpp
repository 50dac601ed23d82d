#include "app/shell/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace lumetra {

namespace {

// A file URL of any real path fits; a peer that sends more without a line end
// is cut off rather than buffered.
constexpr qint64 kMaxMessage = 64 * 1024;
const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kTaken = QByteArrayLiteral("ok\n");

}  // namespace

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
    socketPath_ = QDir::cleanPath(dir) + QStringLiteral("/Tintaro.socket");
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
    server_.reset();  // its connections with it, before what they call
    if (held_)
        lock_->unlock();
    held_ = false;
}

bool SingleInstance::listenForFiles(std::function<void(const QString& path)> openFile) {
    if (!held_)
        return false;
    openFile_ = std::move(openFile);
    if (server_)
        return true;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket a crashed copy left behind: the lock is ours now, so is its name.
    QLocalServer::removeServer(socketPath_);
    if (!server->listen(socketPath_))
        return false;
    QLocalServer* s = server.get();
    QObject::connect(s, &QLocalServer::newConnection, s, [this, s] {
        while (QLocalSocket* socket = s->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxMessage)
                        socket->abort();
                    return;
                }
                QByteArray line = socket->readLine(kMaxMessage);
                if (!line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                line.chop(1);
                const QUrl url = line.startsWith(kOpen) ? QUrl::fromEncoded(line.mid(kOpen.size())) : QUrl();
                if (!url.isValid() || !url.isLocalFile()) {
                    socket->abort();
                    return;
                }
                socket->write(kTaken);
                socket->disconnectFromServer();  // after the answer is written
                if (openFile_)
                    openFile_(url.toLocalFile());
            });
        }
    });
    server_ = std::move(server);
    return true;
}

bool SingleInstance::handFileOver(const QString& path, int timeoutMs) const {
    const QByteArray message =
        kOpen + QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + '\n';
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(message);
            if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
                answer += socket.readAll();
            answer += socket.readAll();
            return answer.startsWith(kTaken);
        }
        // The running copy may hold the lock and not yet listen.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
}

}  // namespace lumetra
