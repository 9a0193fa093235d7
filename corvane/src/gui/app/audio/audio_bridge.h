// One running audio bridge: a capture stream and a playback stream joined by a
// bounded sample channel. The audio layer implements it; the application object
// only holds it, tests whether it is there, and stops it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/console.h"
#include "support/result.h"

namespace corvane {

class AudioBridge {
 public:
  virtual ~AudioBridge() = default;
  // Pauses both streams so the sound stops before the call returns; releasing
  // the object afterwards ends the streams' threads.
  virtual void pause() = 0;
  // False once a stream has stopped by itself (its device went away); the first
  // call that finds it so reports it as that stream's run-time error.
  virtual bool running() { return true; }
};

using AudioBridgePtr = std::unique_ptr<AudioBridge>;

// RX: the radio's received audio to the PC speakers. TX: the PC microphone to
// the radio's sound device.
enum class BridgeKind { Rx, Tx };

// Opens a bridge from the capture device named `source` to the playback device
// named `destination` (empty names: the system's defaults). The error is the
// bridge's own text for the operator (device not found, format not handled,
// stream failure).
using AudioBridgeOpener = std::function<Result<AudioBridgePtr>(
    BridgeKind kind, const std::string& source, const std::string& destination)>;

class AudioSystem;

// The bridge over an audio layer: resolves both device settings, checks their
// default formats, builds and starts both streams. Run-time stream errors go to
// `console` as error lines.
Result<AudioBridgePtr> open_audio_bridge(AudioSystem& audio, BridgeKind kind,
                                         const std::string& source, const std::string& destination,
                                         ConsolePtr console);

}  // namespace corvane
