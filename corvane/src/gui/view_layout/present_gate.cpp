#include "gui/view_layout/present_gate.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {
namespace {

using Command = PresentGate::Command;
using List = PresentGate::List;
using Frame = PresentGate::Frame;

bool same_vec2(const ImVec2& a, const ImVec2& b) { return a.x == b.x && a.y == b.y; }
bool same_vec4(const ImVec4& a, const ImVec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

Command command_of(const ImDrawCmd& cmd, const TextureVersions& textures) {
  return Command{cmd.ClipRect,  cmd.TextureId, textures.of(cmd.TextureId), cmd.VtxOffset,
                 cmd.IdxOffset, cmd.ElemCount, cmd.UserCallback,           cmd.UserCallbackData};
}

// What a command paints with: the same triangles under another clip or
// texture paint other pixels.
bool same_state(const Command& a, const Command& b) {
  return same_vec4(a.clip, b.clip) && a.texture == b.texture && a.version == b.version &&
         a.callback == b.callback && a.callback_data == b.callback_data;
}

bool same_command(const Command& a, const Command& b) {
  return same_state(a, b) && a.vertex_offset == b.vertex_offset &&
         a.index_offset == b.index_offset && a.count == b.count;
}

template <typename T>
bool same_items(const std::vector<T>& kept, const ImVector<T>& now) {
  return kept.size() == static_cast<std::size_t>(now.Size) &&
         (kept.empty() || std::memcmp(kept.data(), now.Data, kept.size() * sizeof(T)) == 0);
}

bool same_list(const List& kept, const ImDrawList& now, const TextureVersions& textures) {
  if (!same_items(kept.vertices, now.VtxBuffer) || !same_items(kept.indices, now.IdxBuffer) ||
      kept.commands.size() != static_cast<std::size_t>(now.CmdBuffer.Size)) {
    return false;
  }
  for (std::size_t i = 0; i < kept.commands.size(); ++i) {
    if (!same_command(kept.commands[i], command_of(now.CmdBuffer[static_cast<int>(i)], textures))) {
      return false;
    }
  }
  return true;
}

bool same_frame(const Frame& kept, const ImDrawData* data, const ImVec4& clear,
                const TextureVersions& textures) {
  if (!kept.valid || !same_vec4(kept.clear, clear)) return false;
  const bool drawn = data && data->Valid;
  if (!drawn) return kept.lists.empty() && same_vec2(kept.size, ImVec2(0.0f, 0.0f));
  if (!same_vec2(kept.origin, data->DisplayPos) || !same_vec2(kept.size, data->DisplaySize) ||
      !same_vec2(kept.scale, data->FramebufferScale) ||
      kept.lists.size() != static_cast<std::size_t>(data->CmdListsCount)) {
    return false;
  }
  for (int i = 0; i < data->CmdListsCount; ++i) {
    if (!same_list(kept.lists[static_cast<std::size_t>(i)], *data->CmdLists[i], textures)) {
      return false;
    }
  }
  return true;
}

// Fills `f` (keeping its buffers' room) with a copy of the frame.
void copy_frame(const ImDrawData* data, const ImVec4& clear, const TextureVersions& textures,
                Frame& f) {
  f.valid = true;
  f.clear = clear;
  f.origin = f.size = f.scale = ImVec2(0.0f, 0.0f);
  if (!data || !data->Valid) {
    f.lists.clear();
    return;
  }
  f.origin = data->DisplayPos;
  f.size = data->DisplaySize;
  f.scale = data->FramebufferScale;
  f.lists.resize(static_cast<std::size_t>(data->CmdListsCount));
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList& from = *data->CmdLists[i];
    List& to = f.lists[static_cast<std::size_t>(i)];
    to.vertices.assign(from.VtxBuffer.begin(), from.VtxBuffer.end());
    to.indices.assign(from.IdxBuffer.begin(), from.IdxBuffer.end());
    to.commands.clear();
    for (const ImDrawCmd& cmd : from.CmdBuffer) to.commands.push_back(command_of(cmd, textures));
  }
}

// A triangle of a list: its command and where its three indices start.
struct Triangle {
  unsigned int command;
  unsigned int at;
};

// The list's triangles in painting order; false when a command cannot be
// followed (a callback, an index out of the list).
bool triangles_of(const List& list, std::vector<Triangle>& out) {
  out.clear();
  for (std::size_t c = 0; c < list.commands.size(); ++c) {
    const Command& cmd = list.commands[c];
    if (cmd.callback) return false;
    if (static_cast<std::size_t>(cmd.index_offset) + cmd.count > list.indices.size()) return false;
    for (unsigned int k = 0; k + 3 <= cmd.count; k += 3) {
      for (unsigned int j = 0; j < 3; ++j) {
        if (static_cast<std::size_t>(list.indices[cmd.index_offset + k + j]) + cmd.vertex_offset >=
            list.vertices.size()) {
          return false;
        }
      }
      out.push_back(Triangle{static_cast<unsigned int>(c), cmd.index_offset + k});
    }
  }
  return true;
}

const ImDrawVert& corner(const List& list, const Triangle& t, unsigned int j) {
  return list.vertices[list.indices[t.at + j] + list.commands[t.command].vertex_offset];
}

bool same_triangle(const List& a, const Triangle& x, const List& b, const Triangle& y) {
  if (!same_state(a.commands[x.command], b.commands[y.command])) return false;
  for (unsigned int j = 0; j < 3; ++j) {
    if (std::memcmp(&corner(a, x, j), &corner(b, y, j), sizeof(ImDrawVert)) != 0) return false;
  }
  return true;
}

// Adds the pixels a triangle can touch to `area`: its corners' box inside its
// clip rectangle, relative to the window's corner `o`.
void add_triangle(const List& list, const Triangle& t, ImVec2 o, ChangedArea& area) {
  const ImVec2 a = corner(list, t, 0).pos;
  const ImVec2 b = corner(list, t, 1).pos;
  const ImVec2 c = corner(list, t, 2).pos;
  const ImVec4& clip = list.commands[t.command].clip;
  const float x1 = std::max(std::min({a.x, b.x, c.x}), clip.x);
  const float y1 = std::max(std::min({a.y, b.y, c.y}), clip.y);
  const float x2 = std::min(std::max({a.x, b.x, c.x}), clip.z);
  const float y2 = std::min(std::max({a.y, b.y, c.y}), clip.w);
  if (!(x1 < x2) || !(y1 < y2)) return;
  area.add(ImVec4(x1 - o.x, y1 - o.y, x2 - o.x, y2 - o.y));
}

// Where the new frame differs from the kept one, when both have the same
// shape (size, origin, lists). Per list, with as many triangles as before,
// every triangle that differs from the one at its place, as it was and as it
// is; otherwise the triangles between the longest alike beginning and the
// longest alike end, old and new. A pixel outside these is covered by the
// same triangles in the same order in both frames.
ChangedArea changed_between(const Frame& old_frame, const Frame& new_frame) {
  ChangedArea whole;
  if (!old_frame.valid || !same_vec4(old_frame.clear, new_frame.clear) ||
      !same_vec2(old_frame.origin, new_frame.origin) ||
      !same_vec2(old_frame.size, new_frame.size) || !same_vec2(old_frame.scale, new_frame.scale) ||
      old_frame.lists.size() != new_frame.lists.size()) {
    return whole;
  }
  ChangedArea changed;
  changed.whole = false;
  const ImVec2 o = new_frame.origin;
  std::vector<Triangle> old_triangles;
  std::vector<Triangle> new_triangles;
  for (std::size_t i = 0; i < new_frame.lists.size(); ++i) {
    const List& a = old_frame.lists[i];
    const List& b = new_frame.lists[i];
    if (!triangles_of(a, old_triangles) || !triangles_of(b, new_triangles)) return whole;
    const std::size_t na = old_triangles.size();
    const std::size_t nb = new_triangles.size();
    if (na == nb) {
      for (std::size_t t = 0; t < na; ++t) {
        if (same_triangle(a, old_triangles[t], b, new_triangles[t])) continue;
        add_triangle(a, old_triangles[t], o, changed);
        add_triangle(b, new_triangles[t], o, changed);
      }
      continue;
    }
    const std::size_t shorter = std::min(na, nb);
    std::size_t head = 0;
    while (head < shorter && same_triangle(a, old_triangles[head], b, new_triangles[head])) ++head;
    std::size_t tail = 0;
    while (head + tail < shorter &&
           same_triangle(a, old_triangles[na - 1 - tail], b, new_triangles[nb - 1 - tail])) {
      ++tail;
    }
    for (std::size_t t = head; t < na - tail; ++t) add_triangle(a, old_triangles[t], o, changed);
    for (std::size_t t = head; t < nb - tail; ++t) add_triangle(b, new_triangles[t], o, changed);
  }
  return changed;
}

// Boxes this close (in points) share a rectangle: painting the gap costs less
// than a rectangle more.
constexpr float kJoinDistance = 8.0f;

ImVec4 united(const ImVec4& a, const ImVec4& b) {
  return ImVec4(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w));
}

