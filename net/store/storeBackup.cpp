#include "net/store/storeBackup.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "net/store/storeInternals.h"

namespace vxm::net {

namespace fs = std::filesystem;

namespace {

// A backup step meets the server's write lock only in the short moments a
// checkpoint needs it; it is tried again for this long.
constexpr auto mostBusyWait = std::chrono::seconds(20);

// Closes on every path.
struct Database {
    sqlite3* db = nullptr;
    ~Database() { sqlite3_close(db); }
    std::string why() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

bool open(Database& d, const std::string& path, int flags, std::string& error)
{
    if (sqlite3_open_v2(path.c_str(), &d.db, flags, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + d.why();
        return false;
    }
    sqlite3_busy_timeout(d.db, 1000);
    return true;
}

// Every page of `from` into `to`, in one step so that the copy is one
// moment's store.
bool copyPages(Database& from, Database& to, const std::string& what, std::string& error)
{
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
    if (!backup) {
        error = what + ": " + to.why();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + mostBusyWait;
    int rc = SQLITE_OK;
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < until);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        error = what + ": " + sqlite3_errstr(rc);
        return false;
    }
    return true;
}

// The first row's text of a query (empty when none); false on a fault.
bool ask(Database& d, const char* sql, std::string& answer)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(d.db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return false;
    const int rc = sqlite3_step(statement);
    const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(statement, 0) : nullptr;
    answer = text ? reinterpret_cast<const char*>(text) : "";
    sqlite3_finalize(statement);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// A sound file of a game store this server can read; else a sentence.
bool soundGameStore(Database& d, const std::string& name, std::string& error)
{
    std::string answer;
    if (!ask(d, "PRAGMA integrity_check", answer) || answer != "ok") {
        error = name + " is not a sound SQLite database" + (answer.empty() ? "" : " (" + answer + ")");
        return false;
    }
    std::string count;
    if (!ask(d, "SELECT max(version) FROM vxm_schema", answer) || answer.empty() ||
        !ask(d, "SELECT count(*) FROM vxm_games", count)) {
        error = name + " holds no game store";
        return false;
    }
    if (std::strtol(answer.c_str(), nullptr, 10) > detail::schemaVersion) {
        error = name + " was written by a newer server (layout " + answer + ")";
        return false;
    }
    return true;
}

bool syncFile(const fs::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::optional<std::string> sqlitePathOf(const std::string& database)
{
    if (database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0)
        return std::nullopt;
    return database.rfind("sqlite:", 0) == 0 ? database.substr(7) : database;
}

bool backupSqliteStore(const std::string& path, const std::string& file, std::string& error)
{
    if (!fs::exists(path)) {
        error = "there is no game database " + path;
        return false;
    }
    // Made here, empty and for the owner only (the store holds the seats'
    // key hashes), beside the target so that the rename stays on one disk.
    const fs::path target = fs::absolute(file);
    const fs::path partial = target.string() + ".partial";
    fs::remove(partial);
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    bool ok = false;
    {
        Database from, to;
        ok = open(from, path, SQLITE_OPEN_READWRITE, error) &&
             open(to, partial.string(), SQLITE_OPEN_READWRITE, error) &&
             copyPages(from, to, "the backup of " + path, error);
        // One file that stands alone, whatever the store's own log mode.
        std::string mode;
        ok = ok && ask(to, "PRAGMA journal_mode=DELETE", mode) && soundGameStore(to, partial.string(), error);
    }
    std::error_code ec;
    if (ok && syncFile(partial, O_RDONLY)) {
        fs::rename(partial, target, ec);
        if (!ec) {
            syncFile(target.parent_path(), O_RDONLY | O_DIRECTORY);
            return true;
        }
        error = "cannot write " + target.string() + ": " + ec.message();
    } else if (ok) {
        error = "cannot write " + partial.string() + ": " + std::strerror(errno);
    }
    fs::remove(partial, ec);
    return false;
}

bool restoreSqliteStore(const std::string& file, const std::string& path, std::string& error)
{
    Database from, to;
    if (!open(from, file, SQLITE_OPEN_READONLY, error) || !soundGameStore(from, file, error))
        return false;
    if (!fs::exists(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot make " + path + ": " + std::strerror(errno);
            return false;
        }
        ::close(fd);
    }
    return open(to, path, SQLITE_OPEN_READWRITE, error) && copyPages(from, to, "the restore into " + path, error);
}

} // namespace vxm::net
