// The station clock's texts for fixed instants: the summer-time changes at
// 01:00 UTC on the last Sundays of March and October, the new year reached
// first in local time, leap days, times before 1970, and the cache that makes
// the texts once per second.
#include "gui/view/clock_texts.h"

#include <gtest/gtest.h>

#include <chrono>

namespace corvane {
namespace {

namespace chr = std::chrono;

struct TextsCase {
  std::uint64_t second;
  const char* utc_time;
  const char* utc_date;
  bool summer;
  const char* local_time;
  const char* local_date;
};

TEST(ClockTexts, FixedInstants) {
  const TextsCase cases[] = {
      // Last Sunday of March 2024 (the 31st): one second before and at 01:00 UTC.
      {1711846799, "00:59:59", "2024-03-31", false, "01:59:59", "2024-03-31"},
      {1711846800, "01:00:00", "2024-03-31", true, "03:00:00", "2024-03-31"},
      // Last Sunday of October 2024 (the 27th).
      {1729990799, "00:59:59", "2024-10-27", true, "02:59:59", "2024-10-27"},
      {1729990800, "01:00:00", "2024-10-27", false, "02:00:00", "2024-10-27"},
      // 2018: 31 March is a Saturday, the change is on the 25th.
      {1521939599, "00:59:59", "2018-03-25", false, "01:59:59", "2018-03-25"},
      {1521939600, "01:00:00", "2018-03-25", true, "03:00:00", "2018-03-25"},
      // Local time reaches the new year first.
      {1704065400, "23:30:00", "2023-12-31", false, "00:30:00", "2024-01-01"},
      // Mid-summer, and the epoch itself.
      {1718452800, "12:00:00", "2024-06-15", true, "14:00:00", "2024-06-15"},
      {0, "00:00:00", "1970-01-01", false, "01:00:00", "1970-01-01"},
  };
  for (const TextsCase& c : cases) {
    const ClockTexts t = clock_texts_at(c.second);
    EXPECT_EQ(t.utc_time, c.utc_time) << c.second;
    EXPECT_EQ(t.utc_date, c.utc_date) << c.second;
    EXPECT_EQ(t.summer, c.summer) << c.second;
    EXPECT_EQ(t.local_time, c.local_time) << c.second;
    EXPECT_EQ(t.local_date, c.local_date) << c.second;
    EXPECT_EQ(t.second, c.second);
  }
}

TEST(ClockTexts, LeapDays) {
  struct Case {
    std::uint64_t second;
    CivilTime expected;
  };
  const Case cases[] = {
      {951825600, {2000, 2, 29, 12, 0, 0}},      // 2000 is divisible by 400
      {1709164800, {2024, 2, 29, 0, 0, 0}},      // 2024 by 4
      {4107542399, {2100, 2, 28, 23, 59, 59}},   // 2100 is not a leap year:
      {4107542400, {2100, 3, 1, 0, 0, 0}},       // the next day is 1 March
      {4102444799, {2099, 12, 31, 23, 59, 59}},  //
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil_from_unix(c.second, 0), c.expected) << c.second;
  }
}

// Every day from 1970 to 2500 at a changing time of day, against the
// standard library's calendar.
TEST(ClockTexts, CivilDatesMatchTheGregorianCalendar) {
  const chr::sys_days end = chr::year(2500) / 1 / 1;
  int n = 0;
  for (chr::sys_days d = chr::year(1970) / 1 / 1; d < end; d += chr::days(1), ++n) {
    const std::uint64_t day_second = static_cast<std::uint64_t>(n) * 7919u % 86400u;
    const std::uint64_t s =
        static_cast<std::uint64_t>(chr::duration_cast<chr::seconds>(d.time_since_epoch()).count()) +
        day_second;
    const chr::year_month_day ymd(d);
    const CivilTime c = civil_from_unix(s, 0);
    ASSERT_EQ(c.year, int(ymd.year())) << s;
    ASSERT_EQ(c.month, int(unsigned(ymd.month()))) << s;
    ASSERT_EQ(c.day, int(unsigned(ymd.day()))) << s;
    ASSERT_EQ(c.hour * 3600 + c.minute * 60 + c.second, int(day_second)) << s;
  }
}

TEST(ClockTexts, LastSundaysMatchTheCalendar) {
  for (int y = 1970; y <= 2400; ++y) {
    for (unsigned m : {3u, 10u}) {
      const chr::year_month_weekday_last last(chr::year(y), chr::month(m),
                                              chr::weekday_last(chr::Sunday));
      const chr::year_month_day ymd{chr::sys_days(last)};
      ASSERT_EQ(last_sunday(y, int(m)), int(unsigned(ymd.day()))) << y << "-" << m;
    }
  }
}

TEST(ClockTexts, OffsetsAddWholeHours) {
  EXPECT_EQ(civil_from_unix(1704065400, 2), (CivilTime{2024, 1, 1, 1, 30, 0}));
  // Far-off seconds still give a date, without running through every year.
  const CivilTime far = civil_from_unix(UINT64_MAX, 0);
  EXPECT_GE(far.year, 2'000'000);
  EXPECT_GE(far.month, 1);
  EXPECT_LE(far.month, 12);
}

TEST(ClockTexts, SystemTimeBefore1970CountsAsTheEpoch) {
  using tp = chr::system_clock::time_point;
  EXPECT_EQ(unix_second_of(tp{} - chr::seconds(5)), 0u);
  EXPECT_EQ(unix_second_of(tp{} + chr::milliseconds(1999)), 1u);
  EXPECT_EQ(unix_second_of(tp{} + chr::seconds(1718452800)), 1718452800u);
  const ClockTexts t = clock_texts_at(unix_second_of(tp{} - chr::hours(30)));
  EXPECT_EQ(t.utc_date, "1970-01-01");
  EXPECT_EQ(t.utc_time, "00:00:00");
  EXPECT_EQ(t.local_time, "01:00:00");
}

TEST(ClockTexts, CacheMakesTheTextsOncePerSecond) {
  ClockCache cache;
  EXPECT_FALSE(cache.texts().has_value());
  EXPECT_TRUE(cache.refresh(1718452800));
  const ClockTexts first = *cache.texts();
  EXPECT_FALSE(cache.refresh(1718452800));
  EXPECT_EQ(*cache.texts(), first);
  EXPECT_TRUE(cache.refresh(1718452801));
  EXPECT_EQ(cache.texts()->utc_time, "12:00:01");
  // A clock set back is followed too.
  EXPECT_TRUE(cache.refresh(1718452700));
  EXPECT_EQ(cache.texts()->utc_time, "11:58:20");
}

}  // namespace
}  // namespace corvane