float area_of(const ImVec4& r) { return (r.z - r.x) * (r.w - r.y); }

bool near(const ImVec4& a, const ImVec4& b) {
  return a.x <= b.z + kJoinDistance && b.x <= a.z + kJoinDistance && a.y <= b.w + kJoinDistance &&
         b.y <= a.w + kJoinDistance;
}

}  // namespace

void ChangedArea::add(const ImVec4& box) {
  int into = -1;
  for (int i = 0; i < count && into < 0; ++i) {
    if (near(rects[static_cast<std::size_t>(i)], box)) into = i;
  }
  if (into < 0 && count < kMaxRects) {
    rects[static_cast<std::size_t>(count++)] = box;
    return;
  }
  if (into < 0) {
    float least = 0.0f;
    for (int i = 0; i < count; ++i) {
      const ImVec4& r = rects[static_cast<std::size_t>(i)];
      const float growth = area_of(united(r, box)) - area_of(r);
      if (into < 0 || growth < least) {
        into = i;
        least = growth;
      }
    }
  }
  rects[static_cast<std::size_t>(into)] = united(rects[static_cast<std::size_t>(into)], box);
  // The grown rectangle may now meet others: they join it.
  for (int i = 0; i < count;) {
    if (i != into &&
        near(rects[static_cast<std::size_t>(i)], rects[static_cast<std::size_t>(into)])) {
      rects[static_cast<std::size_t>(into)] =
          united(rects[static_cast<std::size_t>(into)], rects[static_cast<std::size_t>(i)]);
      rects[static_cast<std::size_t>(i)] = rects[static_cast<std::size_t>(count - 1)];
      if (into == count - 1) into = i;
      --count;
      i = 0;
      continue;
    }
    ++i;
  }
}

ImVec4 ChangedArea::bounds() const {
  if (count == 0) return ImVec4(0.0f, 0.0f, 0.0f, 0.0f);
  ImVec4 b = rects[0];
  for (int i = 1; i < count; ++i) b = united(b, rects[static_cast<std::size_t>(i)]);
  return b;
}

bool PresentGate::should_present(const ImDrawData* data, const ImVec4& clear_colour,
                                 const TextureVersions& textures) {
  if (!forced_ && same_frame(last_, data, clear_colour, textures)) return false;
  copy_frame(data, clear_colour, textures, spare_);
  changed_ = forced_ ? ChangedArea{} : changed_between(last_, spare_);
  std::swap(last_, spare_);
  forced_ = false;
  return true;
}

}  // namespace corvane
