/*
 * Writes diagnostic lines to the standard streams or keeps them in memory, each line under a mutex
 * so that lines from several threads never interleave.
 */
#include "support/console.h"

#include <cstdio>

namespace corvane {

void StdConsole::line(Stream stream, std::string_view text) {
  // Shared by every instance, since stdout and stderr belong to the whole process.
  static std::mutex mu;
  std::lock_guard lock(mu);
  std::FILE* f = stream == Stream::Err ? stderr : stdout;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fputc('\n', f);
  // Flushed per line, so a line is handed to the system before the call returns.
  std::fflush(f);
}

void MemoryConsole::line(Stream stream, std::string_view text) {
  std::lock_guard lock(mu_);
  entries_.push_back({stream, std::string(text)});
}

std::vector<MemoryConsole::Entry> MemoryConsole::entries() const {
  std::lock_guard lock(mu_);
  // A copy, so the caller can walk it while other threads add lines.
  return entries_;
}

std::vector<std::string> MemoryConsole::lines(Stream stream) const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (e.stream == stream) out.push_back(e.text);
  return out;
}

std::size_t MemoryConsole::count_containing(std::string_view needle) const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& e : entries_)
    if (e.text.find(needle) != std::string::npos) ++n;
  return n;
}

void MemoryConsole::clear() {
  std::lock_guard lock(mu_);
  entries_.clear();
}

ConsolePtr std_console() {
  static ConsolePtr c = std::make_shared<StdConsole>();
  return c;
}

}  // namespace corvane
