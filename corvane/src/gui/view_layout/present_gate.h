// Presenting only what changed: a window whose draw output is the same as at
// its last present keeps the picture it shows; rendering and swapping it again
// would cost the renderer (on a software GL driver, most of the program's CPU)
// for nothing. The draw output is compared whole (vertices, indices, commands,
// clip rectangles, textures with their upload count, clear colour, size), so
// any visible change presents. What the window system does to a surface
// (exposed, resized, focus moved, newly shown) forces the next present.
//
// A present also says where the picture changed: the rectangle holding every
// triangle that differs from the last present (where it was and where it is
// now), so a painter that keeps the window's last picture repaints that part
// alone.
#pragma once

#include <imgui.h>

#include <array>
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

// The part of a window to paint again: all of it, or a few rectangles in
// points relative to the window's top-left corner (x1, y1, x2, y2) that hold
// every change; none when the change covers no pixel. Changes close to each
// other share a rectangle.
struct ChangedArea {
  static constexpr int kMaxRects = 4;
  bool whole = true;
  std::array<ImVec4, kMaxRects> rects{};
  int count = 0;

  // Adds a changed box, joining it to a rectangle it meets or nearly meets,
  // or, with every rectangle in use, to the one it enlarges least.
  void add(const ImVec4& box);
  // The box around every rectangle (empty: x1 == x2).
  ImVec4 bounds() const;
};

class PresentGate {
 public:
  // Whether the frame drawn in `data` must be presented: it differs from the
  // last presented one or a present was forced. A true answer counts as
  // presented; changed() then tells where.
  bool should_present(const ImDrawData* data, const ImVec4& clear_colour,
                      const TextureVersions& textures);
  const ChangedArea& changed() const { return changed_; }
  // The next frame presents whatever it draws, all of it.
  void force() { forced_ = true; }
  bool forced() const { return forced_; }

  struct Command {
    ImVec4 clip;
    ImTextureID texture;
    std::uint64_t version;
    unsigned int vertex_offset;
    unsigned int index_offset;
    unsigned int count;
    ImDrawCallback callback;
    void* callback_data;
  };
  struct List {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Command> commands;
  };
  struct Frame {
    bool valid = false;
    ImVec4 clear{};
    ImVec2 origin{};
    ImVec2 size{};
    ImVec2 scale{};
    std::vector<List> lists;
  };

 private:
  Frame last_;
  Frame spare_;  // the frame before, whose buffers the next copy reuses
  ChangedArea changed_;
  bool forced_ = true;
};

}  // namespace corvane
