#include "redraw_plan.h"

namespace velmora {

LiveState read_live_state(const VoipApp& app) {
  LiveState s;
  s.session_running = app.session_running->load();
  s.link_up = app.link_up->load();
  s.input_level = app.input_level->load(std::memory_order_relaxed);
  s.output_level = app.output_level->load(std::memory_order_relaxed);
  return s;
}

}  // namespace velmora
