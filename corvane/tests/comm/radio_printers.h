// Readable test failures for radio commands and events.
#pragma once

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
