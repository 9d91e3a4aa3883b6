// The cost of a settings read (open the section key for reading, query one value, close) and a
// settings write (open the section key for writing, set one value, close) through the registry,
// against the least SQLite can do for the same: a prepared SELECT by primary key on a table of
// the same shape, and a prepared upsert of one row, each in a WAL database of its own.
//
// Each registry benchmark measures its references in the same run and reports
//   ns_per_op     its own time per operation
//   x_select      that time over the point query's
//   x_upsert      (writes) that time over the plain upsert's
// The aim is well under a millisecond per read or write.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace {

namespace reg = platform::registry;
using Clock = std::chrono::steady_clock;

constexpr const char* kSection = "SOFTWARE\\TAVO\\Vidprobe\\2\\OPTIONS";
constexpr int kValues = 32;  // values in the section, as a well-used settings key has

std::string ValueName(int i) {
  return "VALUE_" + std::to_string(i);
}

// A machine root of the run's own, selected through VIDPROBE_ROOT.
class BenchRoot {
 public:
  BenchRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vidprobe-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    std::error_code ec;
    std::filesystem::create_directories(path_ + "/WINDOWS/SYSTEM", ec);
    setenv("VIDPROBE_ROOT", path_.c_str(), 1);
  }
  ~BenchRoot() {
    reg::CloseDatabase();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The same table shape as the registry's values, with a prepared point query and upsert.
class PlainTable {
 public:
  explicit PlainTable(const std::string& file) {
    sqlite3_open(file.c_str(), &db_);
    sqlite3_exec(db_,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                 "CREATE TABLE v(key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
                 " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, name))"
                 " WITHOUT ROWID;",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT INTO v(key, name, type, data) VALUES(?1, ?2, 4, ?3) "
                       "ON CONFLICT(key, name) DO UPDATE SET data = excluded.data",
                       -1, &upsert_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT type, data FROM v WHERE key = ?1 AND name = ?2", -1, &select_,
                       nullptr);
    for (int key = 1; key <= 8; ++key)
      for (int i = 0; i < kValues; ++i) Upsert(key, ValueName(i), static_cast<uint32_t>(i));
  }
  ~PlainTable() {
    sqlite3_finalize(select_);
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  bool ok() const { return select_ != nullptr && upsert_ != nullptr; }

  int Select(int64_t key, const std::string& name) {
    sqlite3_bind_int64(select_, 1, key);
    sqlite3_bind_text(select_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    int bytes = -1;
    if (sqlite3_step(select_) == SQLITE_ROW) bytes = sqlite3_column_bytes(select_, 1);
    sqlite3_reset(select_);
    return bytes;
  }

  bool Upsert(int64_t key, const std::string& name, uint32_t value) {
    sqlite3_bind_int64(upsert_, 1, key);
    sqlite3_bind_text(upsert_, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(upsert_, 3, &value, sizeof(value), SQLITE_TRANSIENT);
    bool done = sqlite3_step(upsert_) == SQLITE_DONE;
    sqlite3_reset(upsert_);
    return done;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

// Nanoseconds per call of fn: the best of a few batches, so a stray interruption does not count.
template <typename Fn>
double NanosPerCall(Fn&& fn) {
  constexpr int kBatches = 5;
  constexpr int kCalls = 2000;
  double best = 0;
  for (int b = 0; b < kBatches; ++b) {
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) fn(i);
    double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCalls;
    if (b == 0 || ns < best) best = ns;
  }
  return best;
}

void FillSection() {
  reg::KeyPtr key;
  reg::OpenKey(kSection, reg::Access::Write, &key);
  for (int i = 0; i < kValues; ++i) {
    uint32_t value = static_cast<uint32_t>(i);
    reg::SetValue(key.get(), ValueName(i), reg::kRegDword,
                  std::span(reinterpret_cast<const uint8_t*>(&value), sizeof(value)));
  }
}

bool SettingsRead(const std::string& name) {
  reg::KeyPtr key;
  if (reg::OpenKey(kSection, reg::Access::Read, &key) != reg::kErrorSuccess) return false;
  reg::Value value;
  bool ok = reg::QueryValue(key.get(), name, &value) == reg::kErrorSuccess;
  benchmark::DoNotOptimize(value.data.data());
  return ok;
}

bool SettingsWrite(const std::string& name, uint32_t number) {
  reg::KeyPtr key;
  if (reg::OpenKey(kSection, reg::Access::Write, &key) != reg::kErrorSuccess) return false;
  return reg::SetValue(key.get(), name, reg::kRegDword,
                       std::span(reinterpret_cast<const uint8_t*>(&number), sizeof(number))) ==
         reg::kErrorSuccess;
}

// Runs the benchmark loop of a registry operation and reports it against the references.
template <typename Op>
void MeasureAgainstReferences(benchmark::State& state, bool write, Op&& op) {
  BenchRoot root;
  FillSection();
  PlainTable table(root.path() + "/reference.db");
  if (!table.ok()) {
    state.SkipWithError("cannot set up the reference table");
    return;
  }
  std::vector<std::string> names;
  for (int i = 0; i < kValues; ++i) names.push_back(ValueName(i));

  double select = NanosPerCall([&](int i) {
    benchmark::DoNotOptimize(table.Select(1 + i % 8, names[static_cast<size_t>(i % kValues)]));
  });
  double upsert = NanosPerCall([&](int i) {
    table.Upsert(1 + i % 8, names[static_cast<size_t>(i % kValues)], static_cast<uint32_t>(i));
  });

  int64_t i = 0;
  bool failed = false;
  auto start = Clock::now();
  for (auto _ : state) {
    failed |= !op(names[static_cast<size_t>(i % kValues)], static_cast<uint32_t>(i));
    ++i;
  }
  double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
              static_cast<double>(i);
  if (failed) state.SkipWithError("a registry call failed");
  state.counters["ns_per_op"] = ns;
  state.counters["select_ns"] = select;
  state.counters["x_select"] = ns / select;
  if (write) {
    state.counters["upsert_ns"] = upsert;
    state.counters["x_upsert"] = ns / upsert;
  }
}

void BM_SettingsRead(benchmark::State& state) {
  MeasureAgainstReferences(state, false,
                           [](const std::string& name, uint32_t) { return SettingsRead(name); });
}

void BM_SettingsWrite(benchmark::State& state) {
  MeasureAgainstReferences(state, true, [](const std::string& name, uint32_t number) {
    return SettingsWrite(name, number);
  });
}

// The references on their own, for the table.
void BM_PlainPointSelect(benchmark::State& state) {
  BenchRoot root;
  PlainTable table(root.path() + "/reference.db");
  std::string name = ValueName(7);
  for (auto _ : state) benchmark::DoNotOptimize(table.Select(3, name));
}

void BM_PlainUpsert(benchmark::State& state) {
  BenchRoot root;
  PlainTable table(root.path() + "/reference.db");
  std::string name = ValueName(7);
  uint32_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(table.Upsert(3, name, ++n));
}

BENCHMARK(BM_SettingsRead);
BENCHMARK(BM_SettingsWrite);
BENCHMARK(BM_PlainPointSelect);
BENCHMARK(BM_PlainUpsert);

}  // namespace

BENCHMARK_MAIN();
