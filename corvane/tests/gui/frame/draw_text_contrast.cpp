/*
 * Finds the texts in finished ImGui draw data and measures each one's contrast with what lies
 * beneath it. The Reader first indexes the font atlas by texel position, then sorts the triangles
 * into solid fills, images and glyphs in drawing order. Each glyph notes how many fills came
 * before it, so only those count as its background. At the end the fills under each glyph's centre
 * are blended and neighbouring glyphs are joined into runs. Fills and glyphs accumulate in the
 * Reader, so drawn_texts uses a new one for each call.
 */
#include "gui/frame/draw_text_contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace corvane {
namespace {

// Side in pixels of the grid squares that fills are filed under, so a glyph is tested only against
// fills near it. The point (70, 10) is in cell (2, 0).
constexpr float kCell = 32.0f;

ImVec4 to_vec4(ImU32 c) { return ImGui::ColorConvertU32ToFloat4(c); }

ImVec4 lerp3(const ImVec4 c[3], double w0, double w1, double w2) {
  auto ch = [&](float ImVec4::*m) {
    return static_cast<float>(w0 * (c[0].*m) + w1 * (c[1].*m) + w2 * (c[2].*m));
  };
  return ImVec4(ch(&ImVec4::x), ch(&ImVec4::y), ch(&ImVec4::z), ch(&ImVec4::w));
}

// `top` (straight alpha) blended over the opaque `under`.
ImVec4 over(const ImVec4& top, const ImVec4& under) {
  // The result is given alpha 1 so that it can serve as the opaque layer under the next fill.
  // White at alpha 0.5 over black gives 0.5 in each channel.
  const float a = std::clamp(top.w, 0.0f, 1.0f);
  return ImVec4(top.x * a + under.x * (1.0f - a), top.y * a + under.y * (1.0f - a),
                top.z * a + under.z * (1.0f - a), 1.0f);
}

bool inside_clip(const ImVec4& clip, ImVec2 p) {
  // Left and top edges are inside, right and bottom edges outside, so a point on the border of two
  // adjoining rectangles belongs to one of them.
  return p.x >= clip.x && p.x < clip.z && p.y >= clip.y && p.y < clip.w;
}

// One triangle, not a whole shape: a rectangle arrives as two of these. Colours are kept per
// corner so that gradients can be read at any point.
struct Fill {
  ImVec2 p[3];
  ImVec4 c[3];
  ImVec4 clip;
  bool image = false;  // pixels the draw data does not hold
};

struct Under {
  ImVec4 colour;
  bool image = false;
};

// Barycentric weights of `p` in the fill's triangle; false when outside.
bool weights(const Fill& f, ImVec2 p, double& w0, double& w1, double& w2) {
  const double x0 = f.p[0].x, y0 = f.p[0].y;
  const double x1 = f.p[1].x, y1 = f.p[1].y;
  const double x2 = f.p[2].x, y2 = f.p[2].y;
  const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  // The area is twice the triangle's signed area. A flat triangle covers nothing and would lead to
  // a division by almost zero.
  if (std::fabs(area) < 1e-9) return false;
  // Dividing by the signed area gives the same weights for either winding. With corners (0,0),
  // (10,0), (0,10) and p at (2,3), area is 100, w1 is 0.2, w2 is 0.3 and w0 is 0.5.
  w1 = ((p.x - x0) * (y2 - y0) - (x2 - x0) * (p.y - y0)) / area;
  w2 = ((x1 - x0) * (p.y - y0) - (p.x - x0) * (y1 - y0)) / area;
  w0 = 1.0 - w1 - w2;
  // Slightly below zero, so that rounding does not drop a point lying on the edge shared by a
  // rectangle's two triangles.
  constexpr double kEdge = -1e-6;
  return w0 >= kEdge && w1 >= kEdge && w2 >= kEdge;
}

struct GlyphInfo {
  // 0 means the glyph was not found in the atlas index; texts() writes it as '?'.
  unsigned code = 0;
  float size = 0.0f;
};

struct Glyph {
  // Index of the draw list it came from; glyphs of different lists are not joined into one text.
  int list = 0;
  // Size of fills_ when the glyph was read: fills with this index or higher were painted later and
  // are not under it.
  std::size_t fills_before = 0;
  ImVec2 centre;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Left and right at half height: a slanted glyph's quad leans past both.
  float mid_left = 0, mid_right = 0;
  ImVec4 colour;
  GlyphInfo info;
};

std::int64_t pixel_key(int x, int y) {
  // x fills the upper 32 bits and y the lower. Without the mask, a negative y would spread its
  // sign bits over x.
  return (static_cast<std::int64_t>(x) << 32) | (y & 0xffffffff);
}

std::int64_t cell_key(int cx, int cy) { return pixel_key(cx, cy); }

// Encodes one code point in one to four bytes, by its size: 0xE9 becomes C3 A9.
void append_utf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool same_colour(const ImVec4& a, const ImVec4& b) {
  // One and a half steps of an 8-bit channel: values one step apart count as equal, values two
  // steps apart do not.
  constexpr float kStep = 1.5f / 255.0f;
  return std::fabs(a.x - b.x) < kStep && std::fabs(a.y - b.y) < kStep &&
         std::fabs(a.z - b.z) < kStep && std::fabs(a.w - b.w) < kStep;
}

class Reader {
 public:
  Reader(const ImFontAtlas& atlas, ImVec4 base) : atlas_(atlas), base_(base) {
    width_ = atlas.TexWidth;
    height_ = atlas.TexHeight;
    for (const ImFont* font : atlas.Fonts) {
      for (const ImFontGlyph& g : font->Glyphs) {
        // The top-left texel identifies a glyph, because each one has its own place in the atlas.
        // add_glyph rebuilds the same key from the smallest u and v of a drawn quad.
        glyphs_.emplace(pixel_key(to_px(g.U0, width_), to_px(g.V0, height_)),
                        GlyphInfo{g.Codepoint, font->FontSize});
      }
    }
    // ImGui draws untextured shapes with this texel, which is how solid fills are told from
    // glyphs.
    white_ = atlas.TexUvWhitePixel;
    // Anti-aliased strokes sample the baked lines: every width's texels.
    if (!(atlas.Flags & ImFontAtlasFlags_NoBakedLines)) {
      // The box starts inside out, so that the first line's coordinates replace all four bounds.
      lines_ = ImVec4(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
      for (const ImVec4& uv : atlas.TexUvLines) {
        lines_.x = std::min({lines_.x, uv.x, uv.z});
        lines_.y = std::min({lines_.y, uv.y, uv.w});
        lines_.z = std::max({lines_.z, uv.x, uv.z});
        lines_.w = std::max({lines_.w, uv.y, uv.w});
      }
    }
  }

  void read(const ImDrawData& data) {
    for (int l = 0; l < data.CmdListsCount; ++l) read_list(l, *data.CmdLists[l]);
  }

  // Walks the glyphs in drawing order, adding each to the current run or starting a new one. A run
  // ends when the list, text colour, background or line changes.
  std::vector<DrawnText> texts() const {
    std::vector<DrawnText> out;
    const Glyph* last = nullptr;
    for (const Glyph& g : glyphs_seen_) {
      const Under under = fill_under(g);
      const ImVec4 fill = under.colour;
      // The text's own alpha is blended in first, so faded text is measured as it looks on screen
      // and not at its full colour.
      const ImVec4 seen = over(g.colour, fill);
      const double ratio = contrast_ratio(seen, fill);
      // The glyph must overlap the last one vertically and not step back to the left by more than
      // half a pixel, so a wrapped line starts a new text.
      const bool joins =
          last != nullptr && last->list == g.list && same_colour(last->colour, g.colour) &&
          same_colour(out.back().fill, fill) && out.back().over_image == under.image &&
          g.y0 < last->y1 && g.y1 > last->y0 && g.mid_left >= last->mid_left - 0.5f;
      if (!joins) {
        DrawnText t;
        t.colour = g.colour;
        t.seen = seen;
        t.fill = fill;
        t.ratio = ratio;
        t.pos = ImVec2(g.x0, g.y0);
        t.over_image = under.image;
        out.push_back(t);
      } else if (g.mid_left - last->mid_right > 0.15f * std::max(g.info.size, g.y1 - g.y0)) {
        // Spaces leave no quad in the draw data, so a gap wider than 15% of the glyph's size is
        // read as one. At size 20 that means more than 3 pixels.
        out.back().text += ' ';
      }
      DrawnText& t = out.back();
      if (g.info.code != 0) {
        append_utf8(t.text, g.info.code);
      } else {
        t.text += '?';
      }
      t.size = std::max(t.size, g.info.size);
      // A run reports its worst glyph, together with the two colours that gave that ratio.
      if (ratio < t.ratio) {
        t.ratio = ratio;
        t.seen = seen;
        t.fill = fill;
      }
      last = &g;
    }
    return out;
  }

 private:
  // Rounding to whole texels gives equal keys for coordinates that differ only by floating-point
  // error.
  static int to_px(float uv, int size) { return static_cast<int>(std::lround(uv * size)); }

  bool is_white(const ImDrawVert& v) const {
    return std::fabs(v.uv.x - white_.x) < 1e-6f && std::fabs(v.uv.y - white_.y) < 1e-6f;
  }

  bool in_lines(const ImDrawVert& v) const {
    return v.uv.x >= lines_.x && v.uv.x <= lines_.z && v.uv.y >= lines_.y && v.uv.y <= lines_.w;
  }

  void read_list(int list, const ImDrawList& dl) {
    for (const ImDrawCmd& cmd : dl.CmdBuffer) {
      // A callback command carries no triangles to read.
      if (cmd.UserCallback != nullptr) continue;
      const bool atlas_texture = cmd.GetTexID() == atlas_.TexID;
      // Indices are relative to the command's own vertex offset, so both offsets have to be
      // applied.
      const ImDrawIdx* idx = dl.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = dl.VtxBuffer.Data + cmd.VtxOffset;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3] = {&vtx[idx[i]], &vtx[idx[i + 1]], &vtx[idx[i + 2]]};
        // A texture other than the font atlas is an image: where it lies is known, but not its
        // pixels.
        if (!atlas_texture) {
          add_fill(v, cmd.ClipRect, true);
          continue;
        }
        if (is_white(*v[0]) && is_white(*v[1]) && is_white(*v[2])) {
          add_fill(v, cmd.ClipRect, false);
          continue;
        }
        // Strokes drawn from the baked lines are neither text nor background here.
        if (in_lines(*v[0])) continue;
        // A glyph is a quad: (a, b, c) then (a, c, d).
        std::vector<const ImDrawVert*> quad(v, v + 3);
        // For the indices 0,1,2,0,2,3 the second triangle repeats a and c and adds d, vertex 3. It
        // is taken together with the first, so i moves on by three more; otherwise the glyph would
        // be counted twice.
        if (i + 5 < cmd.ElemCount && idx[i + 3] == idx[i] && idx[i + 4] == idx[i + 2]) {
          quad.push_back(&vtx[idx[i + 5]]);
          i += 3;
        }
        add_glyph(list, quad, cmd.ClipRect);
      }
    }
  }

