#pragma once
// At most one running copy of Lumetra per user: a lock file named "Tintaro"
// held while the program runs. A copy that crashed leaves no stuck lock: the
// lock records its owner's process id, and a lock whose owner is gone is
// taken over.
//
// The running copy also listens on a local socket beside the lock, so that a
// second start with a file (a double click in the file manager) hands the
// file to the running window instead of opening a second one. One line each
// way: "open <file URL>\n", answered "ok\n" once the file is taken.
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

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
    QString socketPath() const { return socketPath_; }

    // While the lock is held: files handed over by later starts go to
    // openFile (on this thread, from its event loop). False when the socket
    // could not be made; the program then runs without it.
    bool listenForFiles(std::function<void(const QString& path)> openFile);
    // From a start that did not get the lock: hands path (made absolute) to
    // the running copy. True when the running copy took it; waits at most
    // timeoutMs for a copy that is still starting. Blocks the calling thread.
    bool handFileOver(const QString& path, int timeoutMs = 5000) const;

private:
    QString path_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void(const QString&)> openFile_;
    bool held_ = false;
};

}  // namespace lumetra
