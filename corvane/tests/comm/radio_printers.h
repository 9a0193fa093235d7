// Readable test failures for radio commands and events.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "comm/radio_messages.h"

namespace corvane {
namespace cmd {
inline void PrintTo(const RadioCommand& c, std::ostream* os) { *os << describe(c); }
}  // namespace cmd
namespace ev {
inline void PrintTo(const RadioEvent& e, std::ostream* os) { *os << describe(e); }
}  // namespace ev
}  // namespace corvane

// GoogleTest prints a std::variant alternative by alternative, as raw bytes for
// these plain structs; the descriptions read better.
namespace testing::internal {
template <>
class UniversalPrinter<corvane::RadioCommand> {
 public:
  static void Print(const corvane::RadioCommand& c, std::ostream* os) {
    *os << corvane::describe(c);
  }
};
template <>
class UniversalPrinter<corvane::RadioEvent> {
 public:
  static void Print(const corvane::RadioEvent& e, std::ostream* os) { *os << corvane::describe(e); }
};
}  // namespace testing::internal