  void add_fill(const ImDrawVert* const v[3], const ImVec4& clip, bool image) {
    Fill f;
    f.image = image;
    for (int k = 0; k < 3; ++k) {
      f.p[k] = v[k]->pos;
      f.c[k] = to_vec4(v[k]->col);
    }
    f.clip = clip;
    const std::size_t index = fills_.size();
    fills_.push_back(f);
    // Only the part inside the clip rectangle is filed in the grid, since the rest never reaches
    // the screen.
    const float x0 = std::max(std::min({f.p[0].x, f.p[1].x, f.p[2].x}), clip.x);
    const float y0 = std::max(std::min({f.p[0].y, f.p[1].y, f.p[2].y}), clip.y);
    const float x1 = std::min(std::max({f.p[0].x, f.p[1].x, f.p[2].x}), clip.z);
    const float y1 = std::min(std::max({f.p[0].y, f.p[1].y, f.p[2].y}), clip.w);
    // A fill that is wholly clipped stays in fills_, so the indices and the glyphs' counts still
    // agree; it is just in no cell.
    if (x1 < x0 || y1 < y0) return;
    for (int cy = static_cast<int>(std::floor(y0 / kCell)); cy <= static_cast<int>(y1 / kCell);
         ++cy) {
      for (int cx = static_cast<int>(std::floor(x0 / kCell)); cx <= static_cast<int>(x1 / kCell);
           ++cx) {
        // Indices are added in rising order, which fill_under relies on to stop early. A fill from
        // x = 20 to 70 goes into columns 0, 1 and 2.
        grid_[cell_key(cx, cy)].push_back(index);
      }
    }
  }

