/*
 * Runs the shell's tests offscreen with per-user data in a directory of this run, or, when
 * APPTEST_CHILD is set, the crash child mode it names instead.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "tests/app/app_fixture.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet("APPTEST_CHILD")) {
        QApplication app(argc, argv);
        return apptest::runCrashChild(qEnvironmentVariable("APPTEST_CHILD"));
    }
    // Per-user data (the test page's session journal) of this run only.
    QTemporaryDir userData;
    qputenv("XDG_DATA_HOME", userData.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
