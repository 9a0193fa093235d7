/*
 * Puts an audio thread into the Windows "Pro Audio" scheduling class and takes it out again when
 * the thread ends. A thread-local record carries the handle from the first callback to its own
 * destructor, which runs on the same thread, as the revert call requires.
 */
#include "gui/app/audio/pro_audio.h"

#include "support/console.h"

#ifdef _WIN32
#include <avrt.h>
#include <windows.h>
#endif

namespace corvane {
namespace {

// Held by each audio thread from its first callback until it ends.
struct ThreadRecord {
  bool registered = false;
  void* handle = nullptr;
  ~ThreadRecord() {
#ifdef _WIN32
    if (handle != nullptr && AvRevertMmThreadCharacteristics(static_cast<HANDLE>(handle))) {
      std_console()->out("Windows MMCSS: Thread libere et sorti du mode multimedial.");
    }
#endif
  }
};

}  // namespace

ProAudioRegistration register_pro_audio_thread() {
  ProAudioRegistration r;
#ifdef _WIN32
  r.available = true;
  DWORD task_index = 0;
  HANDLE h = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
  if (h != nullptr) {
    r.handle = h;
  } else {
    r.error = std::to_string(GetLastError());
  }
#endif
  return r;
}

void register_audio_thread_once() {
  thread_local ThreadRecord record;
  if (record.registered) return;
  // Set before the attempt, so a failed registration is not retried and its error line not
  // repeated at every callback.
  record.registered = true;
  const ProAudioRegistration r = register_pro_audio_thread();
  if (!r.available) return;
  if (r.handle != nullptr) {
    record.handle = r.handle;
    std_console()->out("Windows MMCSS: Thread associe a la classe \"Pro Audio\" avec succes.");
  } else {
    std_console()->err("Windows MMCSS: Echec de l'association (avrt.dll). Erreur: " + r.error);
  }
}

}  // namespace corvane
