// Stopping the keyer loop: an operation of the application object itself, since
// a disconnect ends the loop too (the loop's step lives with the keyer).
#include "gui/app/app.h"

namespace corvane {

void App::stop_keyer() {
  keyer.running = false;
  keyer.phase = KeyerPhase::Starting;
  // The sound stops before the radio is told to unkey.
  keyer.playback.reset();
  settings.is_data_mode = false;
  ptt_on = false;
  last_local_action = clock().now();
  if (link_up) {
    send_command(cmd::SetPtt{false});
    send_command(cmd::SetDataMode{false});
  }
}

}  // namespace corvane
