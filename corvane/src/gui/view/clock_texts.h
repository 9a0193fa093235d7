// Station clock texts: UTC and Central European time (CET, UTC+1, in winter;
// CEST, UTC+2, from 01:00 UTC on the last Sunday of March to 01:00 UTC on the
// last Sunday of October), worked out from the UTC second alone. The
// computer's own time zone is never consulted.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

struct CivilTime {
  std::int32_t year = 1970;
  std::int32_t month = 1;
  std::int32_t day = 1;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Gregorian date and time of the Unix second `seconds` plus `offset_hours`.
CivilTime civil_from_unix(std::uint64_t seconds, std::uint32_t offset_hours);

// Day of the month (25..31) of the last Sunday of March (3) or October (10).
std::int32_t last_sunday(std::int32_t year, std::int32_t month);

// Whether the UTC instant `utc` lies in European summer time.
bool is_summer_time(const CivilTime& utc);

// The Unix second of a system time, truncated; 0 before 1970.
std::uint64_t unix_second_of(std::chrono::system_clock::time_point t);

// What the clock shows for one Unix second.
struct ClockTexts {
  std::string utc_time;    // "HH:MM:SS"
  std::string local_time;  // Central European
  std::string utc_date;    // "YYYY-MM-DD"
  std::string local_date;
  std::uint64_t second = 0;  // the Unix second the texts were made for
  bool summer = false;       // local texts are CEST (UTC+2), else CET (UTC+1)
  friend bool operator==(const ClockTexts&, const ClockTexts&) = default;
};

ClockTexts clock_texts_at(std::uint64_t unix_second);

// The texts of the last second shown, made afresh only when the second
// changes (also when the clock was set back).
class ClockCache {
 public:
  // Brings the texts to `unix_second`; true when they had to be made.
  bool refresh(std::uint64_t unix_second);
  // Empty before the first refresh.
  const std::optional<ClockTexts>& texts() const { return texts_; }
  void clear() { texts_.reset(); }

 private:
  std::optional<ClockTexts> texts_;
};

}  // namespace corvane
