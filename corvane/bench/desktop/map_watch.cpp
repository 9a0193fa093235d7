/*
 * Opens a connection to an X display, asks for map notifications on its root window at
 * construction, and lets first_map read that connection until one arrives or time runs out.
 */
#include "map_watch.h"

#include <X11/Xlib.h>
#include <poll.h>

namespace corvane {

struct MapWatch::Connection {
  Display* display = nullptr;
};

MapWatch::MapWatch(const std::string& display) : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(display.c_str());
  if (!x_->display) return;
  XSelectInput(x_->display, DefaultRootWindow(x_->display), SubstructureNotifyMask);
  XFlush(x_->display);
}

MapWatch::~MapWatch() {
  if (x_->display) XCloseDisplay(x_->display);
}

std::optional<std::chrono::steady_clock::time_point> MapWatch::first_map(
    std::chrono::milliseconds limit) {
  using Steady = std::chrono::steady_clock;
  Display* d = x_->display;
  if (!d) return std::nullopt;
  const auto deadline = Steady::now() + limit;
  while (Steady::now() < deadline) {
    // Emptied before polling: events Xlib has already queued would not make the socket readable.
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify) return Steady::now();
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    // Five milliseconds at most, so the deadline is rechecked on a silent display.
    poll(&p, 1, 5);
  }
  return std::nullopt;
}

}  // namespace corvane
