/*
 * Draws the node's whole window with Dear ImGui and applies the operator's input directly to the
 * application record. update_ui is called once per frame, inside an open ImGui frame, and lays
 * everything out from top to bottom. The widgets edit the configuration in place and raise one
 * `changed` flag passed down by reference; the file is then written at most once for it, at the
 * end of the frame. The session button starts or stops the session on the spot, so what is drawn
 * after it already shows the new state.
 */
#include "voip_window.h"

#include <imgui_stdlib.h>

#include <algorithm>

#include "emoji_glyphs.h"

namespace velmora {
namespace {

constexpr float kPanelMargin = 12.0f;
constexpr float kGroupMargin = 6.0f;
constexpr float kComboWidth = 220.0f;
constexpr float kBarWidth = 280.0f;

constexpr const char* kStartText = "🟢 START";
constexpr const char* kStopText = "🔴 STOP";

ImU32 colour(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }
ImVec4 colour4(Rgb c) { return ImGui::ColorConvertU32ToFloat4(colour(c)); }

// Pushes a font in either case, the current one when none is given, so callers can call PopFont
// without a test.
void push_font(ImFont* font) { ImGui::PushFont(font != nullptr ? font : ImGui::GetFont()); }

// The framed group of the toolkit's other GUI libraries: a border round the contents with a
// small inner margin, laid out as one item.
class GroupBox {
 public:
  // The size of the contents is unknown until they are drawn, so the constructor only shifts the
  // cursor and opens the group, and the destructor draws the border. With a start at (10, 10) the
  // contents begin at (16, 16); if they end at (200, 60), the border runs to (206, 66). The
  // enclosing scope decides what is inside.
  GroupBox() : start_(ImGui::GetCursorScreenPos()) {
    ImGui::SetCursorScreenPos(ImVec2(start_.x + kGroupMargin, start_.y + kGroupMargin));
    ImGui::BeginGroup();
  }
  ~GroupBox() {
    ImGui::EndGroup();
    // The last item is now the group itself; this must be read before the Dummy below becomes the
    // last item.
    const ImVec2 inner = ImGui::GetItemRectMax();
    const ImVec2 end(inner.x + kGroupMargin, inner.y + kGroupMargin);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::GetWindowDrawList()->AddRect(start_, end, ImGui::GetColorU32(ImGuiCol_Border),
                                        style.FrameRounding);
    // Back to the corner, then one item of the full bordered size: without it the next widget
    // would be placed as if the margins did not exist.
    ImGui::SetCursorScreenPos(start_);
    ImGui::Dummy(ImVec2(end.x - start_.x, end.y - start_.y));
  }
  GroupBox(const GroupBox&) = delete;
  GroupBox& operator=(const GroupBox&) = delete;

 private:
  ImVec2 start_;
};

void strong_label(const WindowFonts* fonts, const char* text) {
  push_font(fonts != nullptr ? fonts->strong : nullptr);
  ImGui::TextUnformatted(text);
  ImGui::PopFont();
}

// Label column of a two-column grid: wide enough for the widest label of the grid.
float label_column(std::initializer_list<const char*> labels) {
  float widest = 0.0f;
  for (const char* label : labels) widest = std::max(widest, ImGui::CalcTextSize(label).x);
  return widest + ImGui::GetStyle().ItemSpacing.x;
}

// Grids live inside a group box, whose left edge is where SameLine counts from.
void grid_label(const char* text, float column) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
  ImGui::SameLine(column);
}

void role_heading(NodeRole role, const WindowFonts* fonts) {
  push_font(fonts != nullptr ? fonts->heading : nullptr);
  const char* text = role_heading_text(role);
  const float width = ImGui::CalcTextSize(text).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  // A 200 pixel heading in 500 pixels moves right by 150. One wider than the window stays at the
  // left edge.
  if (avail > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - width) * 0.5f);
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 255, 255, 255));
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

