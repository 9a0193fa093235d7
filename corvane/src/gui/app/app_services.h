// Everything the application object reaches outside itself, handed in at
// construction so tests run it in a temporary folder against fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/link_services.h"
#include "comm/radio_messages.h"
#include "comm/serial_session.h"
#include "comm_network/tcp_client.h"
#include "gui/app/audio/audio_bridge.h"
#include "gui/app/audio/audio_system.h"
#include "gui/app/keyer_state.h"
#include "gui/app/window_commands.h"
#include "support/channel.h"
#include "support/clock.h"
#include "support/console.h"
#include "support/result.h"
#include "support/stop_flag.h"
#include "support/worker_thread.h"

namespace corvane {

struct AppServices {
  std::shared_ptr<Clock> clock = system_clock();
  // Time of day in UTC (the station clock); none: the system clock.
  std::function<std::chrono::system_clock::time_point()> utc_now;
  ConsolePtr console = std_console();
  // Console, clock, waker and port opener handed to the radio-link workers; the
  // waker is how a worker asks the GUI for a frame.
  LinkServices link;
  // Folder of memories.db, info.txt and waterfall_history.bin.
  std::filesystem::path working_dir = ".";
  // The machine's serial ports, in enumeration order.
  std::function<Result<std::vector<std::string>>()> list_serial_ports;
  // Start the worker of a link on a thread of its own, which App then owns.
  std::function<Result<WorkerThread>(SerialSessionParams)> start_serial_session;
  std::function<Result<WorkerThread>(NetworkClientParams)> start_client;
  // Bound into SerialSessionParams::start_server (Server mode).
  ServerStarter start_server;
  // Sets the keyer's device status from its chosen device (audio layer).
  std::function<void(KeyerState&)> resolve_keyer_output_device;
  // Open the RX bridge (radio capture -> PC speakers) and the TX bridge
  // (PC microphone -> radio playback).
  AudioBridgeOpener open_audio_bridge;
  // Sound devices, streams and the keyer's player (device lists, the keyer's
  // output); none: no sound devices at all.
  AudioSystemPtr audio;
  // Opens a web address in the desktop's browser; none: nothing is opened.
  std::function<void(const std::string& url)> open_in_browser;
};

// The services of the real program: the system clock and console, the serial
// ports of the machine, the real workers. `working_dir` is the current folder.
AppServices system_app_services();

}  // namespace corvane
