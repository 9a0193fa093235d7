/*
 * Draws the spectrum and waterfall panel and turns the pointer, the wheel and the arrow keys into
 * tuning. A viewport frame is paced first, then put under the floating window rules, drawn from
 * top to bottom, given its key input and last checked for closing. The plots do not tune by
 * themselves: they return a PlotPointer, which scope_panel hands to the actions. The hover
 * position goes through app.scope.hover into the next frame, so both plots and the status line
 * show the same marker.
 */
#include "gui/scope/scope_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/app.h"
#include "gui/app/window_rules.h"
#include "gui/scope/scope_window_actions.h"
#include "gui/scope/scope_window_math.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/frame_pacer.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr Rgba kSpectrumBackground{10, 12, 10, 255};
constexpr Rgba kGridLine{25, 30, 25, 255};
// The translucent lines go through straight_colour when drawn, while the opaque background and
// grid use to_u32.
constexpr Rgba kSpectrumCentreLine{88, 88, 88, 25};
constexpr Rgba kSpectrumCentreMark{0, 230, 118, 255};
constexpr Rgba kMarkerLine{196, 180, 43, 140};
constexpr Rgba kReadoutText{255, 235, 59, 255};
constexpr Rgba kWaterfallCentreMark{255, 87, 34, 255};
constexpr Rgba kWaterfallCentreLine{0, 86, 40, 30};
constexpr Rgba kSectionText{220, 220, 220, 255};
constexpr Rgba kCaptionText{160, 160, 160, 255};
constexpr Rgba kHeaderLight{13, 71, 161, 255};
constexpr Rgba kHeaderDark{0, 230, 118, 255};
// Compared with settings.selected_theme to choose the header's frequency colour, so it has to
// equal the index that setting holds for the light theme.
constexpr std::uint8_t kLightTheme = 3;

// A text whose top edge is centred on `anchor`.
void paint_centred_top(ImVec2 anchor, std::string_view text, FontKind kind, float size,
                       Rgba colour) {
  const float w = text_size(kind, size, text).x;
  paint_text(ImVec2(anchor.x - w * 0.5f, anchor.y), text, kind, size, colour);
}

// Starts a dash at each period and cuts the last one at the bottom: with dash 3 and period 6 over
// a height of 80, the last dash runs from 78 to 80. The period must be above zero, or the loop
// does not end.
void dashed_vertical(ImDrawList* dl, float x, float top, float bottom, float dash, float period,
                     ImU32 colour) {
  for (float y = top; y < bottom; y += period) {
    dl->AddLine(ImVec2(x, y), ImVec2(x, std::min(y + dash, bottom)), colour, 1.0f);
  }
}

// What the plots report of the pointer in this frame.
struct PlotPointer {
  std::optional<float> fraction;  // over the plot
  std::optional<float> click;     // primary click, fraction (unclamped for the waterfall)
  int wheel = 0;                  // +1 up, -1 down, 0 none
};

// Keeps only the sign of the wheel's travel, so however far it is turned within a frame, the VFO
// moves by one step.
int wheel_direction(const GuiContext& gui) {
  const float w = gui.viewport_info().input.wheel_y;
  if (w > 0.0f) return 1;
  if (w < 0.0f) return -1;
  return 0;
}

// Where the pointer hovers over a plot starting at `left`, `width` wide, and
// the wheel turned over it; the hand cursor shows the plot tunes.
PlotPointer hover_pointer(const GuiContext& gui, bool hovered, bool known, float mouse_x,
                          float left, float width) {
  PlotPointer p;
  if (!hovered) return p;
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // Without a valid mouse position there is no fraction, but the wheel is still reported.
  if (known) p.fraction = plot_fraction(mouse_x, left, width);
  p.wheel = wheel_direction(gui);
  return p;
}

// --- header, span, colour settings ---

void scope_stream_toggle(App& app) {
  const bool on = app.scope.stream_enabled;
  // The text names what a press will do, while the state passed after it is the current one.
  if (toggle_button(
          display_tr(app.language_config, on ? "btn_disable_stream" : "btn_enable_stream"), on,
          150.0f, 22.0f)) {
    toggle_scope_stream(app);
  }
}

