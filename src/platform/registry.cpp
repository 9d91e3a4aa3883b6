// The registry on SQLite.
//
// Tables (schema version 1, kept in PRAGMA user_version):
//   reg_keys(id, parent, name)            the key tree; id 1 is HKEY_LOCAL_MACHINE (parent NULL)
//   reg_values(key, name, type, data)     the typed values of each key
// Names are compared with SQLite's NOCASE collation, which folds ASCII letters only, and are
// stored as they were first written. Key ids come from AUTOINCREMENT, so the id of a deleted key
// is never handed to a new one and a stale Key cannot reach another key's values.
//
// The database runs in WAL mode: readers never wait for a writer, and a writer waits (busy
// timeout) for another writer. Every write is one "BEGIN IMMEDIATE" transaction, which takes the
// write lock before reading anything, so a read-modify-write inside it cannot be overtaken by
// another process and no busy error escapes from the middle of a transaction.
//
// A failure to reach or use the database is kErrorRegistryIo; its reason, in words, is kept for
// LastErrorText().
#include "platform/registry.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/paths.h"

namespace platform::registry {
namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr int64_t kRootId = 1;
constexpr int64_t kSchemaVersion = 1;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS reg_keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS reg_values("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, name)) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO reg_keys(id, parent, name) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE');"
    "PRAGMA user_version = 1;";

// What a database holds: its number of schema objects, how many of them are the registry's
// tables, and the numbers a program marks its databases with.
constexpr const char* kContents =
    "SELECT (SELECT count(*) FROM sqlite_master),"
    " (SELECT count(*) FROM sqlite_master"
    "  WHERE type = 'table' AND lower(name) IN ('reg_keys', 'reg_values')),"
    " (SELECT user_version FROM pragma_user_version),"
    " (SELECT application_id FROM pragma_application_id)";
constexpr const char* kBeginRead = "BEGIN";
constexpr const char* kBeginWrite = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";
constexpr const char* kFindChild = "SELECT id FROM reg_keys WHERE parent = ?1 AND name = ?2";
constexpr const char* kInsertKey = "INSERT INTO reg_keys(parent, name) VALUES(?1, ?2)";
constexpr const char* kKeyExists = "SELECT 1 FROM reg_keys WHERE id = ?1";
constexpr const char* kQueryValue =
    "SELECT name, type, data FROM reg_values WHERE key = ?1 AND name = ?2";
constexpr const char* kSetValue =
    "INSERT INTO reg_values(key, name, type, data) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data";
constexpr const char* kDeleteValue = "DELETE FROM reg_values WHERE key = ?1 AND name = ?2";
constexpr const char* kEnumKeys = "SELECT name FROM reg_keys WHERE parent = ?1 ORDER BY name";
constexpr const char* kEnumValues =
    "SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY name";
constexpr const char* kDeleteTreeValues =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
    "DELETE FROM reg_values WHERE key IN tree";
constexpr const char* kDeleteTreeKeys =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT k.id FROM reg_keys k JOIN tree t ON k.parent = t.id) "
    "DELETE FROM reg_keys WHERE id IN tree";

// The process's connection and what it was opened for.
struct Connection {
  sqlite3* db = nullptr;
  std::string root;  // MachineRoot() at opening
  std::string file;  // the database file it opened
  std::string dir;   // the Windows directory that holds it
  dev_t device = 0;  // and that file's identity, to notice it being removed or replaced
  ino_t inode = 0;
  pid_t pid = 0;
  bool schema = false;      // the registry's tables are there
  bool immutable = false;   // opened as an unchanging file (see OpenImmutable)
  int failure = SQLITE_OK;  // SQLite's code for the last failure
  std::unordered_map<const char*, sqlite3_stmt*> statements;  // keyed by the SQL constants
};

std::mutex g_mutex;
Connection g_connection;
thread_local std::string t_lastError;

void CloseDb(Connection& c) {
  for (auto& [sql, stmt] : c.statements) sqlite3_finalize(stmt);
  c.statements.clear();
  if (c.db != nullptr) sqlite3_close(c.db);
  c.db = nullptr;
}

void Close(Connection& c) {
  CloseDb(c);
  c = Connection();
}

// A connection inherited through fork() belongs to the parent: SQLite must not touch it in the
// child, not even to close it, so it is only forgotten.
void Abandon(Connection& c) {
  c = Connection();
}

// Records the reason of a failure for LastErrorText().
long Fail(std::string reason) {
  t_lastError = std::move(reason);
  return kErrorRegistryIo;
}

std::string SystemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

off_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Why the system refuses to let this process write path; empty when it may.
std::string WriteRefusal(const std::string& path) {
  return access(path.c_str(), W_OK) == 0 ? std::string() : SystemText(errno);
}

std::string ReadOnlyReason(const Connection& c) {
  std::string cause = WriteRefusal(c.file);
  if (cause.empty()) cause = WriteRefusal(c.dir);
  return cause.empty() ? "it is read-only" : "it is read-only (" + cause + ")";
}

// What keeps the database from being created in the Windows directory; empty when nothing does.
std::string WindowsDirectoryProblem() {
  const std::string windows = WindowsDirectory();
  struct stat st;
  if (stat(OsPath(windows).c_str(), &st) != 0) {
    int error = errno;
    if (error == ENOENT) return "the Windows directory " + windows + " does not exist";
    return "the Windows directory " + windows + ": " + SystemText(error);
  }
  if (!S_ISDIR(st.st_mode)) return "the Windows directory " + windows + " is not a directory";
  return "";
}

// Records SQLite's last failure on the connection, in words.
long IoFailure(Connection& c) {
  c.failure = sqlite3_extended_errcode(c.db);
  switch (c.failure & 0xff) {
    case SQLITE_READONLY:
      return Fail(ReadOnlyReason(c));
    case SQLITE_BUSY:
      return Fail("another process kept it locked for more than " +
                  std::to_string(kBusyTimeoutMs / 1000) + " seconds");
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_PERM: {
      std::string text = sqlite3_errmsg(c.db);
      if (int error = sqlite3_system_errno(c.db); error != 0)
        text += " (" + SystemText(error) + ")";
      return Fail(text);
    }
    default:
      return Fail(sqlite3_errmsg(c.db));
  }
}

sqlite3_stmt* Prepare(Connection& c, const char* sql) {
  auto it = c.statements.find(sql);
  if (it != c.statements.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  c.statements.emplace(sql, stmt);
  return stmt;
}

// One use of a cached statement; it is reset and its bindings cleared afterwards.
class Statement {
 public:
  Statement(Connection& c, const char* sql) : stmt_(Prepare(c, sql)) {}
  ~Statement() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, int64_t value) {
    if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& BindText(int index, std::string_view text) {
    // A zero-length text still needs a non-null pointer, or SQLite binds NULL.
    if (stmt_ != nullptr)
      sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(),
                        static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& BindBlob(int index, std::span<const uint8_t> data) {
    static const uint8_t kEmpty = 0;
    if (stmt_ != nullptr)
      sqlite3_bind_blob(stmt_, index, data.empty() ? &kEmpty : data.data(),
                        static_cast<int>(data.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ != nullptr ? sqlite3_step(stmt_) : SQLITE_ERROR; }

  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return text != nullptr ? std::string(reinterpret_cast<const char*>(text), size) : "";
  }
  std::vector<uint8_t> Blob(int column) const {
    const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    int size = sqlite3_column_bytes(stmt_, column);
    return data != nullptr ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>();
  }

 private:
  sqlite3_stmt* stmt_;
};

// Runs a statement that returns no rows of interest.
long Run(Connection& c, const char* sql) {
  Statement stmt(c, sql);
  int rc = stmt.Step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? kErrorSuccess : IoFailure(c);
}

// A transaction that is rolled back unless committed. A write transaction takes the write lock
// at once (waiting for another writer up to the busy timeout).
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) {}
  ~Transaction() {
    // Only after a failure, whose reason stays the one recorded.
    if (open_ && !sqlite3_get_autocommit(c_.db)) Statement(c_, kRollback).Step();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  long Begin(bool write) {
    // A read-only connection would begin a write transaction and fail only at the first change.
    if (write && sqlite3_db_readonly(c_.db, "main") == 1) return Fail(ReadOnlyReason(c_));
    long rc = Run(c_, write ? kBeginWrite : kBeginRead);
    open_ = rc == kErrorSuccess;
    return rc;
  }
  long Commit() {
    long rc = Run(c_, kCommit);
    if (rc == kErrorSuccess) open_ = false;
    return rc;
  }

 private:
  Connection& c_;
  bool open_ = false;
};

// Runs fn() inside one transaction on the connection: committed when fn succeeds, rolled back
// otherwise.
template <typename Fn>
long InTransaction(Connection& c, bool write, Fn&& fn) {
  Transaction txn(c);
  if (long rc = txn.Begin(write); rc != kErrorSuccess) return rc;
  if (long rc = fn(); rc != kErrorSuccess) return rc;
  return txn.Commit();
}

// What an opened database file holds.
enum class Contents {
  Registry,  // the registry's tables, in the schema version of this program
  Empty,     // nothing at all, as a new or zero-length file: it becomes the registry
  Foreign,   // another program's database, never to be written
};

// Reads what the database holds; for another program's database, *foreign says why it is taken
// for one.
long ReadContents(Connection& c, Contents* contents, std::string* foreign) {
  Statement stmt(c, kContents);
  if (stmt.Step() != SQLITE_ROW) return IoFailure(c);
  const int64_t objects = stmt.Int(0);
  const int64_t tables = stmt.Int(1);
  const int64_t version = stmt.Int(2);
  const int64_t application = stmt.Int(3);
  if (objects == 0 && version == 0 && application == 0) {
    *contents = Contents::Empty;
  } else if (tables == 2 && version == kSchemaVersion && application == 0) {
    *contents = Contents::Registry;
  } else {
    *contents = Contents::Foreign;
    *foreign = "it is another program's SQLite database, not a registry";
    if (tables == 2) *foreign += " (schema version " + std::to_string(version) + ")";
  }
  return kErrorSuccess;
}

// One attempt at setting up the tables; *busy when another process was in the way.
long TryCreateSchema(Connection& c, bool* busy) {
  // The journal mode is kept in the file; it cannot change inside a transaction. Switching to
  // WAL needs the database to itself for a moment and gives up at once, without waiting for the
  // busy timeout, when another process is creating the registry at the same time.
  if (sqlite3_exec(c.db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
    long rc = IoFailure(c);
    *busy = (c.failure & 0xff) == SQLITE_BUSY;
    return rc;
  }
  long rc = InTransaction(c, true, [&]() -> long {
    // Looked at again under the write lock: another process may have set it up meanwhile.
    Contents contents;
    std::string foreign;
    if (long rc = ReadContents(c, &contents, &foreign); rc != kErrorSuccess) return rc;
    if (contents == Contents::Foreign) return Fail(foreign);
    if (contents == Contents::Empty &&
        sqlite3_exec(c.db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK)
      return IoFailure(c);
    return kErrorSuccess;
  });
  if (rc != kErrorSuccess) return rc;
  c.schema = true;
  return kErrorSuccess;
}

// Sets the tables up in an empty database, waiting for other processes doing the same up to the
// busy timeout, as a write does.
long CreateSchema(Connection& c) {
  if (sqlite3_db_readonly(c.db, "main") == 1) return Fail(ReadOnlyReason(c));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  // Processes that collided start again at different moments.
  int pauseMs = 1 + static_cast<int>(getpid() % 4);
  for (;;) {
    bool busy = false;
    long rc = TryCreateSchema(c, &busy);
    if (!busy || std::chrono::steady_clock::now() >= deadline) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    pauseMs = std::min(pauseMs * 2, 50);
  }
}

long Open(Connection& c, const std::string& root, bool create) {
  const std::string file = OsPath(RegistryFile());
  struct stat st;
  const bool exists = stat(file.c_str(), &st) == 0;
  if (!exists) {
    int error = errno;
    // Anything but a missing file or directory means the path could not be looked at.
    if (error != ENOENT && error != ENOTDIR) return Fail(SystemText(error));
    if (!create) return kErrorFileNotFound;
    if (std::string problem = WindowsDirectoryProblem(); !problem.empty()) return Fail(problem);
  } else if (S_ISDIR(st.st_mode)) {
    return Fail("it is a directory");
  } else if (!S_ISREG(st.st_mode)) {
    return Fail("it is not a regular file");
  }
  c.root = root;
  c.file = file;
  c.dir = OsPath(WindowsDirectory());
  c.pid = getpid();
  // A file this process may not write is opened for reading only.
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &c.db, flags, nullptr) != SQLITE_OK) {
    // Creating in a directory that cannot be written fails with the error of the read-only
    // attempt that follows, which is no reason at all.
    std::string refusal = exists ? std::string() : WriteRefusal(c.dir);
    long rc = refusal.empty() ? IoFailure(c) : Fail("it cannot be created (" + refusal + ")");
    Close(c);
    return rc;
  }
  if (stat(file.c_str(), &st) != 0) {
    long rc = Fail(SystemText(errno));
    Close(c);
    return rc;
  }
  c.device = st.st_dev;
  c.inode = st.st_ino;
  sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
  // WAL with NORMAL synchronisation: a crash of the process never loses a committed write, and
  // the file stays consistent through a power failure.
  sqlite3_exec(c.db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  return kErrorSuccess;
}

// The file name as an SQLite URI path: every byte but letters, digits, "/" and "-._~" escaped.
std::string UriPath(const std::string& path) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string uri;
  for (char ch : path) {
    unsigned char byte = static_cast<unsigned char>(ch);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::string_view("/-._~").find(ch) != std::string::npos) {
      uri += ch;
    } else {
      uri += '%';
      uri += kDigits[byte >> 4];
      uri += kDigits[byte & 15];
    }
  }
  return uri;
}

// The last way to read a database in WAL mode in a directory this process cannot write.
//
// Every connection to a WAL database maps its shared index, the -shm file beside it. When that
// file exists, the ordinary connection maps it read-only and reads correctly even while another
// process writes; SQLite only fails when the file is missing and cannot be created. Then no
// process has the database open (each would keep a -shm file), and the file can be read as
// "immutable": without locks, without the index, and without the write-ahead log. That is exact
// only while the log holds no writes and nobody starts writing: with writes left in the log the
// database is refused instead of shown without them, and Connect() drops this connection as soon
// as a -shm file or a log with writes appears.
long OpenImmutable(Connection& c) {
  const std::string log = c.file + "-wal";
  if (Exists(c.file + "-shm")) return kErrorRegistryIo;  // the ordinary failure stands
  if (FileSize(log) > 0) {
    std::string name = RegistryFile();
    name = name.substr(name.find_last_of("\\/") + 1);
    std::string refusal = WriteRefusal(c.dir);
    return Fail("its write-ahead log " + name + "-wal holds writes that can only be read with " +
                "write access to the Windows directory" +
                (refusal.empty() ? "" : " (" + refusal + ")"));
  }
  CloseDb(c);
  c.immutable = true;
  std::string uri = "file:" + UriPath(c.file) + "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK)
    return IoFailure(c);
  return kErrorSuccess;
}

// Whether the connection still serves the selected machine root: the same root, the same file,
// and for an immutable connection, nobody writing the database.
bool StillCurrent(const Connection& c, const std::string& root) {
  struct stat st;
  if (root != c.root || stat(c.file.c_str(), &st) != 0 || st.st_dev != c.device ||
      st.st_ino != c.inode)
    return false;
  return !c.immutable || (!Exists(c.file + "-shm") && FileSize(c.file + "-wal") <= 0);
}

// Makes the connection fit the selected machine root: reopened when the root changed or its
// database file was removed or replaced. With create, a missing or empty database is set up;
// without it, that gives kErrorFileNotFound. Another program's database is refused and left as
// it is.
long Connect(Connection& c, bool create) {
  if (c.db != nullptr && c.pid != getpid()) Abandon(c);
  std::string root = MachineRoot();
  if (c.db != nullptr && !StillCurrent(c, root)) Close(c);
  if (c.db == nullptr) {
    if (long rc = Open(c, root, create); rc != kErrorSuccess) return rc;
  }
  if (c.schema) return kErrorSuccess;
  // Another process may have set the tables up since the last look.
  Contents contents = Contents::Empty;
  std::string foreign;
  long rc = ReadContents(c, &contents, &foreign);
  int primary = c.failure & 0xff;
  if (rc != kErrorSuccess && !c.immutable &&
      (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)) {
    if (OpenImmutable(c) == kErrorSuccess) rc = ReadContents(c, &contents, &foreign);
  }
  if (rc != kErrorSuccess) {
    Close(c);
    return rc;
  }
  switch (contents) {
    case Contents::Registry:
      c.schema = true;
      return kErrorSuccess;
    case Contents::Foreign:
      Close(c);
      return Fail(foreign);
    case Contents::Empty:
      break;
  }
  if (!create) return kErrorFileNotFound;
  return CreateSchema(c);
}

// The non-empty components of a "\" separated path.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = path.find('\\', i);
    if (end == std::string_view::npos) end = path.size();
    if (end > i) parts.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

std::string JoinPath(const std::vector<std::string_view>& parts) {
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += '\\';
    path.append(part);
  }
  return path;
}

// Finds the key at the path, creating missing keys when asked to (inside a write transaction).
long Walk(Connection& c, const std::vector<std::string_view>& parts, bool create, int64_t* id) {
  int64_t current = kRootId;
  for (std::string_view part : parts) {
    Statement find(c, kFindChild);
    find.Bind(1, current).BindText(2, part);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
      current = find.Int(0);
      continue;
    }
    if (rc != SQLITE_DONE) return IoFailure(c);
    if (!create) return kErrorFileNotFound;
    Statement insert(c, kInsertKey);
    insert.Bind(1, current).BindText(2, part);
    if (insert.Step() != SQLITE_DONE) return IoFailure(c);
    current = sqlite3_last_insert_rowid(c.db);
  }
  *id = current;
  return kErrorSuccess;
}

