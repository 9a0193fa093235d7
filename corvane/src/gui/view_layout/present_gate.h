// Presenting only what changed: a window whose draw output is the same as at
// its last present keeps the picture it shows; rendering and swapping it again
// would cost the renderer (on a software GL driver, most of the program's CPU)
// for nothing. The draw output is compared whole (vertices, indices, commands,
// clip rectangles, textures with their upload count, clear colour, size), so
// any visible change presents. What the window system does to a surface
// (exposed, resized, focus moved, newly shown) forces the next present.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace corvane {

// How many times each texture's pixels were replaced: a draw command that
// shows a texture changes when the texture does, though its id stays.
class TextureVersions {
 public:
  void bump(ImTextureID id) { ++versions_[id]; }
  std::uint64_t of(ImTextureID id) const {
    auto it = versions_.find(id);
    return it == versions_.end() ? 0 : it->second;
  }

 private:
  std::unordered_map<ImTextureID, std::uint64_t> versions_;
};

class PresentGate {
 public:
  // Whether the frame drawn in `data` must be presented: it differs from the
  // last presented one or a present was forced. A true answer counts as
  // presented.
  bool should_present(const ImDrawData* data, const ImVec4& clear_colour,
                      const TextureVersions& textures);
  // The next frame presents whatever it draws.
  void force() { forced_ = true; }
  bool forced() const { return forced_; }

 private:
  std::vector<unsigned char> last_;
  std::vector<unsigned char> next_;
  bool forced_ = true;
};

}  // namespace corvane
