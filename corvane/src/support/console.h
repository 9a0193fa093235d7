// The console sink: the program's diagnostic lines, one line each, to standard
// output or standard error. Lines are given without their trailing newline.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

enum class Stream { Out, Err };

class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void line(Stream stream, std::string_view text) = 0;
  void out(std::string_view text) { line(Stream::Out, text); }
  void err(std::string_view text) { line(Stream::Err, text); }
};

// Writes to the process's stdout / stderr, one whole line per call.
class StdConsole final : public ConsoleSink {
 public:
  void line(Stream stream, std::string_view text) override;
};

// Keeps every line (tests). Thread-safe.
class MemoryConsole final : public ConsoleSink {
 public:
  struct Entry {
    Stream stream;
    std::string text;
  };
  void line(Stream stream, std::string_view text) override;
  std::vector<Entry> entries() const;
  std::vector<std::string> lines(Stream stream) const;
  // Number of lines on either stream that contain `needle`.
  std::size_t count_containing(std::string_view needle) const;
  void clear();

 private:
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

using ConsolePtr = std::shared_ptr<ConsoleSink>;

// Process-wide sink writing to the standard streams.
ConsolePtr std_console();

}  // namespace corvane