void scope_header_row(App& app, float width) {
  const std::string caption = display_tr(app.language_config, "lbl_vfo_frequency");
  const std::string freq = scope_header_text(app.settings.frequency);
  // The row is at least as high as the stream button at its right end, which is 22.
  const float height = std::max(22.0f, text_size(FontKind::Monospace, 18.0f, freq).y);
  Row row(width, height);
  row.skip(4.0f);
  row.text(caption, FontKind::Strong, 11.0f, legible_on(kCaptionText, active_theme().panel_bg));
  row.skip(ImGui::GetStyle().ItemSpacing.x);
  row.text(freq, FontKind::Monospace, 18.0f,
           app.settings.selected_theme == kLightTheme ? kHeaderLight : kHeaderDark);
  row.place_right(150.0f, 22.0f);
  scope_stream_toggle(app);
  row.finish();
}

void scope_span_row(App& app, float width) {
  const std::string caption = display_tr(app.language_config, "lbl_span");
  const float fh = ImGui::GetFrameHeight();
  Row row(width, fh);
  row.text(caption, FontKind::Strong, ImGui::GetFontSize(),
           style_text_colour(ChannelRounding::Down));
  row.skip(ImGui::GetStyle().ItemSpacing.x);
  row.place(110.0f, fh);
  ImGui::SetNextItemWidth(110.0f);
  // The pick is kept until the combo box and the row are finished, so the action does not run in
  // the middle of the layout.
  std::optional<std::uint32_t> chosen;
  // EndCombo may be called only when BeginCombo returned true, so it stays inside this block.
  if (ImGui::BeginCombo("##scope_span", span_box_text(app.scope.span).c_str())) {
    for (const SpanChoice& c : kSpanChoices) {
      const std::string text(c.text);
      if (ImGui::Selectable(text.c_str(), app.scope.span == c.span_hz)) chosen = c.span_hz;
    }
    ImGui::EndCombo();
  }
  row.finish();
  if (chosen) select_scope_span(app, *chosen);
}

