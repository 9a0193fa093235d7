#include "database/database.h"

#include <string>

namespace corvane {

namespace {

constexpr std::string_view kSchema[] = {
    "CREATE TABLE IF NOT EXISTS memories (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT "
    "NOT NULL, name TEXT NOT NULL, frequency INTEGER NOT NULL, mode TEXT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS eibi (id INTEGER PRIMARY KEY AUTOINCREMENT, frequency INTEGER NOT "
    "NULL, station TEXT NOT NULL, time TEXT NOT NULL, language TEXT NOT NULL, target TEXT NOT "
    "NULL);",
    "CREATE INDEX IF NOT EXISTS idx_eibi_freq ON eibi(frequency);",
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
};

struct Migration {
  std::string_view column;
  std::string_view sql;
};

// Columns added to memories after its first release, in the order they came.
constexpr Migration kMigrations[] = {
    {"is_data", "ALTER TABLE memories ADD COLUMN is_data INTEGER DEFAULT 0;"},
    {"filter", "ALTER TABLE memories ADD COLUMN filter INTEGER DEFAULT 1;"},
    {"preamp", "ALTER TABLE memories ADD COLUMN preamp INTEGER DEFAULT 0;"},
};

// All the reference memories or none: a start killed half-way, or a row that
// fails, leaves the table empty, so the next start stores the whole set instead
// of finding a few rows and adding nothing.
void insert_reference_memories(Db& db) {
  Transaction tx(db);
  if (!tx.begin_immediate()) return;
  {
    auto insert = prepare_memory_insert(db);
    if (!insert) return;
    for (const ReferenceMemory& m : reference_memories()) {
      const MemoryRow row{std::string(m.category),
                          std::string(m.name),
                          m.frequency,
                          std::string(m.mode),
                          0,
                          1,
                          m.preamp};
      if (!insert_memory_row(*insert, row)) return;
    }
  }
  (void)tx.commit();
}

}  // namespace

const std::vector<ReferenceMemory>& reference_memories() {
  static const std::vector<ReferenceMemory> kRows = {
      {"🔴 URGENCE & SÉCURITÉ HF", "Détresse Marine (Fréq d'appel mondiale)", 2182000, "USB", 1},
      {"🔴 URGENCE & SÉCURITÉ HF", "ASN / GMDSS d'urgence mondiale", 8414500, "USB", 1},
      {"🔴 URGENCE & SÉCURITÉ HF", "Secours Inter-Marine National", 4125000, "USB", 1},
      {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (Standard)", 10000000, "AM", 0},
      {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (Alternatif)", 5000000, "AM", 0},
      {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (DX)", 15000000, "AM", 0},
      {"⏰ SIGNAUX HORAIRES", "CHU Canada (Heure Française HF)", 7850000, "AM", 0},
      {"⏰ SIGNAUX HORAIRES", "CHU Canada (Standard)", 3330000, "AM", 0},
      {"⏰ SIGNAUX HORAIRES", "RWM Moscou Russie", 4996000, "AM", 0},
      {"⏰ SIGNAUX HORAIRES", "RWM Moscou Russie (DX)", 14996000, "AM", 0},
      {"\u2708\uFE0F AVIATION & VOLMET", "Shannon Volmet Irlande (Météo Atlantique)", 5505000,
       "USB", 0},
      {"\u2708\uFE0F AVIATION & VOLMET", "Shannon Volmet (DX)", 8957000, "USB", 0},
      {"\u2708\uFE0F AVIATION & VOLMET", "RAF Militaire Volmet Royaume-Uni", 5450000, "USB", 0},
      {"\u2708\uFE0F AVIATION & VOLMET", "Gander Volmet Canada", 6604000, "USB", 0},
      {"\u2708\uFE0F AVIATION & VOLMET", "Aviation Civile Vol transatlantique", 3476000, "USB", 0},
      {"📻 RADIODIFFUSION (SWL)", "Channel 292 Allemagne (Musique/DX)", 6070000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Caroline UK (Bateau Pirate)", 3985000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Taiwan International (FR)", 11995000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Chine Internationale (Europe)", 13645000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "RFI Afrique (Ondes courtes)", 15300000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Slovaquie Internationale", 6005000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "The Mighty KBC (Musique rétro/Ondes courtes)", 5960000, "AM", 0},
      {"📻 RADIODIFFUSION (SWL)", "Voice of America (Grandes ondes/SW)", 9900000, "AM", 0},
  };
  return kRows;
}

Result<Db> open_database(std::string_view path) {
  auto db = Db::open(std::string(path));
  if (!db) return db;
  // The write-ahead log lets the EiBi import write while the GUI reads. Its row
  // and any failure are of no interest: the connection works either way.
  if (auto stmt = db->prepare("PRAGMA journal_mode = WAL;")) (void)stmt->step();
  return db;
}

Result<Db> open_database_unlocked(std::string_view path, std::optional<int> busy_timeout_ms) {
  auto db = Db::open(std::string(path), busy_timeout_ms);
  if (!db) return db;
  auto stmt = db->prepare("PRAGMA journal_mode = WAL;");
  if (!stmt) {
    if (is_lock_error(db->last_error_code())) return make_error(db->last_error());
    return db;
  }
  if (stmt->step() == StepResult::Error && is_lock_error(db->last_error_code())) {
    return make_error(stmt->last_error());
  }
  return db;
}

bool column_exists(Db& db, std::string_view column) {
  auto stmt = db.prepare("PRAGMA table_info(memories)");
  if (!stmt) return false;
  while (stmt->step() == StepResult::Row) {
    auto name = stmt->column_text(1);
    if (name && *name == column) return true;
  }
  return false;
}

Result<std::vector<MemoryEntry>> init_and_read_memories(std::string_view path) {
  auto db = open_database(path);
  if (!db) return make_error(db.error());
  // A schema step that failed (a full disk on the first start) is the cause of
  // the read failing after it ("no such table" tells the operator nothing).
  Status schema = ok_status();
  const auto run_schema = [&](std::string_view sql) {
    Status s = db->exec(sql);
    if (!s && schema) schema = std::move(s);
  };
  for (std::string_view sql : kSchema) run_schema(sql);
  for (const Migration& m : kMigrations) {
    if (!column_exists(*db, m.column)) run_schema(m.sql);
  }
  const auto read = [&]() -> Result<std::vector<MemoryEntry>> {
    Result<std::vector<MemoryEntry>> list = read_memories(path);
    if (!list && !schema) return make_error(schema.error());
    return list;
  };

  auto count = db->prepare("SELECT COUNT(*) FROM memories");
  if (!count) return make_error(schema ? count.error() : schema.error());
  // Only a count that succeeded and said 0 brings the reference memories back: a
  // busy or failing count must not add a second copy to a table that has rows.
  if (count->step() != StepResult::Row) return read();
  auto rows = count->column_int64(0);
  if (!rows) return read();
  count = Statement();
  if (*rows == 0) insert_reference_memories(*db);
  return read();
}

std::vector<MemoryEntry> init_database(std::string_view path) {
  return init_and_read_memories(path).value_or({});
}

}  // namespace corvane