void role_selector(VoipConfig& config, bool& changed) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("PROFIL ACTIF :");
  const struct {
    const char* text;
    NodeRole role;
  } choices[] = {{"RADIO", NodeRole::Server}, {"OPÉRATEUR", NodeRole::Client}};
  for (const auto& choice : choices) {
    ImGui::SameLine();
    // The explicit size keeps each choice as wide as its text; by default a Selectable takes the
    // rest of the row.
    if (ImGui::Selectable(choice.text, config.active_mode == choice.role, 0,
                          ImGui::CalcTextSize(choice.text))) {
      changed |= choose_role(config, choice.role);
    }
  }
}

// Device names come from the system: drawn as plain text, never as labels or formats.
void device_combo_items(const std::vector<std::string>& names, std::string& stored, bool& changed) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The rows share the label "##device", so the index is what tells them apart, even when two
    // devices have the same name.
    ImGui::PushID(static_cast<int>(i));
    // The false turns off the cut at "##", so a name containing it is measured in full, as it is
    // drawn below.
    const ImVec2 text_size = ImGui::CalcTextSize(names[i].c_str(), nullptr, false);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // As wide as the name (so the list grows to fit it) and at least the list's width.
    const float width = std::max({text_size.x, ImGui::GetContentRegionAvail().x, 1.0f});
    // The Selectable has no visible text and moves the cursor on; the name is drawn over it at the
    // position saved in `at`.
    if (ImGui::Selectable("##device", names[i] == stored, 0, ImVec2(width, 0.0f))) {
      changed |= choose_device(stored, names[i]);
    }
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), names[i].data(),
                                        names[i].data() + names[i].size());
    ImGui::PopID();
  }
}

void device_combo(VoipApp& app, const char* id, std::string& stored,
                  const std::vector<std::string>& names, bool& changed) {
  ImGui::SetNextItemWidth(kComboWidth);
  // Whether the list was open in the previous frame, kept by the toolkit per combo box.
  bool* was_open = ImGui::GetStateStorage()->GetBoolRef(ImGui::GetID(id) + 1, false);
  const bool open = ImGui::BeginCombo(id, stored.c_str());
  if (open) {
    // Opened this frame: the devices as they are now (plugged in or out since).
    if (!*was_open) refresh_device_lists(app);
    // `names` refers to a list inside `app`, so a refresh just above is already visible here.
    device_combo_items(names, stored, changed);
    ImGui::EndCombo();
  }
  *was_open = open;
}

void audio_grid(RoleSettings& role, VoipApp& app, bool& changed) {
  ImGui::PushID("audio_grid");
  // Both rows share this column, so their combo boxes line up.
  const float column = label_column({"Entrée:", "Sortie:"});
  grid_label("Entrée:", column);
  device_combo(app, "##input_combo", role.selected_input, app.input_devices, changed);
  grid_label("Sortie:", column);
  device_combo(app, "##output_combo", role.selected_output, app.output_devices, changed);
  ImGui::PopID();
}

// InputText edits the string in place and returns true when the text changed, so typing saves the
// file as it goes. A running session keeps the texts it copied at START.
void network_grid(RoleSettings& role, bool& changed) {
  ImGui::PushID("network_grid");
  const float column = label_column({"Port Écoute:", "IP Cible:", "Port Cible:"});
  grid_label("Port Écoute:", column);
  changed |= ImGui::InputText("##local_port", &role.local_port);
  grid_label("IP Cible:", column);
  changed |= ImGui::InputText("##remote_ip", &role.remote_ip);
  grid_label("Port Cible:", column);
  changed |= ImGui::InputText("##remote_port", &role.remote_port);
  ImGui::PopID();
}