void palette_combo(App& app, const std::array<std::string, kPaletteCount>& names, float width) {
  const float fh = ImGui::GetFrameHeight();
  Row row(width, fh);
  row.text(display_tr(app.language_config, "lbl_palette"), FontKind::Proportional,
           ImGui::GetFontSize(), style_text_colour(ChannelRounding::Down));
  row.skip(ImGui::GetStyle().ItemSpacing.x);
  row.place(150.0f, fh);
  ImGui::SetNextItemWidth(150.0f);
  // Clamps a palette number past the last one, which keeps names[current] inside the array.
  const std::uint8_t current = std::min<std::uint8_t>(app.scope.palette, kPaletteCount - 1);
  std::optional<std::uint8_t> chosen;
  if (ImGui::BeginCombo("##scope_palette", names[current].c_str())) {
    for (std::uint8_t i = 0; i < kPaletteCount; ++i) {
      // The index as ID keeps two entries apart even when their translated names are equal.
      ImGui::PushID(i);
      if (ImGui::Selectable(names[i].c_str(), current == i)) chosen = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  row.finish();
  if (chosen) select_waterfall_palette(app, *chosen);
}

void scope_level_sliders(App& app, float width) {
  const float fh = ImGui::GetFrameHeight();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const std::string threshold = display_tr(app.language_config, "lbl_noise_threshold");
  const std::string contrast = display_tr(app.language_config, "lbl_contrast");
  const float labels = text_size(FontKind::Proportional, ImGui::GetFontSize(), threshold).x +
                       text_size(FontKind::Proportional, ImGui::GetFontSize(), contrast).x;
  // The two sliders share what the labels, the four gaps and 9 more units leave. With width 500,
  // labels of 150 in total and a gap of 8, each gets (500 - 150 - 32 - 9) / 2 = 154.5. In a narrow
  // window the minimum of 80 wins and the row grows wider than the width given.
  const float slider = std::max(80.0f, (width - labels - 4.0f * gap - 9.0f) * 0.5f);
  // Collects the changes of both sliders, so the image is rebuilt at most once in a frame. The |=
  // always evaluates its right side; a short-circuiting || would leave the second slider undrawn
  // while the first one moves.
  bool changed = false;
  Row row(width, fh);
  row.text(threshold, FontKind::Proportional, ImGui::GetFontSize(),
           style_text_colour(ChannelRounding::Down));
  row.skip(gap);
  row.place(slider, fh);
  ImGui::SetNextItemWidth(slider);
  changed |= ImGui::SliderFloat("##scope_offset", &app.scope.offset, 0.0f, 150.0f, "%.1fdB");
  row.skip(gap);
  row.place(1.0f, fh);
  vertical_separator(1.0f, fh);
  row.skip(gap);
  row.text(contrast, FontKind::Proportional, ImGui::GetFontSize(),
           style_text_colour(ChannelRounding::Down));
  row.skip(gap);
  row.place(slider, fh);
  ImGui::SetNextItemWidth(slider);
  changed |= ImGui::SliderFloat("##scope_gain", &app.scope.gain, 0.5f, 5.0f, "%.2fx");
  row.finish();
  if (changed) app.scope.rebuild_waterfall_image();
}

void scope_colour_settings(App& app, float width) {
  std::array<std::string, kPaletteCount> names;
  for (std::uint8_t i = 0; i < kPaletteCount; ++i)
    names[i] = display_tr(app.language_config, palette_key(i));
  palette_combo(app, names, width);
  vertical_space(4.0f);
  scope_level_sliders(app, width);
}

// --- plots ---

// The spectrum line over the plot's rectangle: shaded areas first as one mesh,
// then the segments above them.
void spectrum_line(ImDrawList* dl, const std::vector<std::uint8_t>& spectrum, ImVec2 min,
                   ImVec2 max) {
  const std::size_t n = spectrum.size();
  // A line needs two points, and the test also keeps n - 1 from wrapping round for an empty
  // spectrum.
  if (n < 2) return;
  const float w = max.x - min.x;
  const float h = max.y - min.y;
  // Each value takes up w / n, so 100 values over a width of 200 lie 2 apart, with the first at 0
  // and the last at 198.
  const float dx = w / static_cast<float>(n);
  auto point = [&](std::size_t i) {
    return ImVec2(min.x + static_cast<float>(i) * dx,
                  max.y - spectrum_level_height(spectrum[i], h));
  };
  const std::size_t segments = n - 1;
  // The triangles have no picture of their own. Sampling the white pixel of the font texture
  // leaves their vertex colours unchanged.
  const ImVec2 uv = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
  // The reservation must match exactly what the loop writes: four corners and two triangles of
  // three indices for each segment. A change to the loop needs the same change here.
  dl->PrimReserve(static_cast<int>(segments * 6), static_cast<int>(segments * 4));
  for (std::size_t i = 0; i < segments; ++i) {
    const SegmentColour c = spectrum_segment_colour(spectrum[i], spectrum[i + 1]);
    // The wash is faintly visible at the line and fully transparent at the plot's lower edge; the
    // colour between the corners is interpolated.
    const ImU32 top = IM_COL32(c.r, c.g, c.b, 40);
    const ImU32 bottom = IM_COL32(c.r, c.g, c.b, 0);
    const ImVec2 a = point(i);
    const ImVec2 b = point(i + 1);
    // Read before the corners are written, because each PrimWriteVtx moves the current index on.
    const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
    dl->PrimWriteVtx(a, uv, top);
    dl->PrimWriteVtx(b, uv, top);
    dl->PrimWriteVtx(ImVec2(b.x, max.y), uv, bottom);
    dl->PrimWriteVtx(ImVec2(a.x, max.y), uv, bottom);
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
  }
  // AddLine makes its own reservation, so it must stay out of the loop that fills the block
  // reserved above.
  for (std::size_t i = 0; i < segments; ++i) {
    const SegmentColour c = spectrum_segment_colour(spectrum[i], spectrum[i + 1]);
    dl->AddLine(point(i), point(i + 1), IM_COL32(c.r, c.g, c.b, 255), 1.5f);
  }
}

// The spectrum's wash and line as one image, painted again only when the
// spectrum or the plot's size changed; the triangles when no texture can be made.
void spectrum_image(GuiContext& gui, ScopeState& scope, ImDrawList* dl, ImVec2 min, ImVec2 max) {
  // The image is painted in framebuffer pixels to stay sharp on a scaled display: a plot 300 wide
  // at scale 2 gets 600 pixels. A scale that is not positive counts as 1.
  const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
  const float sx = scale.x > 0.0f ? scale.x : 1.0f;
  const float sy = scale.y > 0.0f ? scale.y : 1.0f;
  const int width = std::max(1, static_cast<int>(std::lround((max.x - min.x) * sx)));
  const int height = std::max(1, static_cast<int>(std::lround((max.y - min.y) * sy)));
  SpectrumImage& image = scope.spectrum_image;
  if (!image.texture || image.width != width || image.height != height ||
      image.drawn != scope.spectrum) {
    // The line width is scaled as well, so on screen it matches the 1.5 that spectrum_line uses.
    paint_spectrum_image(scope.spectrum, width, height, 1.5f * sx, image.pixels);
    // Hands the texture from the last painting, if there is one, to update_texture so that it can
    // be updated.
    GuiTexture record;
    if (image.texture)
      record.id = reinterpret_cast<void*>(static_cast<std::uintptr_t>(*image.texture));
    record.width = image.texture_width;
    record.height = image.texture_height;
    if (gui.update_texture(record, width, height, image.pixels.data()) && record.id) {
      image.texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record.id));
      image.texture_width = record.width;
      image.texture_height = record.height;
      image.width = width;
      image.height = height;
      // The size and this copy of the spectrum are what the next frame compares with, so they are
      // recorded only after the upload has worked.
      image.drawn = scope.spectrum;
    } else {
      // With no texture recorded, the next frame paints and uploads again; until that works the
      // triangles below stand in.
      image.texture.reset();
      image.drawn.clear();
    }
  }
  if (image.texture) {
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*image.texture)), min,
                 max);
  } else {
    spectrum_line(dl, scope.spectrum, min, max);
  }
}

