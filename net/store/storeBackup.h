// Copies of a SQLite game store: taken while a server runs and writes to
// it, and put back while none does.
//
// A backup is SQLite's online backup, all pages in one step under one read
// transaction: a snapshot of the store at one moment, so every turn a
// server acknowledged before the backup began is in it, and the server's
// writes go on meanwhile (the store is in write-ahead-log mode, where
// readers hold no writer up). The copy is written beside its target and
// renamed over it once whole and checked, so a backup killed midway, or a
// server killed under it, leaves the previous backup as it was. A restore
// checks the copy first and writes it into the store through SQLite, in one
// transaction. PostgreSQL has its own tools for both (pg_dump, pg_restore).
#pragma once

#include <optional>
#include <string>

namespace vxm::net {

// The SQLite file a database address names; nullopt for PostgreSQL.
std::optional<std::string> sqlitePathOf(const std::string& database);

// False with a sentence; nothing is left at `file` unless it is whole.
bool backupSqliteStore(const std::string& path, const std::string& file, std::string& error);
// The store at `path` becomes the copy in `file` (checked to be a sound
// game store first); the caller makes sure no server uses it.
bool restoreSqliteStore(const std::string& file, const std::string& path, std::string& error);

} // namespace vxm::net