void session_button(VoipApp& app, const WindowFonts* fonts) {
  push_font(fonts != nullptr ? fonts->button : nullptr);
  if (app.session_running->load()) {
    // Runs on this thread, within the frame: the window waits while the link closes, by default
    // for two seconds at most.
    if (ImGui::Button(displayable(kStopText).c_str())) stop_session(app);
  } else {
    if (ImGui::Button(displayable(kStartText).c_str(), ImVec2(140.0f, 40.0f))) start_session(app);
  }
  ImGui::PopFont();
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("  LIAISON :");
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float row_height = std::max(ImGui::GetFrameHeight(), 20.0f);
  // Centres the 20 pixel light on the button row: a frame height of 30 moves it down by 5, one of
  // 20 or less by 0.
  const ImVec2 box(at.x, at.y + std::max(0.0f, (row_height - 20.0f) * 0.5f));
  ImGui::Dummy(ImVec2(20.0f, 20.0f));
  // After this frame's click: STOP shows grey at once.
  const Rgb light = light_colour(app.session_running->load(), app.link_up->load());
  ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(box.x + 10.0f, box.y + 10.0f), 10.0f,
                                              colour(light), 24);
}

void level_bars(const VoipApp& app) {
  // Relaxed is enough: each level is a single number, and no other data is read on the strength of
  // it.
  ImGui::ProgressBar(level_fraction(app.input_level->load(std::memory_order_relaxed)),
                     ImVec2(kBarWidth, 0.0f), "INPUT");
  ImGui::ProgressBar(level_fraction(app.output_level->load(std::memory_order_relaxed)),
                     ImVec2(kBarWidth, 0.0f), "OUTPUT");
}

}  // namespace

Rgb role_fill(NodeRole role) {
  return role == NodeRole::Server ? Rgb{35, 10, 10} : Rgb{10, 25, 35};
}

const char* role_heading_text(NodeRole role) {
  return role == NodeRole::Server ? "STATION RADIO (SERVEUR)" : "OPÉRATEUR DISTANT (CLIENT)";
}

Rgb light_colour(bool session_running, bool link_up) {
  // Tested first, so a raised `link_up` shows green whatever the session flag says; stop_session
  // has to clear both to get grey.
  if (link_up) return {0, 255, 0};
  if (session_running) return {255, 215, 0};
  return {96, 96, 96};
}

float level_fraction(std::uint32_t level) {
  // 50 gives half a bar; 100 and above, such as 250, a full one.
  return std::min(static_cast<float>(level) / 100.0f, 1.0f);
}

bool choose_role(VoipConfig& config, NodeRole role) {
  // Picking the current role again reports no change, and so causes no write of the file.
  if (config.active_mode == role) return false;
  config.active_mode = role;
  return true;
}

bool choose_device(std::string& stored, const std::string& picked) {
  if (stored == picked) return false;
  stored = picked;
  return true;
}

void update_ui(VoipApp& app, const WindowFonts* fonts) {
  bool changed = false;
  // Colour and heading follow the role as it was when the frame began.
  const NodeRole frame_role = app.config.active_mode;

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  // Begin reads these styles, so they are popped right after it; left on, they would also apply to
  // the combo lists. The count given to PopStyleVar must match the pushes here.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPanelMargin, kPanelMargin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, colour4(role_fill(frame_role)));
  ImGui::Begin("##velmora_panel", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);

  role_heading(frame_role, fonts);
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  {
    GroupBox box;
    role_selector(app.config, changed);
  }
  // Taken after the selector: a role picked in this frame shows its own fields at once, while
  // heading and background follow in the next frame.
  RoleSettings& role = active_settings(app.config);
  {
    GroupBox box;
    strong_label(fonts, "AUDIO");
    audio_grid(role, app, changed);
  }
  {
    GroupBox box;
    strong_label(fonts, "RÉSEAU");
    network_grid(role, changed);
  }
  // Both messages can show together. They are drawn before the button, so an error set by this
  // frame's START appears in the next frame.
  for (const auto* line : {&app.error_message, &app.device_message}) {
    if (!*line) continue;
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 128, 128, 255));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted((*line)->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0.0f, 10.0f));
  session_button(app, fonts);
  ImGui::Dummy(ImVec2(0.0f, 15.0f));
  {
    GroupBox box;
    level_bars(app);
  }
  ImGui::End();

  // Once for all the edits of the frame. START saves by itself, so a click on it need not raise
  // the flag.
  if (changed) save_config(app);
}

}  // namespace velmora