PlotPointer spectrum_plot(GuiContext& gui, App& app, float marker) {
  // ImGui does not accept an invisible button of zero width, hence the minimum of 1.
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const bool clicked =
      ImGui::InvisibleButton("##scope_spectrum", ImVec2(width, kSpectrumPlotHeight));
  // Claims the wheel for the plot, so turning it over the plot tunes without also scrolling the
  // window.
  ImGui::SetItemUsingMouseWheel();
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float w = max.x - min.x;
  const float h = max.y - min.y;
  ImDrawList* dl = ImGui::GetWindowDrawList();

  // The order of the calls is the stacking order: background, grid, centre line, marker, spectrum
  // and, on top, the readout.
  dl->AddRectFilled(min, max, kSpectrumBackground.to_u32(), 4.0f);
  // Nine lines cut the width into tenths and three cut the height into quarters, so the fifth and
  // the second pass through the middle.
  for (int k = 1; k <= 9; ++k) {
    const float x = min.x + static_cast<float>(k) * w / 10.0f;
    dl->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), kGridLine.to_u32(), 1.0f);
  }
  for (int k = 1; k <= 3; ++k) {
    const float y = min.y + static_cast<float>(k) * h / 4.0f;
    dl->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), kGridLine.to_u32(), 1.0f);
  }
  const float cx = min.x + w / 2.0f;
  dashed_vertical(dl, cx, min.y, max.y, 3.0f, 6.0f, straight_colour(kSpectrumCentreLine));
  paint_centred_top(ImVec2(cx, min.y + 4.0f), "▼", FontKind::Monospace, 9.0f, kSpectrumCentreMark);
  const float mx = min.x + w * marker;
  dl->AddLine(ImVec2(mx, min.y), ImVec2(mx, max.y), straight_colour(kMarkerLine), 1.0f);
  spectrum_image(gui, app.scope, dl, min, max);

  const std::string readout = scope_readout_text(app.settings.frequency, app.scope.span, marker);
  const float tw = text_size(FontKind::Monospace, 10.0f, readout).x;
  paint_text(ImVec2(readout_text_x(min.x, w, marker, tw), min.y + 6.0f), readout,
             FontKind::Monospace, 10.0f, kReadoutText);

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // ImGui marks an absent mouse with an extreme negative position, which must not be turned into a
  // fraction.
  const bool known = ImGui::IsMousePosValid(&mouse);
  PlotPointer p = hover_pointer(gui, hovered, known, mouse.x, min.x, w);
  if (clicked && known) p.click = plot_fraction(mouse.x, min.x, w);
  return p;
}

// Works like spectrum_plot but fills the height left below it, and draws its centre line and
// marker over the image, which would otherwise hide them.
PlotPointer waterfall_plot(GuiContext& gui, App& app, float marker) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size(std::max(1.0f, avail.x), waterfall_height(avail.y));
  const bool clicked = ImGui::InvisibleButton("##scope_waterfall", size);
  ImGui::SetItemUsingMouseWheel();
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const float w = max.x - min.x;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // scope_panel calls this only when a texture exists, so the fallback of 0 does not come into
  // use.
  const auto id = static_cast<std::uintptr_t>(app.scope.texture.value_or(0));
  dl->AddImage(reinterpret_cast<ImTextureID>(id), min, max, ImVec2(0, 0), ImVec2(1, 1),
               IM_COL32(255, 255, 255, 255));

  const float cx = min.x + w / 2.0f;
  paint_centred_top(ImVec2(cx, min.y + 4.0f), "▼", FontKind::Monospace, 9.0f, kWaterfallCentreMark);
  dashed_vertical(dl, cx, min.y, max.y, 4.0f, 8.0f, straight_colour(kWaterfallCentreLine));

  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool known = ImGui::IsMousePosValid(&mouse);
  PlotPointer p = hover_pointer(gui, hovered, known, mouse.x, min.x, w);
  // The clicked fraction is not clamped here: a press inside released just
  // outside still tunes by where it was released.
  if (clicked && known && w > 0.0f) p.click = (mouse.x - min.x) / w;

  const float mx = min.x + w * marker;
  dl->AddLine(ImVec2(mx, min.y), ImVec2(mx, max.y), straight_colour(kMarkerLine), 1.0f);
  return p;
}

