// One running audio bridge: a capture stream and a playback stream joined by a
// bounded sample channel. The audio layer implements it; the application object
// only holds it, tests whether it is there, and stops it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/result.h"

namespace corvane {

class AudioBridge {
 public:
  virtual ~AudioBridge() = default;
  // Pauses both streams so the sound stops before the call returns; releasing
  // the object afterwards ends the streams' threads.
  virtual void pause() = 0;
};

using AudioBridgePtr = std::unique_ptr<AudioBridge>;

// Opens a bridge from the capture device named `source` to the playback device
// named `destination` (empty names: the system's defaults). The error is a text
// for the operator (device not found, format not handled, stream failure).
using AudioBridgeOpener = std::function<Result<AudioBridgePtr>(const std::string& source,
                                                               const std::string& destination)>;

}  // namespace corvane