  void add_glyph(int list, const std::vector<const ImDrawVert*>& quad, const ImVec4& clip) {
    Glyph g;
    g.list = list;
    g.fills_before = fills_.size();
    g.colour = to_vec4(quad[0]->col);
    // Fully transparent text is not seen, so it is left out of the results.
    if (g.colour.w <= 0.0f) return;
    g.x0 = g.y0 = FLT_MAX;
    g.x1 = g.y1 = -FLT_MAX;
    float u = FLT_MAX, v = FLT_MAX;
    for (const ImDrawVert* p : quad) {
      g.centre.x += p->pos.x / static_cast<float>(quad.size());
      g.centre.y += p->pos.y / static_cast<float>(quad.size());
      g.x0 = std::min(g.x0, p->pos.x);
      g.y0 = std::min(g.y0, p->pos.y);
      g.x1 = std::max(g.x1, p->pos.x);
      g.y1 = std::max(g.y1, p->pos.y);
      u = std::min(u, p->uv.x);
      v = std::min(v, p->uv.y);
    }
    // The centre decides for the whole glyph: one cut by the clip edge counts only if its centre
    // is visible.
    if (!inside_clip(clip, g.centre)) return;
    g.mid_left = g.x0;
    g.mid_right = g.x1;
    if (quad.size() == 4) {
      // (top-left, top-right, bottom-right, bottom-left)
      g.mid_left = (quad[0]->pos.x + quad[3]->pos.x) * 0.5f;
      g.mid_right = (quad[1]->pos.x + quad[2]->pos.x) * 0.5f;
    }
    const auto found = glyphs_.find(pixel_key(to_px(u, width_), to_px(v, height_)));
    if (found != glyphs_.end()) g.info = found->second;
    glyphs_seen_.push_back(g);
  }