// Click and wheel are tested separately, so both take effect when they arrive in the same frame.
// It runs once for each plot.
void apply_pointer(App& app, const PlotPointer& p) {
  if (p.click) scope_click_tune(app, *p.click);
  if (p.wheel != 0) scope_wheel_tune(app, static_cast<float>(p.wheel));
}

void scope_panel(GuiContext& gui, App& app) {
  const float width = ImGui::GetContentRegionAvail().x;
  // What the plots and the status line show follows the pointer of the
  // previous frame; this frame's position is recorded at the end.
  const std::optional<float> previous = app.scope.hover;
  // With no pointer over the plots in the previous frame, the marker rests in the middle.
  const float marker = previous.value_or(0.5f);

  scope_header_row(app, width);
  vertical_space(4.0f);
  scope_span_row(app, width);
  vertical_space(4.0f);
  if (ImGui::CollapsingHeader(
          display_tr(app.language_config, "lbl_waterfall_color_settings").c_str())) {
    scope_colour_settings(app, ImGui::GetContentRegionAvail().x);
  }
  vertical_space(6.0f);
  draw_text(display_tr(app.language_config, "lbl_realtime_fft_spectrum"), FontKind::Proportional,
            11.0f, readable_text(kSectionText));

  const PlotPointer spectrum = spectrum_plot(gui, app, marker);
  apply_pointer(app, spectrum);

  vertical_space(6.0f);
  const std::string history = display_tr(app.language_config, "lbl_waterfall_history");
  const std::string click = display_tr(app.language_config, "lbl_click_to_tune");
  std::string status;
  // The frequency under the pointer is part of the status only when there was a hover. Otherwise a
  // null readout is passed, though the marker still has its resting place.
  if (previous) {
    const std::string readout = scope_readout_text(app.settings.frequency, app.scope.span, marker);
    status =
        scope_status_text(history, display_tr(app.language_config, "lbl_cursor"), click, &readout);
  } else {
    status = scope_status_text(history, "", click, nullptr);
  }
  draw_text(status, FontKind::Proportional, 11.0f, readable_text(kSectionText));

  // Stays empty until a first upload has produced a texture, and then counts as not hovered.
  PlotPointer waterfall;
  if (app.scope.texture) {
    waterfall = waterfall_plot(gui, app, marker);
    apply_pointer(app, waterfall);
  }

  // The waterfall's position goes first and the spectrum's is the fallback. When neither is
  // hovered this clears the hover, and the marker returns to the middle in the next frame.
  app.scope.hover = waterfall.fraction ? waterfall.fraction : spectrum.fraction;
}

}  // namespace

void scope_window_body(GuiContext& gui, App& app) {
  // Uploaded before the panel is drawn, so new rows show in this same frame and the panel's test
  // for a texture sees the result.
  upload_waterfall(gui, app.scope);
  // The group makes the whole panel one item for the layout of whatever follows it.
  ImGui::BeginGroup();
  scope_panel(gui, app);
  ImGui::EndGroup();
}

void scope_window_input(GuiContext& gui, App& app) {
  // Asked after the body has run, so a control that became active in this frame already keeps the
  // arrow keys to itself.
  const bool keyboard_taken = ImGui::GetIO().WantTextInput || ImGui::IsAnyItemActive();
  // The body of this frame is already drawn, so a key that tuned needs another frame to show the
  // new frequency.
  if (scope_arrow_keys(app, gui.viewport_info(), keyboard_taken)) gui.request_redraw();
}

void scope_window_viewport(GuiContext& gui, App& app) {
  // The pacing result is needed by the window rules below, so this comes before them.
  const bool burst = pace_viewport_frame(gui, scope_window_unthrottled(app, gui.viewport_info()));
  const FloatingWindow& rule = floating_window(WindowId::Scope);
  operating_window_rules(app, gui, rule, burst);
  scope_window_body(gui, app);
  scope_window_input(gui, app);
  window_close_rule(app, gui, rule);
}

}  // namespace corvane
