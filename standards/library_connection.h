#pragma once
// The library's database as a connection: the standards store and the
// session archive keep their tables in the same database and open it, run
// statements and report its errors the same way.
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "standards/database_settings.h"

class QSqlError;
class QSqlQuery;

namespace lumetra {

// The database's text of an error ("database error" when it gives none).
QString databaseErrorText(const QSqlError& error);

// Prepares sql, binds values in order and runs it. A statement that cannot be
// prepared (a table gone, say) fails with the database's reason, not with
// what running the unprepared statement says.
bool executeBound(QSqlQuery& q, const QString& sql, const QVariantList& values);

// A gloss value as the instrument holds it, single precision, and back
// (NULL reads as 0).
QVariant singleValue(float v);
float floatOf(const QVariant& v);

// A connection name no other store of this process uses: prefix-N.
QString uniqueConnectionName(const char* prefix);

// Closes db and removes its connection; nothing when db was never opened.
void closeLibraryConnection(QSqlDatabase& db, const QString& connectionName);

// Adds the connection `connectionName` on the settings' database and opens
// it: the server, or the library file, which must exist (SQLite would make an
// empty file where none is; the library is delivered). Returns why it cannot
// be opened; empty when db is open.
QString openLibraryConnection(const DatabaseSettings& settings, const QString& libraryFile,
                              const QString& connectionName, QSqlDatabase& db);

}  // namespace lumetra
