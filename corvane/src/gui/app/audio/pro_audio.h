// Raising an audio callback thread to the system's professional-audio
// scheduling class. Only Windows has such a class (the multimedia class
// scheduler, task "Pro Audio"); elsewhere the registration is not available
// and nothing is written.
#pragma once

#include <string>

namespace corvane {

struct ProAudioRegistration {
  bool available = false;  // the system has the scheduler
  void* handle = nullptr;  // task handle on success
  std::string error;       // the system's text on failure
};

// Registers the calling thread; returns the outcome.
ProAudioRegistration register_pro_audio_thread();

// Once per thread, at its first audio callback: registers it, writes the
// outcome line where the system has the scheduler, and releases the
// registration when the thread ends.
void register_audio_thread_once();

}  // namespace corvane
