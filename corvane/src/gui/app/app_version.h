// The program's version text, filled once by main before any other code reads
// it ("18.0.1"), then read by the main bar's title, the status row and the wiki
// window's title.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>

namespace corvane {

namespace version_detail {
inline std::string& cell() {
  static std::string text = "18.0.1";
  return text;
}
}  // namespace version_detail

inline void set_app_version(std::uint32_t major, std::uint32_t minor, std::uint32_t patch) {
  version_detail::cell() = fmt::format("{}.{}.{}", major, minor, patch);
}

inline const std::string& app_version() { return version_detail::cell(); }

}  // namespace corvane
