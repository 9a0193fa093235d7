#include "gui/view/status_bar.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "comm_network/own_address.h"
#include "gui/app/app.h"
#include "gui/app/app_version.h"
#include "gui/view/status_bar_actions.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/widgets.h"

namespace corvane {

namespace {

constexpr float kGap = 4.0f;
constexpr float kSeparatorWidth = 12.0f;
constexpr float kSeparatorHeight = 16.0f;

constexpr Rgba kVersionGrey{96, 96, 96, 255};
constexpr Rgba kPanicPressed{154, 21, 21, 255};
constexpr Rgba kPanicHover{211, 47, 47, 255};
constexpr Rgba kPanicIdle{183, 28, 28, 255};
constexpr Rgba kPanicOutline{110, 110, 110, 40};  // premultiplied
constexpr Rgba kBannerText{38, 38, 43, 255};
constexpr Rgba kStatusLineText{175, 175, 180, 255};
constexpr float kStatusLineGap = 12.0f;

// Items added from the right edge of a row towards its left.
class RightToLeft {
 public:
  RightToLeft() {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    top_ = pos.y;
    x_ = pos.x + ImGui::GetContentRegionAvail().x;
  }
  void place(float w, float h) {
    x_ -= w;
    ImGui::SetCursorScreenPos(ImVec2(x_, top_ + (kStatusRowHeight - h) * 0.5f));
    x_ -= kGap;
  }
  void separator() {
    place(kSeparatorWidth, kSeparatorHeight);
    vertical_separator(kSeparatorWidth, kSeparatorHeight);
  }
  // Left edge of the last item placed.
  float left() const { return x_ + kGap; }

