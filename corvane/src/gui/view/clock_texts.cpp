/*
 * Turns a Unix second into the clock's UTC and Central European texts by calendar arithmetic on
 * integers, with no time zone library. The UTC fields come first, because the summer time decision
 * needs them; the decision then picks the offset with which the same second is split again for the
 * local fields. Everything but the cache is a pure function of its arguments. The cache keeps one
 * result and compares seconds before it formats anything.
 */
#include "gui/view/clock_texts.h"

#include <fmt/format.h>

#include <array>
#include <limits>

namespace corvane {

namespace {

constexpr std::uint64_t kSecondsPerDay = 86'400;
// Days in 400 Gregorian years: the calendar repeats after them.
constexpr std::uint64_t kDaysPer400Years = 146'097;

bool leap(std::int64_t y) { return (y % 400 == 0) || (y % 4 == 0 && y % 100 != 0); }

// Only the upper end needs a limit, since years are counted upwards from 1970. The largest 64-bit
// second lies hundreds of thousands of millions of years ahead, far beyond 32 bits.
std::int32_t clamp_year(std::int64_t y) {
  return y > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                      : static_cast<std::int32_t>(y);
}

}  // namespace

CivilTime civil_from_unix(std::uint64_t seconds, std::uint32_t offset_hours) {
  // The offset product is formed in 32 bits, the sum in 64 bits, as unsigned.
  const std::uint64_t t = seconds + static_cast<std::uint32_t>(offset_hours * 3600u);
  std::uint64_t days = t / kSecondsPerDay;
  const std::uint64_t rest = t % kSecondsPerDay;

  // Whole 400-year cycles first, so far-off seconds cost no more than near ones.
  std::int64_t year = 1970 + static_cast<std::int64_t>(days / kDaysPer400Years) * 400;
  days %= kDaysPer400Years;
  // At most 399 turns, as fewer than 146,097 days are left. Starting at 1970 plus a multiple of
  // 400 keeps the leap year pattern right for the years counted here.
  while (days >= 365u + (leap(year) ? 1u : 0u)) {
    days -= 365u + (leap(year) ? 1u : 0u);
    ++year;
  }
  const std::array<std::uint64_t, 12> lengths = {
      31, leap(year) ? 29u : 28u, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::int32_t month = 1;
  // Takes off whole months until the rest fits into one. Day 59 of 1970: less 31 is 28, less 28 is
  // 0, which is below March's 31, so the result is month 3 and, counted from one, day 1.
  for (std::uint64_t len : lengths) {
    if (days < len) break;
    days -= len;
    ++month;
  }
  CivilTime c;
  c.year = clamp_year(year);
  c.month = month;
  c.day = static_cast<std::int32_t>(days) + 1;
  c.hour = static_cast<std::int32_t>(rest / 3600);
  c.minute = static_cast<std::int32_t>((rest / 60) % 60);
  c.second = static_cast<std::int32_t>(rest % 60);
  return c;
}

std::int32_t last_sunday(std::int32_t year, std::int32_t month) {
  // Weekday of the 31st by Zeller's congruence: 0 Saturday, 1 Sunday, ...
  // c = 31 + floor(13 (m + 1) / 5).
  const std::int64_t y = year;
  // The formula's month term, worked out for the two months in use: 31 + 10 for March and 31 + 28
  // for October. Any month other than 3 is treated as October.
  const std::int64_t c = month == 3 ? 41 : 59;
  const std::int64_t k = y % 100;
  const std::int64_t j = y / 100;
  const std::int64_t w = (c + k + k / 4 + y / 400 + 5 * j) % 7;
  // Steps back from the 31st to the Sunday on or before it. For March 2024 w is 176 % 7 = 1, a
  // Sunday, so the 31st stands; for October 2024 w is 194 % 7 = 5, a Thursday, which goes back 4
  // days to the 27th.
  return static_cast<std::int32_t>(31 - ((w + 6) % 7));
}

bool is_summer_time(const CivilTime& utc) {
  const std::int32_t m = utc.month;
  if (m >= 4 && m <= 9) return true;
  // Past this point only March and October are left, the two months last_sunday can handle.
  if (m != 3 && m != 10) return false;
  const std::int32_t l = last_sunday(utc.year, m);
  // The change is at 01:00 UTC on both Sundays.
  if (m == 3) return utc.day > l || (utc.day == l && utc.hour >= 1);
  return utc.day < l || (utc.day == l && utc.hour == 0);
}

std::uint64_t unix_second_of(std::chrono::system_clock::time_point t) {
  const auto since = t.time_since_epoch();
  // A negative count would become a huge number in the unsigned result, so it is caught before the
  // cast.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

ClockTexts clock_texts_at(std::uint64_t unix_second) {
  const CivilTime u = civil_from_unix(unix_second, 0);
  const bool summer = is_summer_time(u);
  const CivilTime l = civil_from_unix(unix_second, summer ? 2 : 1);
  const auto time_of = [](const CivilTime& c) {
    return fmt::format("{:02}:{:02}:{:02}", c.hour, c.minute, c.second);
  };
  const auto date_of = [](const CivilTime& c) {
    return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
  };
  return ClockTexts{time_of(u), time_of(l), date_of(u), date_of(l), unix_second, summer};
}

bool ClockCache::refresh(std::uint64_t unix_second) {
  if (texts_ && texts_->second == unix_second) return false;
  texts_ = clock_texts_at(unix_second);
  return true;
}

}  // namespace corvane
