-- The empty standards library delivered beside Lumetra (Standbase.db), made by
-- the build with the sqlite3 program. Keep in step with standbase.postgresql.sql
-- and with kSchemaVersion in standards/standards_schema.h.
BEGIN;
CREATE TABLE stand (
    Gloss_ID     INTEGER PRIMARY KEY AUTOINCREMENT,
    Gloss_Name   VARCHAR(50),
    Gloss_Date   DATETIME,
    Gloss_A20    REAL,
    Gloss_A60    REAL,
    Gloss_A85    REAL,
    Gloss_Diff   REAL,
    Gloss_Remark VARCHAR(255)
);
-- The layout version of this library; a program that knows an older layout
-- refuses to open a newer one.
CREATE TABLE lumetra_schema (version INTEGER NOT NULL);
INSERT INTO lumetra_schema (version) VALUES (1);
COMMIT;