  // Repeats the painting at the glyph's centre: it starts from the base colour and blends on each
  // earlier fill that covers the point, oldest first.
  Under fill_under(const Glyph& g) const {
    Under under{base_, false};
    const auto cell = grid_.find(cell_key(static_cast<int>(std::floor(g.centre.x / kCell)),
                                          static_cast<int>(std::floor(g.centre.y / kCell))));
    if (cell == grid_.end()) return under;
    for (const std::size_t index : cell->second) {
      // Indices rise within a cell, so every one after this was also painted after the glyph.
      if (index >= g.fills_before) break;
      const Fill& f = fills_[index];
      if (!inside_clip(f.clip, g.centre)) continue;
      double w0 = 0, w1 = 0, w2 = 0;
      if (!weights(f, g.centre, w0, w1, w2)) continue;
      // An image's pixels are unknown; fills painted over it count again.
      if (f.image) {
        under.image = true;
        continue;
      }
      const ImVec4 c = lerp3(f.c, w0, w1, w2);
      // A practically opaque fill hides the image beneath it, while a translucent one leaves the
      // result dependent on unknown pixels.
      if (c.w >= 0.99f) under.image = false;
      under.colour = over(c, under.colour);
    }
    return under;
  }

  // Held by reference, so the atlas must outlive the Reader.
  const ImFontAtlas& atlas_;
  // Background colour wherever no fill was painted.
  ImVec4 base_;
  int width_ = 1;
  int height_ = 1;
  ImVec2 white_;
  // Texture coordinates run from 0 to 1, so this box contains none of them and in_lines stays
  // false for an atlas without baked lines.
  ImVec4 lines_{-1, -1, -1, -1};
  std::unordered_map<std::int64_t, GlyphInfo> glyphs_;
  std::vector<Fill> fills_;
  // Cell key to the indices in fills_ of the triangles whose clipped bounding box touches that
  // cell.
  std::unordered_map<std::int64_t, std::vector<std::size_t>> grid_;
  std::vector<Glyph> glyphs_seen_;
};

}  // namespace

// Relative luminance as WCAG defines it: sRGB channels are made linear, then weighted. The weights
// add up to 1, so black gives 0 and white 1. Alpha is ignored, so translucent colours have to be
// blended beforehand.
double relative_luminance(const ImVec4& c) {
  auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.x) + 0.7152 * lin(c.y) + 0.0722 * lin(c.z);
}

double contrast_ratio(const ImVec4& a, const ImVec4& b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter. Results run
  // from 1 for equal colours to 1.05 / 0.05 = 21 for black and white.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::vector<DrawnText> drawn_texts(const ImDrawData& data, const ImFontAtlas& atlas, ImVec4 base) {
  Reader reader(atlas, base);
  reader.read(data);
  return reader.texts();
}

std::string describe_colour(const ImVec4& c, bool with_alpha) {
  auto ch = [](float v) {
    // Clamping keeps each channel within 0 to 255, at most three digits, so the longest text,
    // "(255,255,255,255)", fits the buffer. A value of 0.5 prints as 128.
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  char buffer[32];
  if (with_alpha) {
    std::snprintf(buffer, sizeof buffer, "(%d,%d,%d,%d)", ch(c.x), ch(c.y), ch(c.z), ch(c.w));
  } else {
    std::snprintf(buffer, sizeof buffer, "(%d,%d,%d)", ch(c.x), ch(c.y), ch(c.z));
  }
  return buffer;
}

}  // namespace corvane