 private:
  float top_;
  float x_;
};

bool standard_button(RightToLeft& row, const std::string& text) {
  const std::string label = display_text(text);
  const ImVec2 size(ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f,
                    ImGui::GetFrameHeight());
  row.place(size.x, size.y);
  return ImGui::Button(label.c_str(), size);
}

// Painted by the bar itself: a red rounded button that resets the layout.
void panic_button(RightToLeft& row, App& app) {
  const ImVec2 kSize(90.0f, 22.0f);
  row.place(kSize.x, kSize.y);
  const bool clicked = ImGui::InvisibleButton("##panic", kSize);
  const bool hovered = ImGui::IsItemHovered();
  Rgba fill = kPanicIdle;
  if (clicked) {
    fill = kPanicPressed;
  } else if (hovered) {
    fill = kPanicHover;
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(min, max, fill.to_u32(), 4.0f);
  dl->AddRect(min, max, straight_colour(kPanicOutline), 4.0f, 0, 1.0f);
  const std::string label =
      display_text(fmt::format("! {} !", tr(app.language_config, "btn_panic")));
  const ImVec2 ts = text_size(FontKind::Proportional, 11.0f, label);
  paint_text(ImVec2((min.x + max.x - ts.x) * 0.5f, (min.y + max.y - ts.y) * 0.5f), label,
             FontKind::Proportional, 11.0f, Rgba{255, 255, 255, 255});
  if (clicked) panic_reset(app);
}

// A power toggle of 85 x 22; `enabled` false draws it faded and ignores clicks.
bool power_button(RightToLeft& row, std::string_view text, bool active, bool enabled) {
  row.place(85.0f, 22.0f);
  ImGui::BeginDisabled(!enabled);
  const bool clicked = toggle_button(text, active, 85.0f, 22.0f);
  ImGui::EndDisabled();
  if (!enabled) {
    // The themed button paints fixed colours; a veil of the window colour fades it.
    ImVec4 veil = ImGui::GetStyleColorVec4(ImGuiCol_WindowBg);
    veil.w = 0.55f;
    ImGui::GetWindowDrawList()->AddRectFilled(
        ImGui::GetItemRectMin(),
        ImVec2(ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y + 1.5f),
        ImGui::ColorConvertFloat4ToU32(veil), 4.0f);
  }
  return clicked && enabled;
}

// The main bar is a strip of fixed size, and a tooltip cannot leave its
// window: the full texts are wrapped across the whole strip and cover it. The
// message comes first, the connection text only when the row had to shorten
// it; when the lines are still too many for the strip, the font shrinks until
// they fit, down to a size that stays legible.
void status_tooltip(const std::string& connection, bool connection_shortened,
                    const std::string& message) {
  const ImVec2 kPadding(6.0f, 1.0f);
  constexpr float kSmallestScale = 0.7f;
  const ImGuiViewport* strip = ImGui::GetMainViewport();
  const float wrap = std::max(1.0f, strip->WorkSize.x - 2.0f * kPadding.x);
  const float room = std::max(1.0f, strip->WorkSize.y - 2.0f * kPadding.y);
  std::string text = message;
  if (connection_shortened || message.empty()) {
    text = message.empty() ? connection : message + "\n" + connection;
  }
  const float height = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y;
  // Narrower glyphs make fewer lines as well as lower ones: the height at a
  // scale is at most scale times the height at full size.
  const float scale = height > room ? std::max(kSmallestScale, room / height) : 1.0f;
  ImGui::SetNextWindowPos(strip->WorkPos);
  ImGui::SetNextWindowSize(strip->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kPadding);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  ImGui::BeginTooltip();
  ImGui::SetWindowFontScale(scale);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
  ImGui::PopStyleVar(2);
}

void end_row(float left, float top) {
  ImGui::SetCursorScreenPos(ImVec2(left, top));
  ImGui::Dummy(ImVec2(0.0f, kStatusRowHeight));
}

}  // namespace

StatusRowLayout status_bar(GuiContext& gui, App& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float font_size = ImGui::GetFontSize();
  StatusRowLayout layout;

  // The connection bar first: the texts end where the bar begins.
  layout.bar_left = app.link_up ? connect_bar_online(gui, app) : connect_bar_offline(gui, app);
  ImGui::SetCursorScreenPos(start);

  Row row(ImGui::GetContentRegionAvail().x, kStatusRowHeight);
  row.place(130.0f, 22.0f);
  if (toggle_button(tr(app.language_config, "menu_file"), app.settings.show_menu_window, 130.0f,
                    22.0f)) {
    toggle_menu(app);
  }
  row.skip(kGap);
  row.place(kSeparatorWidth, kSeparatorHeight);
  vertical_separator(kSeparatorWidth, kSeparatorHeight);
  row.skip(kGap);
  row.text(fmt::format("v{}", app_version()), FontKind::Proportional, font_size,
           legible_on(kVersionGrey, kStatusPanelFill));
  row.skip(kGap);
  row.place(kSeparatorWidth, kSeparatorHeight);
  vertical_separator(kSeparatorWidth, kSeparatorHeight);
  row.skip(kGap);
  row.place(14.0f, 14.0f);
  status_led(status_led_lit(app));
  row.skip(2.0f);
  // The own address is looked up on first use, which is the first frame that
  // shows a Server-mode text.
  const std::string address =
      app.settings.connection_mode == kConnectionServer ? own_address() : std::string();
  const StatusText status = status_text(app, address);
  const std::string connection = display_text(status.text);
  const std::string message = display_text(worded_text(app.language_config, app.status_line));

  const float left = row.next_x();
  const float room = std::max(0.0f, layout.bar_left - kGap - left);
  layout.status_area = Rect{{left, start.y}, {left + room, start.y + kStatusRowHeight}};
  // The connection state keeps its place first; the message gets what is left.
  std::string shown_connection = fit_text(connection, FontKind::Strong, font_size, room);
  const float connection_width = text_size(FontKind::Strong, font_size, shown_connection).x;
  std::string shown_message;
  if (shown_connection == connection && !message.empty()) {
    shown_message = fit_text(message, FontKind::Proportional, font_size,
                             room - connection_width - kStatusLineGap);
  }
  layout.shortened = shown_connection != connection || shown_message != message;
  if (!shown_connection.empty()) {
    row.text(shown_connection, FontKind::Strong, font_size, status.colour);
  }
  if (!shown_message.empty()) {
    row.skip(kStatusLineGap);
    row.text(shown_message, FontKind::Proportional, font_size, kStatusLineText);
  }
  layout.status_text = Rect{{left, start.y}, {row.next_x(), start.y + kStatusRowHeight}};
  row.finish();

  if (room > 0.0f &&
      ImGui::IsMouseHoveringRect(ImVec2(layout.status_area.min.x, start.y),
                                 ImVec2(layout.status_area.max.x, start.y + kStatusRowHeight))) {
    status_tooltip(connection, shown_connection != connection, message);
  }

  end_row(start.x, start.y);
  ImGui::PopStyleVar();
  return layout;
}

float connect_bar_offline(GuiContext& /*gui*/, App& app) {
  ImGui::PushID("offline_bar");
  const ImVec2 start = ImGui::GetCursorScreenPos();
  RightToLeft row;
  if (standard_button(row, fmt::format(" {} ", tr(app.language_config, "btn_connect")))) {
    (void)app.connect();
  }
  row.separator();
  panic_button(row, app);
  row.separator();
  if (power_button(row, tr(app.language_config, "lbl_power_on"), false,
                   app.settings.connection_mode != kConnectionClient)) {
    power_on_offline(app);
  }
  end_row(start.x, start.y);
  ImGui::PopID();
  return row.left();
}

float connect_bar_online(GuiContext& /*gui*/, App& app) {
  ImGui::PushID("online_bar");
  const ImVec2 start = ImGui::GetCursorScreenPos();
  RightToLeft row;
  if (standard_button(row, fmt::format(" {} ", tr(app.language_config, "btn_disconnect")))) {
    app.disconnect();
  }
  row.separator();
  panic_button(row, app);
  row.separator();
  if (app.radio_synced) {
    if (power_button(row, tr(app.language_config, "lbl_power_off"), true, true)) power_off(app);
  } else if (power_button(row, tr(app.language_config, "lbl_power_on"), false, true)) {
    power_on_online(app);
  }
  end_row(start.x, start.y);
  ImGui::PopID();
  return row.left();
}

void root_banner() {
  const std::string_view text = "Corvane - Bureau Virtuel Flottant";
  const float size = ImGui::GetFontSize();
  const ImVec2 ts = text_size(FontKind::Proportional, size, text);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::SetCursorScreenPos(ImVec2(pos.x + std::max(0.0f, (avail.x - ts.x) * 0.5f),
                                   pos.y + std::max(0.0f, (avail.y - ts.y) * 0.5f)));
  draw_text(text, FontKind::Proportional, size, kBannerText, true);
}

}  // namespace corvane