// kErrorSuccess when the key exists, kErrorInvalidHandle when it has been deleted.
long CheckKey(Connection& c, int64_t id) {
  Statement stmt(c, kKeyExists);
  stmt.Bind(1, id);
  int rc = stmt.Step();
  if (rc == SQLITE_ROW) return kErrorSuccess;
  return rc == SQLITE_DONE ? kErrorInvalidHandle : IoFailure(c);
}

// Connects for an operation on an open key. The key cannot exist in a database that is missing.
long ConnectForKey(Connection& c) {
  long rc = Connect(c, false);
  return rc == kErrorFileNotFound ? kErrorInvalidHandle : rc;
}

// Runs fn under the process's lock; an exception (only possible as a failed allocation) becomes
// an I/O failure instead of crossing into the caller.
template <typename Fn>
long Locked(Fn&& fn) noexcept {
  try {
    std::lock_guard<std::mutex> lock(g_mutex);
    t_lastError.clear();
    long rc = fn(g_connection);
    // A failure on the way that was got over (a busy database, the read-only fallback) is no
    // reason for a call that worked.
    if (rc == kErrorSuccess) t_lastError.clear();
    return rc;
  } catch (...) {
    return kErrorRegistryIo;
  }
}

// Runs fn(c) under the process's lock, connected (creating the database when asked to), inside
// one transaction.
template <typename Fn>
long Transacted(bool create, bool write, Fn&& fn) {
  return Locked([&](Connection& c) -> long {
    if (long rc = Connect(c, create); rc != kErrorSuccess) return rc;
    return InTransaction(c, write, [&] { return fn(c); });
  });
}

