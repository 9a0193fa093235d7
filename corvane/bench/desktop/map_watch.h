// Watches an X display's root window for the first map of a top-level window.
// Kept apart from the rest of the benchmark: Xlib's macros (Status, None, Bool)
// clash with ordinary C++ names.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class MapWatch {
 public:
  // Starts listening at once, so a window mapped from now on is seen.
  explicit MapWatch(const std::string& display);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // The instant of the first map, waited for up to `limit`.
  std::optional<std::chrono::steady_clock::time_point> first_map(std::chrono::milliseconds limit);

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace corvane
