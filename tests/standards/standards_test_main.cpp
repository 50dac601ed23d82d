/*
 * Runs every standards test inside a Qt core application, then stops the shared PostgreSQL server.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

#include "tests/standards/postgres_server.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    lumetra::testing::stopSharedPostgresServer();
    return result;
}
