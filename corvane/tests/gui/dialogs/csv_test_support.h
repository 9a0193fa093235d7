// Shared pieces of the memory manager and CSV backups tests: files in the
// application's temporary folder and direct reads of its database.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/memory_queries.h"
#include "database/settings_table.h"

namespace corvane::testing {

inline void write_file(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every EiBi row, in table order.
inline std::vector<EibiStation> all_eibi(const std::string& db_path) {
  std::vector<EibiStation> out;
  auto db = open_database(db_path);
  if (!db) return out;
  auto stmt = db->prepare("SELECT frequency, station, time, language, target FROM eibi");
  if (!stmt) return out;
  while (stmt->step() == StepResult::Row) {
    if (auto s = map_eibi_row(*stmt)) out.push_back(*s);
  }
  return out;
}

inline void exec_sql(const std::string& db_path, std::string_view sql) {
  auto db = open_database(db_path);
  ASSERT_TRUE(db.ok()) << db.error();
  auto s = db->exec(sql);
  ASSERT_TRUE(s.ok()) << s.error();
}

// Memories without their ids (ids change on every import).
inline std::vector<MemoryEntry> without_ids(std::vector<MemoryEntry> list) {
  for (MemoryEntry& m : list) m.id = 0;
  return list;
}

}  // namespace corvane::testing