// Runs fn(c) on an open key under the process's lock, inside one transaction in which the key is
// found to exist still (kErrorInvalidHandle when it has been deleted).
template <typename Fn>
long WithKey(const Key& key, bool write, Fn&& fn) {
  return Locked([&](Connection& c) -> long {
    if (long rc = ConnectForKey(c); rc != kErrorSuccess) return rc;
    return InTransaction(c, write, [&]() -> long {
      if (long rc = CheckKey(c, key.id()); rc != kErrorSuccess) return rc;
      return fn(c);
    });
  });
}

}  // namespace

long OpenKey(std::string_view path, Access access, KeyPtr* out) {
  if (out == nullptr) return kErrorInvalidParameter;
  out->reset();
  return Locked([&](Connection& c) -> long {
    bool write = access == Access::Write;
    if (long rc = Connect(c, write); rc != kErrorSuccess) return rc;
    std::vector<std::string_view> parts = SplitPath(path);
    int64_t id = 0;
    long rc = Walk(c, parts, false, &id);
    if (rc == kErrorFileNotFound && write) {
      // Walk again under the write lock: another process may be creating the same keys.
      rc = InTransaction(c, true, [&] { return Walk(c, parts, true, &id); });
    }
    if (rc != kErrorSuccess) return rc;
    *out = std::make_unique<Key>(id, JoinPath(parts), access);
    return kErrorSuccess;
  });
}

