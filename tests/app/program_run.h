#pragma once
// Runs the real lumetra program from the build as a script would (under cron:
// no runtime folder, which Qt would note on standard error, and no debug log).
#include <QProcess>
#include <QString>
#include <QStringList>
#include "tests/common/suite_test_paths.h"

namespace apptest {

struct ProgramRun {
    int status = -1;  // -1: it crashed or did not end in time
    QString out, err;
};

inline ProgramRun runLumetra(const QStringList& arguments, int timeoutMs = 120000) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.remove(QStringLiteral("GLOSS_DEBUG"));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(suite_paths::binDir() + "/lumetra"), arguments);
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace apptest
