#pragma once
// The layout of the standards library this program reads and writes; the
// schema files in resources/database carry the same number.
namespace lumetra {

inline constexpr int kSchemaVersion = 1;
// The statements that make the tables on a PostgreSQL server (the text of
// resources/database/standbase.postgresql.sql, built in).
extern const char* const kPostgresSchema;

}  // namespace lumetra