long QueryValue(const Key* key, std::string_view name, Value* out) {
  if (key == nullptr) return kErrorInvalidHandle;
  return Locked([&](Connection& c) -> long {
    if (long rc = ConnectForKey(c); rc != kErrorSuccess) return rc;
    {
      Statement stmt(c, kQueryValue);
      stmt.Bind(1, key->id()).BindText(2, name);
      int rc = stmt.Step();
      if (rc == SQLITE_ROW) {
        if (out != nullptr) {
          out->name = stmt.Text(0);
          out->type = static_cast<uint32_t>(stmt.Int(1));
          out->data = stmt.Blob(2);
        }
        return kErrorSuccess;
      }
      if (rc != SQLITE_DONE) return IoFailure(c);
    }
    long rc = CheckKey(c, key->id());
    return rc == kErrorSuccess ? kErrorFileNotFound : rc;
  });
}

namespace {

// The bytes a value of this type stores, or kErrorInvalidParameter for a type or size that is
// not one of a value's.
long StoredData(uint32_t type, std::span<const uint8_t>* data) {
  switch (type) {
    case kRegSz:
      // A text ends at its first zero byte; the terminator itself is not stored.
      for (size_t i = 0; i < data->size(); ++i) {
        if ((*data)[i] == 0) {
          *data = data->first(i);
          break;
        }
      }
      return kErrorSuccess;
    case kRegDword:
      return data->size() == 4 ? kErrorSuccess : kErrorInvalidParameter;
    case kRegBinary:
      return kErrorSuccess;
    default:
      return kErrorInvalidParameter;
  }
}

// Inside a write transaction.
long StoreValue(Connection& c, int64_t key, std::string_view name, uint32_t type,
                std::span<const uint8_t> data) {
  Statement stmt(c, kSetValue);
  stmt.Bind(1, key).BindText(2, name).Bind(3, type).BindBlob(4, data);
  return stmt.Step() == SQLITE_DONE ? kErrorSuccess : IoFailure(c);
}

}  // namespace

