#pragma once
// Each test gets an empty standards library of its own: a copy of the
// delivered Standbase.db, or a fresh database on the test program's private
// PostgreSQL server. The same tests run against both.
#include <gtest/gtest.h>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

#include "standards/standards_store.h"
#include "tests/standards/postgres_server.h"

namespace lumetra::testing {

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

class StoreFixture : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override;
    void TearDown() override;

    // A store opened on this test's library.
    std::unique_ptr<StandardsStore> openStore();
    // A statement on the library without the store, for rows the program never writes.
    void exec(const QString& sql, const QVariantList& values = {});
    // A server library that takes no new connections, or takes them again.
    void allowConnections(bool allow);

    DatabaseSettings settings_;
    QString file_;  // SQLite only

private:
    QTemporaryDir dir_;
    QString rawName_;
};

}  // namespace lumetra::testing
