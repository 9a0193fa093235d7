// One bound on how long the connections of a GUI action wait for a lock another
// program holds: all their statements together, not the busy time-out each.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/temp_dir.h"
#include "fixtures/held_database_lock.h"

namespace corvane {
namespace {

using testing::HeldDatabaseLock;
using testing::TempDir;

class LockWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(init_database(db).empty()); }

  // Several connections, several statements each, as a reload does.
  static std::vector<bool> many_statements(const std::string& path) {
    std::vector<bool> done;
    for (int c = 0; c < 3; ++c) {
      auto conn = open_database(path);
      if (!conn) {
        done.push_back(false);
        continue;
      }
      for (int s = 0; s < 3; ++s) done.push_back(conn->exec("SELECT COUNT(*) FROM memories").ok());
    }
    return done;
  }

  TempDir dir;
  std::string db = (dir.path() / "memories.db").string();
};

TEST_F(LockWaitTest, EveryConnectionOfABudgetGivesUpOnceItsOneWaitIsOver) {
  HeldDatabaseLock lock(db, "UPDATE memories SET name = name;");
  const auto start = std::chrono::steady_clock::now();
  auto attempt = std::async(std::launch::async, [this] {
    LockWaitBudget budget(std::chrono::milliseconds(100));
    std::vector<bool> done = many_statements(db);
    return std::make_pair(done, budget.gave_up());
  });
  const bool returned = attempt.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "each statement waited for the lock";
  if (!returned) lock.release();  // lets the waiting statements end
  const auto [done, gave_up] = attempt.get();
  // Nine statements would wait the 5 s busy time-out each; one short wait
  // shared by all of them is far below even one of those.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(done, std::vector<bool>(9, false));
  EXPECT_TRUE(gave_up);

  lock.release();
  LockWaitBudget budget(std::chrono::milliseconds(100));
  EXPECT_EQ(many_statements(db), std::vector<bool>(9, true));
  EXPECT_FALSE(budget.gave_up()) << "no lock in the way";
}

TEST_F(LockWaitTest, AnInnerBudgetKeepsTheOuterDeadline) {
  HeldDatabaseLock lock(db, "UPDATE memories SET name = name;");
  auto attempt = std::async(std::launch::async, [this] {
    std::vector<bool> gave_up;
    {
      LockWaitBudget outer(std::chrono::milliseconds(50));
      {
        // Longer than the outer one: the outer deadline still holds. Short
        // enough that an inner budget taken at its own word ends within
        // seconds, past the bound below.
        LockWaitBudget inner(std::chrono::seconds(4));
        (void)many_statements(db);
        gave_up.push_back(inner.gave_up());
      }
      gave_up.push_back(outer.gave_up());
    }
    return gave_up;
  });
  // Nine statements that give up at the outer deadline end far sooner than
  // this, even on a loaded machine (see the test above).
  const bool returned = attempt.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  EXPECT_TRUE(returned) << "the inner budget waited past the outer one";
  if (!returned) lock.release();
  EXPECT_EQ(attempt.get(), (std::vector<bool>{true, true}));
}

}  // namespace
}  // namespace corvane