long SetValue(const Key* key, std::string_view name, uint32_t type, std::span<const uint8_t> data) {
  if (key == nullptr) return kErrorInvalidHandle;
  if (key->access() != Access::Write) return kErrorAccessDenied;
  if (long rc = StoredData(type, &data); rc != kErrorSuccess) return rc;
  return WithKey(*key, true,
                 [&](Connection& c) { return StoreValue(c, key->id(), name, type, data); });
}

long SetValues(std::span<const ValueWrite> writes) {
  for (const ValueWrite& write : writes) {
    std::span<const uint8_t> data = write.data;
    if (long rc = StoredData(write.type, &data); rc != kErrorSuccess) return rc;
  }
  return Transacted(true, true, [&](Connection& c) -> long {
    for (const ValueWrite& write : writes) {
      int64_t id = 0;
      if (long rc = Walk(c, SplitPath(write.keyPath), true, &id); rc != kErrorSuccess) return rc;
      std::span<const uint8_t> data = write.data;
      StoredData(write.type, &data);
      if (long rc = StoreValue(c, id, write.name, write.type, data); rc != kErrorSuccess) return rc;
    }
    return kErrorSuccess;
  });
}

long DeleteValue(const Key* key, std::string_view name) {
  if (key == nullptr) return kErrorInvalidHandle;
  if (key->access() != Access::Write) return kErrorAccessDenied;
  return WithKey(*key, true, [&](Connection& c) -> long {
    Statement stmt(c, kDeleteValue);
    stmt.Bind(1, key->id()).BindText(2, name);
    if (stmt.Step() != SQLITE_DONE) return IoFailure(c);
    return sqlite3_changes(c.db) == 0 ? kErrorFileNotFound : kErrorSuccess;
  });
}

