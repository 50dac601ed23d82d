// Widgets need an application object: every page test runs inside one
// QApplication, headless unless a platform is asked for.
#include <gtest/gtest.h>
#include <QApplication>

#include "tests/standards/postgres_server.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    lumetra::testing::stopSharedPostgresServer();
    return result;
}
