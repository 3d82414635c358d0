#include "engine/core/PlayerPrefs.h"

#include <sqlite3.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"

namespace Engine {

namespace {

// The kind column; a key holds exactly one kind at a time.
enum class Kind : int { Int = 1, Float = 2, String = 3 };

// sqlite binds a null pointer as SQL NULL, which an empty key or string must never become.
const char* NonNull(std::string_view text) {
    return text.data() ? text.data() : "";
}

// Keys come from game code and may hold any byte; messages stay one readable line.
std::string Printable(std::string_view key) {
    std::string out;
    out.reserve(key.size() + 2);
    out += '"';
    for (char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '"' || c == '\\') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_rc == SQLITE_OK || m_rc == SQLITE_ROW || m_rc == SQLITE_DONE; }
    sqlite3_stmt* get() const { return m_stmt; }

    void BindText(int index, std::string_view text) {
        if (ok())
            m_rc =
                sqlite3_bind_text64(m_stmt, index, NonNull(text), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void BindBlob(int index, std::string_view bytes) {
        if (ok()) m_rc = sqlite3_bind_blob64(m_stmt, index, NonNull(bytes), bytes.size(), SQLITE_TRANSIENT);
    }
    void BindInt(int index, std::int64_t value) {
        if (ok()) m_rc = sqlite3_bind_int64(m_stmt, index, value);
    }
    void BindDouble(int index, double value) {
        if (ok()) m_rc = sqlite3_bind_double(m_stmt, index, value);
    }
    // SQLITE_ROW, SQLITE_DONE, or the error that stopped it.
    int Step() {
        if (ok()) m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

struct Store {
    std::mutex mutex;
    sqlite3* db = nullptr;
    std::string path;  // of the open store

    void CloseDb() {
        sqlite3_close_v2(db);
        db = nullptr;
        path.clear();
    }
};

Store& TheStore() {
    static Store store;
    return store;
}

std::string StorePath() {
    const std::string& folder = Application::persistentDataPath();
    if (folder.empty()) return {};
    return folder.back() == '/' ? folder + "PlayerPrefs.sqlite" : folder + "/PlayerPrefs.sqlite";
}

// Opens the store for the current data folder, under the store's lock. Gives the reason on failure.
std::optional<std::string> Open(Store& s) {
    const std::string want = StorePath();
    if (s.db && s.path == want) return std::nullopt;
    if (s.db) s.CloseDb();
    if (want.empty()) return std::string("no persistent data folder is set");

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(want.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // sqlite's own text does not say why; the system's does (no such folder, read-only, ...).
        if (const int sys = db ? sqlite3_system_errno(db) : 0)
            reason += std::string(" (") + std::strerror(sys) + ")";
        sqlite3_close_v2(db);
        return want + ": " + reason;
    }
    // Another copy of the program may hold the lock for a moment; wait rather than fail.
    sqlite3_busy_timeout(db, 2000);
    // FULL makes every commit wait for the disk, which is the promise each Set makes.
    const char* setup =
        "PRAGMA synchronous = FULL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";
    char* error = nullptr;
    if (sqlite3_exec(db, setup, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string reason = want + ": " + (error ? error : sqlite3_errmsg(db));
        sqlite3_free(error);
        sqlite3_close_v2(db);
        return reason;
    }
    s.db = db;
    s.path = want;
    return std::nullopt;
}

std::string Failure(Store& s, int rc) {
    return s.path + ": " + (s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc));
}

// Runs a statement that changes the store; throws when it does not complete.
template <typename BindFn>
void Write(std::string_view what, const char* sql, BindFn bind) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    if (auto reason = Open(s))
        throw PlayerPrefsError("PlayerPrefs: cannot " + std::string(what) + ": " + *reason);
    Statement stmt(s.db, sql);
    bind(stmt);
    const int rc = stmt.Step();
    if (rc != SQLITE_DONE) {
        throw PlayerPrefsError("PlayerPrefs: cannot " + std::string(what) + ": " + Failure(s, rc));
    }
}

void Put(std::string_view key, Kind kind, const std::function<void(Statement&)>& bindValue) {
    Write("store " + Printable(key), "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)",
          [&](Statement& stmt) {
              stmt.BindText(1, key);
              stmt.BindInt(2, static_cast<int>(kind));
              bindValue(stmt);
          });
}

// Reads the row of a key and hands it to `take` when it holds `kind`; failures are logged (outside
// the lock, so a log listener may use the preferences itself) and give nothing.
template <typename TakeFn>
void Read(std::string_view key, Kind kind, TakeFn take) {
    std::string error;
    {
        Store& s = TheStore();
        std::lock_guard lock(s.mutex);
        if (auto reason = Open(s)) {
            error = *reason;
        } else {
            Statement stmt(s.db, "SELECT kind, value FROM prefs WHERE key = ?1");
            stmt.BindText(1, key);
            const int rc = stmt.Step();
            if (rc == SQLITE_ROW) {
                if (sqlite3_column_int64(stmt.get(), 0) == static_cast<int>(kind) && !take(stmt.get())) {
                    error = s.path + ": the stored value is damaged";
                }
            } else if (rc != SQLITE_DONE) {
                error = Failure(s, rc);
            }
        }
    }
    if (!error.empty()) Debug::LogError("PlayerPrefs: cannot read " + Printable(key) + ": " + error);
}

}  // namespace

void PlayerPrefs::SetInt(std::string_view key, int value) {
    Put(key, Kind::Int, [value](Statement& stmt) { stmt.BindInt(3, value); });
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
    int result = defaultValue;
    Read(key, Kind::Int, [&](sqlite3_stmt* row) {
        if (sqlite3_column_type(row, 1) != SQLITE_INTEGER) return false;
        const std::int64_t v = sqlite3_column_int64(row, 1);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        result = static_cast<int>(v);
        return true;
    });
    return result;
}

void PlayerPrefs::SetFloat(std::string_view key, float value) {
    Put(key, Kind::Float, [value](Statement& stmt) { stmt.BindDouble(3, value); });
}

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
    float result = defaultValue;
    Read(key, Kind::Float, [&](sqlite3_stmt* row) {
        switch (sqlite3_column_type(row, 1)) {
            case SQLITE_NULL:
                // sqlite stores a NaN as NULL.
                result = std::numeric_limits<float>::quiet_NaN();
                return true;
            case SQLITE_INTEGER:
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(row, 1);
                if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return false;
                result = static_cast<float>(v);
                return true;
            }
            default:
                return false;
        }
    });
    return result;
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
    Put(key, Kind::String, [value](Statement& stmt) { stmt.BindBlob(3, value); });
}

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
    std::string result(defaultValue);
    Read(key, Kind::String, [&](sqlite3_stmt* row) {
        const int type = sqlite3_column_type(row, 1);
        if (type != SQLITE_BLOB && type != SQLITE_TEXT) return false;
        // Blob first: asking for the bytes after the pointer keeps sqlite from converting the value.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(row, 1));
        const int size = sqlite3_column_bytes(row, 1);
        result.assign(bytes ? bytes : "", bytes ? static_cast<std::size_t>(size) : 0);
        return true;
    });
    return result;
}

bool PlayerPrefs::HasKey(std::string_view key) {
    std::string error;
    bool found = false;
    {
        Store& s = TheStore();
        std::lock_guard lock(s.mutex);
        if (auto reason = Open(s)) {
            error = *reason;
        } else {
            Statement stmt(s.db, "SELECT 1 FROM prefs WHERE key = ?1");
            stmt.BindText(1, key);
            const int rc = stmt.Step();
            found = rc == SQLITE_ROW;
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) error = Failure(s, rc);
        }
    }
    if (!error.empty()) Debug::LogError("PlayerPrefs: cannot read " + Printable(key) + ": " + error);
    return found;
}

void PlayerPrefs::DeleteKey(std::string_view key) {
    Write("delete " + Printable(key), "DELETE FROM prefs WHERE key = ?1",
          [&](Statement& stmt) { stmt.BindText(1, key); });
}

void PlayerPrefs::DeleteAll() {
    Write("delete every key", "DELETE FROM prefs", [](Statement&) {});
}

void PlayerPrefs::Save() {}

void PlayerPrefs::Close() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    if (s.db) s.CloseDb();
}

std::string PlayerPrefs::FilePath() {
    return StorePath();
}

}  // namespace Engine