long DeleteKeyTree(std::string_view path) {
  std::vector<std::string_view> parts = SplitPath(path);
  if (parts.empty()) return kErrorInvalidParameter;  // the hive itself stays
  return Transacted(false, true, [&](Connection& c) -> long {
    int64_t id = 0;
    if (long rc = Walk(c, parts, false, &id); rc != kErrorSuccess) return rc;
    for (const char* sql : {kDeleteTreeValues, kDeleteTreeKeys}) {
      Statement stmt(c, sql);
      stmt.Bind(1, id);
      if (stmt.Step() != SQLITE_DONE) return IoFailure(c);
    }
    return kErrorSuccess;
  });
}

long EnumSubKeys(const Key* key, std::vector<std::string>* names) {
  if (key == nullptr) return kErrorInvalidHandle;
  if (names == nullptr) return kErrorInvalidParameter;
  names->clear();
  return WithKey(*key, false, [&](Connection& c) -> long {
    Statement stmt(c, kEnumKeys);
    stmt.Bind(1, key->id());
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW) names->push_back(stmt.Text(0));
    if (rc == SQLITE_DONE) return kErrorSuccess;
    names->clear();
    return IoFailure(c);
  });
}

long EnumValues(const Key* key, std::vector<Value>* values) {
  if (key == nullptr) return kErrorInvalidHandle;
  if (values == nullptr) return kErrorInvalidParameter;
  values->clear();
  return WithKey(*key, false, [&](Connection& c) -> long {
    Statement stmt(c, kEnumValues);
    stmt.Bind(1, key->id());
    int rc;
    while ((rc = stmt.Step()) == SQLITE_ROW)
      values->push_back(Value{stmt.Text(0), static_cast<uint32_t>(stmt.Int(1)), stmt.Blob(2)});
    if (rc == SQLITE_DONE) return kErrorSuccess;
    values->clear();
    return IoFailure(c);
  });
}

long CreateDatabase() {
  return Locked([](Connection& c) -> long { return Connect(c, true); });
}

void CloseDatabase() {
  Locked([](Connection& c) -> long {
    if (c.db != nullptr && c.pid != getpid()) {
      Abandon(c);
    } else {
      Close(c);
    }
    return kErrorSuccess;
  });
}

std::string LastErrorText() {
  return t_lastError;
}

}  // namespace platform::registry
