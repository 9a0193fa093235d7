// One velmora node without its window, for the voice benchmark: the session control of the
// program (START, the audio streams, the UDP link) on the SDL audio layer, configured from
// the command line. Runs until SIGTERM or SIGINT, then stops the session and prints the CPU
// time it took.
//   velmora_voice_node ROLE LOCAL_PORT REMOTE_IP REMOTE_PORT INPUT OUTPUT CONFIG_DIR
#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "sdl_audio_host.h"
#include "voip_app.h"

namespace {

std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: %s server|client LOCAL_PORT REMOTE_IP REMOTE_PORT INPUT OUTPUT DIR\n",
                 argv[0]);
    return 2;
  }
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "Error: %s\n", SDL_GetError());
    return 1;
  }
  int status = 0;
  {
    velmora::SdlAudioHost audio;
    auto app = velmora::build_app(audio, std::filesystem::path(argv[7]) / "voip_config.json");
    app->config.active_mode =
        std::string(argv[1]) == "server" ? velmora::NodeRole::Server : velmora::NodeRole::Client;
    velmora::active_settings(app->config) =
        velmora::RoleSettings{argv[2], argv[3], argv[4], argv[5], argv[6]};
    velmora::start_session(*app);
    if (!app->session_running->load()) {
      std::fprintf(stderr, "Error: %s\n",
                   app->error_message.value_or("session not started").c_str());
      status = 1;
    } else {
      std::printf("started\n");
      std::fflush(stdout);
      // The rate counts from the first datagram: the capture device takes a moment to start.
      std::optional<std::chrono::steady_clock::time_point> started;
      std::uint64_t first = 0;
      while (!g_stop) {
        const auto now = std::chrono::steady_clock::now();
        if (!started && app->link && app->link->sent_count() > 0) {
          started = now;
          first = app->link->sent_count();
        }
        velmora::watch_devices(*app, now);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const std::uint64_t sent = started ? app->link->sent_count() - first : 0;
      const double seconds =
          started
              ? std::chrono::duration<double>(std::chrono::steady_clock::now() - *started).count()
              : 0.0;
      velmora::stop_session(*app);
      std::printf("sent: %lu datagrams in %.1f s, %.1f a second\n",
                  static_cast<unsigned long>(sent), seconds,
                  seconds > 0 ? static_cast<double>(sent) / seconds : 0.0);
      const velmora::PlayoutCounters& c = *app->playout;
      std::printf(
          "playout: %lu frames played, %lu concealed (%lu from FEC), %lu late, %lu duplicates, "
          "%lu skipped (%lu beyond the slots), %lu waited, %lu trimmed, %lu resyncs; jitter "
          "target %.1f ms\n",
          static_cast<unsigned long>(c.played), static_cast<unsigned long>(c.concealed),
          static_cast<unsigned long>(c.recovered), static_cast<unsigned long>(c.late),
          static_cast<unsigned long>(c.duplicates), static_cast<unsigned long>(c.skipped),
          static_cast<unsigned long>(c.overflowed), static_cast<unsigned long>(c.waited),
          static_cast<unsigned long>(c.trims), static_cast<unsigned long>(c.resyncs),
          static_cast<double>(c.target_us) / 1000.0);
    }
  }
  SDL_Quit();
  return status;
}
