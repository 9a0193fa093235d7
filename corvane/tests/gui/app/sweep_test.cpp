/*
 * These tests drive ScopeState, which turns sweeps of level bytes into a running average, a
 * history and a waterfall image. push_sweep() puts the newest sweep first in the history and in
 * the top image row, moving older ones down, while rebuild_waterfall_image() repaints the image
 * from the history. Both rely on pixels holding width times rows entries, so several tests change
 * a size and check that the layout is restored.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/app/scope_state.h"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes flat(std::size_t n, std::uint8_t v) { return Bytes(n, v); }

// Pixel (row, column) of the image.
WaterfallPixel at(const ScopeState& s, std::size_t row, std::size_t col) {
  // Pixels are stored row by row. at() throws for an index past the image, but a column beyond the
  // width would silently read the next row.
  return s.pixels.at(row * s.width + col);
}

bool row_is_black(const ScopeState& s, std::size_t row) {
  for (std::size_t i = 0; i < s.width; ++i) {
    if (at(s, row, i) != kOpaqueBlack) return false;
  }
  return true;
}

// Each sweep moves the average a quarter of the way: three quarters of the old value plus one
// quarter of the new level, starting from 0. Level 200 gives 50, then 37.5 + 50 = 87.5, rounded to
// 88, then 66 + 50 = 116.
TEST(Sweep, SpectrumIsARunningAverageRoundedHalfUp) {
  struct Case {
    std::uint8_t level;
    std::vector<std::uint8_t> after_each;
  };
  // Level 1 stays at 0 because the rounded value is what the next step starts from: 0.25 rounds to
  // 0 every time. An unrounded average would reach 0.58 and show 1 at the third sweep.
  for (const Case& c : {Case{200, {50, 88, 116}}, Case{160, {40, 70, 93}},
                        Case{255, {64, 112, 148}}, Case{1, {0, 0, 0}}}) {
    ScopeState s = ScopeState::with_size(475, 100);
    for (std::uint8_t expected : c.after_each) {
      s.push_sweep(flat(475, c.level));
      ASSERT_EQ(s.spectrum.size(), 475u);
      EXPECT_EQ(s.spectrum.front(), expected) << "level " << int(c.level);
      EXPECT_EQ(s.spectrum.back(), expected);
    }
  }
}

TEST(Sweep, NewTopRowIsTheRawSweepAndOlderRowsScrollDown) {
  ScopeState s = ScopeState::with_size(4, 3);
  s.palette = static_cast<std::uint8_t>(WaterfallPalette::Grayscale);
  const Bytes first = {25, 105, 185, 255};
  const Bytes second = {185, 25, 105, 25};
  s.push_sweep(first);
  s.push_sweep(second);
  for (std::size_t i = 0; i < 4; ++i) {
    // The image takes the raw sweep, not the average kept in spectrum.
    EXPECT_EQ(at(s, 0, i), s.waterfall_colour(second[i])) << i;
    EXPECT_EQ(at(s, 1, i), s.waterfall_colour(first[i])) << i;
  }
  EXPECT_TRUE(row_is_black(s, 2));
  // The history is newest first, so its index equals the image row.
  ASSERT_EQ(s.history.size(), 2u);
  EXPECT_EQ(s.history[0], second);
  EXPECT_EQ(s.history[1], first);
  // Equal sweeps still scroll.
  s.push_sweep(second);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(at(s, 1, i), s.waterfall_colour(second[i]));
    EXPECT_EQ(at(s, 2, i), s.waterfall_colour(first[i]));
  }
}

TEST(Sweep, AnotherWidthResetsImageHistoryAndSpectrum) {
  ScopeState s = ScopeState::with_size(475, 100);
  s.push_sweep(flat(475, 200));
  s.push_sweep(flat(475, 200));
  Bytes wide(500);
  // The cast wraps at 256, so column 499 holds 243.
  for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i);
  s.push_sweep(wide);
  EXPECT_EQ(s.width, 500u);
  EXPECT_EQ(s.pixels.size(), 500u * 100u);
  ASSERT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.history[0], wide);
  // After a change of width the spectrum starts as the sweep itself, not as a quarter of it, since
  // no average of that width exists.
  EXPECT_EQ(s.spectrum, wide);
  for (std::size_t r = 1; r < 100; ++r) ASSERT_TRUE(row_is_black(s, r)) << "row " << r;
  EXPECT_EQ(at(s, 0, 499), s.waterfall_colour(wide[499]));
}

TEST(Sweep, HistoryNeverGrowsPastItsLength) {
  struct Case {
    std::size_t loaded;
    std::size_t after;
  };
  // A push drops one old sweep once the length of 100 is reached, but does not trim an overlong
  // history: 120 loaded sweeps stay 120.
  for (const Case& c : {Case{0, 1}, Case{99, 100}, Case{100, 100}, Case{120, 120}}) {
    ScopeState s = ScopeState::with_size(8, 100);
    // Filled directly, since push_sweep() would not let the history grow past 100.
    for (std::size_t i = 0; i < c.loaded; ++i) s.history.push_back(flat(8, 7));
    s.push_sweep(flat(8, 9));
    EXPECT_EQ(s.history.size(), c.after) << "loaded " << c.loaded;
    EXPECT_EQ(s.history.front(), flat(8, 9));
  }
}

// With one row there is nothing to scroll into. Level 25 is black in this palette, so a black row
// proves that the white sweep was overwritten.
TEST(Sweep, SingleRowIsRepaintedEachTime) {
  ScopeState s = ScopeState::with_size(3, 1);
  s.palette = static_cast<std::uint8_t>(WaterfallPalette::Grayscale);
  s.push_sweep(Bytes{255, 255, 255});
  s.push_sweep(Bytes{25, 25, 25});
  EXPECT_EQ(s.pixels.size(), 3u);
  EXPECT_TRUE(row_is_black(s, 0));
}

TEST(Sweep, EmptyOrOversizedSweepChangesNothing) {
  for (std::size_t n : {std::size_t{0}, std::size_t(kMaxScopeWidth + 1)}) {
    ScopeState s = ScopeState::with_size(475, 100);
    // Cleared first, so that a refused sweep can be seen to leave it alone.
    s.dirty = false;
    s.push_sweep(Bytes(n, 100));
    EXPECT_FALSE(s.dirty) << n;
    EXPECT_EQ(s.width, 475u);
    EXPECT_TRUE(s.history.empty());
  }
}

TEST(Sweep, SizesAreClampedSoNoWriteLeavesTheImage) {
  struct Case {
    std::uint64_t width, rows;
    std::uint64_t want_width, want_rows;
  };
  for (const Case& c : {Case{0, 0, 1, 1}, Case{475, 0, 475, 1},
                        Case{1'000'000, 1'000'000, kMaxScopeWidth, kMaxScopeRows}}) {
    ScopeState s = ScopeState::with_size(c.width, c.rows);
    EXPECT_EQ(s.width, c.want_width);
    EXPECT_EQ(s.rows, c.want_rows);
    EXPECT_EQ(s.pixels.size(), c.want_width * c.want_rows);
    // Five columns differ from each starting width, which forces a new layout while the clamped
    // row count is kept.
    s.push_sweep(flat(5, 200));
    EXPECT_TRUE(s.image_consistent());
    EXPECT_EQ(s.pixels.size(), 5 * c.want_rows);
  }
  // Fields changed behind the record's back are laid out again before any write.
  ScopeState s = ScopeState::with_size(10, 10);
  // rows no longer matches the 100 pixels held, so a push that trusted the fields would work on a
  // wrong layout.
  s.rows = 0;
  s.push_sweep(flat(10, 200));
  EXPECT_TRUE(s.image_consistent());
  s.rows = 50;
  s.rebuild_waterfall_image();
  EXPECT_TRUE(s.image_consistent());
  EXPECT_EQ(s.pixels.size(), 500u);
}

// Image row i comes from history[i]. The second sweep has two levels for four columns and is
// painted black as a whole, and the fourth has no row to go to.
TEST(WaterfallImage, RebuildColoursWholeHistoryRowsOnly) {
  ScopeState s = ScopeState::with_size(4, 3);
  s.palette = static_cast<std::uint8_t>(WaterfallPalette::Grayscale);
  s.history = {Bytes{255, 185, 105, 25}, Bytes{255, 255}, Bytes{105, 105, 105, 105},
               Bytes{255, 255, 255, 255}};
  s.dirty = false;
  s.rebuild_waterfall_image();
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(at(s, 0, 0), make_pixel(255, 255, 255));
  EXPECT_EQ(at(s, 0, 3), kOpaqueBlack);
  EXPECT_TRUE(row_is_black(s, 1)) << "a row of another width is black";
  EXPECT_EQ(at(s, 2, 2), make_pixel(127, 127, 127));
  EXPECT_EQ(s.history.size(), 4u) << "rows beyond the image stay in the history";
  // A palette change recolours every row.
  s.palette = static_cast<std::uint8_t>(WaterfallPalette::Plasma);
  s.rebuild_waterfall_image();
  // Level 25 was black in grayscale; here it takes the dark blue at the low end of Plasma.
  EXPECT_EQ(at(s, 0, 3), make_pixel(13, 8, 135));
}

}  // namespace
}  // namespace corvane
