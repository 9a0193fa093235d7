// The spectrum and waterfall record: the smoothed spectrum line, the scrolling
// waterfall image, the history of recent sweeps and the colour settings.
// No GUI here: the uploaded texture is an opaque id that the window fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

// Palette index of `ScopeState::palette`; any value above 6 colours as Grayscale.
enum class WaterfallPalette : std::uint8_t {
  Rainbow = 0,
  Viridis = 1,
  Ice = 2,
  Magma = 3,
  Inferno = 4,
  Plasma = 5,
  Grayscale = 6,
};

// One pixel: bytes r, g, b, a in memory order (0xAABBGGRR as a little-endian word).
using WaterfallPixel = std::uint32_t;
inline constexpr WaterfallPixel kOpaqueBlack = 0xFF000000u;

constexpr WaterfallPixel make_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(b) << 16) |
         (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(r);
}

inline constexpr std::uint64_t kDefaultScopeWidth = 475;
inline constexpr std::uint64_t kDefaultScopeRows = 100;
// Bounds of the image: both at least 1 (a sweep row and a history row need a
// point), and small enough that the image (width x rows x 4 bytes, 64 MiB at most)
// can always be allocated whatever the settings table holds.
inline constexpr std::uint64_t kMaxScopeWidth = 4096;
inline constexpr std::uint64_t kMaxScopeRows = 4096;

using ScopeRow = std::vector<std::uint8_t>;

// The spectrum's wash and line as an image, painted again by the window when
// the spectrum or the plot's size in pixels changes.
struct SpectrumImage {
  // Id of the GPU texture holding `pixels`, and its size; absent until uploaded.
  std::optional<std::uint64_t> texture;
  int texture_width = 0;
  int texture_height = 0;
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  // The spectrum `pixels` show.
  std::vector<std::uint8_t> drawn;
};

struct ScopeState {
  // Id of the GPU texture holding `pixels`; absent until the window first uploads it.
  std::optional<std::uint64_t> texture;
  // What the GUI last recorded of that texture: its size and the window it
  // belongs to (it is updated in place while they hold).
  int texture_width = 0;
  int texture_height = 0;
  std::string texture_viewport;
  SpectrumImage spectrum_image;
  // Smoothed spectrum line, one byte per point.
  std::vector<std::uint8_t> spectrum;
  // The waterfall image, `rows` x `width` pixels, row 0 at the top (newest sweep).
  std::vector<WaterfallPixel> pixels;
  std::uint64_t width = kDefaultScopeWidth;
  std::uint64_t rows = kDefaultScopeRows;
  // Latest sweeps, newest first, each as received.
  std::vector<ScopeRow> history;
  // Pointer over the plot as a fraction of its width, as seen in the previous frame.
  std::optional<float> hover;
  // Centre of the display in Hz (follows App::set_frequency).
  std::uint64_t centre_frequency = 0;
  std::uint32_t span = 50'000;
  float offset = 25.0f;  // noise threshold subtracted before colouring
  float gain = 1.0f;     // contrast
  std::uint8_t palette = 0;
  bool show_window = false;
  bool stream_enabled = false;
  // `pixels` changed since the last upload.
  bool dirty = true;

  // A record laid out for `width` x `rows` (each clamped to 1 .. its maximum):
  // zero spectrum, black image, empty history, dirty.
  static ScopeState with_size(std::uint64_t width, std::uint64_t rows);

  // Clamps the requested size, then lays out a black image and a zero spectrum of
  // that size; the history is kept.
  void resize(std::uint64_t width, std::uint64_t rows);

  // True when `pixels` holds exactly `width` x `rows` entries and both are >= 1.
  bool image_consistent() const;

  // The opaque colour of one amplitude byte under `offset`, `gain` and `palette`.
  WaterfallPixel waterfall_colour(std::uint8_t amplitude) const;

  // Recolours every image row from `history` (row i from history entry i when it
  // is exactly `width` bytes long, else black); sets `dirty`.
  void rebuild_waterfall_image();

  // Takes one complete sweep: smooths the spectrum line, keeps the sweep in the
  // history, scrolls the image down one row and paints the new top row.
  // A sweep of another length lays the record out for it first; an empty sweep
  // or one longer than kMaxScopeWidth changes nothing.
  void push_sweep(std::span<const std::uint8_t> sweep);
};

}  // namespace corvane
