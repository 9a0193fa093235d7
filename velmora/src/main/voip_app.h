// The node's application record and its session control (START / STOP).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_callbacks.h"
#include "audio_layer.h"
#include "runtime.h"
#include "udp_link.h"
#include "voip_config.h"

namespace velmora {

inline constexpr const char* kDeviceNotFoundText = "Erreur: Périphérique Audio introuvable.";
inline constexpr const char* kStreamFailedText = "Erreur: Impossible d'ouvrir le flux audio.";

// Lives on the GUI thread. Only the four cells are shared with the audio threads and the
// runtime's tasks.
struct VoipApp {
  VoipConfig config;
  std::vector<std::string> input_devices;
  std::vector<std::string> output_devices;
  std::optional<std::string> error_message;
  std::unique_ptr<AudioStream> input_stream;
  std::unique_ptr<AudioStream> output_stream;
  std::unique_ptr<Runtime> runtime;
  FlagCell session_running = std::make_shared<std::atomic<bool>>(false);
  FlagCell link_up = std::make_shared<std::atomic<bool>>(false);
  LevelCell input_level = std::make_shared<std::atomic<std::uint32_t>>(0);
  LevelCell output_level = std::make_shared<std::atomic<std::uint32_t>>(0);

  AudioHost* audio = nullptr;
  std::filesystem::path config_path{std::string(kConfigFileName)};
  // Counters of the running (or last) session's playout.
  PlayoutCell playout = std::make_shared<PlayoutCounters>();
  // The running session's link, closed by STOP.
  std::optional<LinkHandle> link;

  // The device names the running session was started with, as configured.
  std::string session_input;
  std::string session_output;
  // A device of the running session that has gone: said under the groups and on standard
  // error, and looked for (once a second) until it is back and opened again.
  bool input_lost = false;
  bool output_lost = false;
  std::optional<std::string> device_message;
  std::chrono::steady_clock::time_point next_device_check{};

  VoipApp() = default;
  VoipApp(const VoipApp&) = delete;
  VoipApp& operator=(const VoipApp&) = delete;
  // Ends a running session's tasks and the runtime first, then the capture stream, then the
  // playback stream. The configuration is not saved here.
  ~VoipApp();
};

// Reads the configuration (defaults when missing or invalid, nothing written), lists the
// devices once, builds the runtime.
std::unique_ptr<VoipApp> build_app(AudioHost& audio,
                                   std::filesystem::path config_path = kConfigFileName);

// The device of that name among `names`: the exact name, else one that differs only by a
// " (n)" number (the sound system numbers a device it sees again after an unplug).
std::optional<std::string> find_device(const std::vector<std::string>& names,
                                       const std::string& wanted);

// Lists the capture and playback devices again (START does, and the window when a list is
// opened).
void refresh_device_lists(VoipApp& app);

// The device START opens for a configured name: the listed one (find_device), else, for
// "Default" when no device is named so, the system's default device (no name). Empty when
// there is neither.
std::optional<DeviceName> resolve_device(VoipApp& app, DeviceDirection direction,
                                         const std::string& wanted);

// While a session runs, called at every wake-up of the window's loop: notices a device that
// has gone (once: the message and a line on standard error) and, once a second, opens it
// again if it is back.
void watch_devices(VoipApp& app, std::chrono::steady_clock::time_point now);

// Writes the configuration; failures are silent.
void save_config(const VoipApp& app);

// START: saves, lists the devices again and finds both (find_device), opens and starts the
// streams, then the network task. On failure sets `error_message` and leaves no session.
void start_session(VoipApp& app);

// STOP: clears the flags, releases capture then playback, closes the link. When it returns
// the UDP port is free and the light stays off.
void stop_session(VoipApp& app);

}  // namespace velmora
