/*
 * Gives each parameterised test its own library plus a raw connection beside the store. For SQLite
 * it copies the empty delivered library into a per-test temporary folder; for PostgreSQL it
 * creates a fresh database on the shared server and opens a store once so the tables exist. Both
 * paths then open a named raw QSqlDatabase connection, which exec uses and TearDown closes and
 * removes. A global test environment stops the shared server after all tests.
 */
#include "tests/standards/store_fixture.h"
#include "tests/common/suite_test_paths.h"

#include <unistd.h>
#include <QFile>
#include <QSqlError>
#include <atomic>

namespace lumetra::testing {

namespace {

// The private server a program started stops when its tests are over,
// whichever main() the program has.
class StopSharedServerAtEnd : public ::testing::Environment {
    void TearDown() override { stopSharedPostgresServer(); }
};
// Registered during static initialisation; googletest owns the object and calls TearDown after the
// last test, so any main stops the server, and a second stop does nothing.
[[maybe_unused]] ::testing::Environment* const kStopSharedServerAtEnd =
    ::testing::AddGlobalTestEnvironment(new StopSharedServerAtEnd);

}  // namespace

void StoreFixture::SetUp() {
    // Numbers each test, so connection and database names never repeat within the program.
    static std::atomic<int> counter{0};
    const int n = counter++;
    if (GetParam() == Backend::Sqlite) {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("Standbase.db"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(suite_paths::emptyLibrary()), file_));
        // The copy may carry the source's permissions; owner read-write lets the store write.
        QFile(file_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        QString why;
        PostgresServer* server = sharedPostgresServer(&why);
        if (!server) {
            // A machine without PostgreSQL may say so; in CI a server that
            // does not start is a failure.
            if (qEnvironmentVariableIsSet("SUITE_WITHOUT_POSTGRES") && qEnvironmentVariable("CI").isEmpty())
                GTEST_SKIP() << "no PostgreSQL server for this test: " << why.toStdString();
            FAIL() << "no PostgreSQL server for this test: " << why.toStdString()
                   << " (a machine without PostgreSQL may set SUITE_WITHOUT_POSTGRES=1)";
        }
        // Process id and test number, e.g. library_4242_3.
        const QString name = QStringLiteral("library_%1_%2").arg(::getpid()).arg(n);
        ASSERT_TRUE(server->createDatabase(name, &why)) << why.toStdString();
        settings_ = server->settings(name);
        // The store makes the tables in an empty server database.
        StandardsStore first;
        QString error;
        // Opened with no file path and dropped at once; only the created tables matter.
        ASSERT_TRUE(first.open(settings_, {}, &error)) << error.toStdString();
    }
    // E.g. raw-3; both backends use the same named connection so exec works alike.
    rawName_ = QStringLiteral("raw-%1").arg(n);
    QSqlDatabase raw = QSqlDatabase::addDatabase(settings_.driver, rawName_);
    if (GetParam() == Backend::Sqlite) {
        raw.setDatabaseName(file_);
    } else {
        raw.setHostName(settings_.host);
        raw.setDatabaseName(settings_.name);
        raw.setUserName(settings_.user);
    }
    ASSERT_TRUE(raw.open()) << raw.lastError().text().toStdString();
}

void StoreFixture::TearDown() {
    // Empty when SetUp stopped before naming the connection.
    if (!rawName_.isEmpty()) {
        // false: fetches the handle without opening it, only to close it before removal.
        QSqlDatabase::database(rawName_, false).close();
        QSqlDatabase::removeDatabase(rawName_);
    }
}

std::unique_ptr<StandardsStore> StoreFixture::openStore() {
    auto store = std::make_unique<StandardsStore>();
    QString error;
    // EXPECT rather than ASSERT because the function returns a value; a store that failed to open
    // is still returned.
    EXPECT_TRUE(store->open(settings_, file_, &error)) << error.toStdString();
    return store;
}

void StoreFixture::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery q(QSqlDatabase::database(rawName_));
    // Without values the text runs as is; with values it is prepared and the values bind to the ?
    // marks in order.
    if (values.isEmpty()) {  // statements a server will not prepare (ALTER DATABASE) go as they are
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        return;
    }
    ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
    for (const QVariant& v : values) q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

}  // namespace lumetra::testing

namespace lumetra::testing {

void StoreFixture::allowConnections(bool allow) {
    QString why;
    PostgresServer* server = sharedPostgresServer(&why);
    ASSERT_NE(server, nullptr) << why.toStdString();
    // Quoted because the database name is used as an identifier; only meaningful for a server
    // library.
    ASSERT_TRUE(
        server->admin(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS %2")
                          .arg(settings_.name, allow ? QStringLiteral("true") : QStringLiteral("false")),
                      &why))
        << why.toStdString();
}

}  // namespace lumetra::testing
