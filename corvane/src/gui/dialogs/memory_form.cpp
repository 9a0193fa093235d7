#include "gui/dialogs/memory_form.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "database/memory_queries.h"
#include "gui/app/app.h"
#include "gui/view_layout/fonts.h"
#include "gui/view_layout/text_draw.h"
#include "gui/view_layout/themes.h"
#include "gui/view_layout/translations.h"
#include "gui/view_layout/translations_keyed.h"
#include "support/text.h"

namespace corvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// True when `t` is digits with an optional point (at least one digit) and an
// optional exponent; `negative_exponent` tells the exponent's sign.
bool plain_number(std::string_view t, bool& negative_exponent) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  negative_exponent = false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative_exponent = t[i++] == '-';
    std::size_t exponent_digits = 0;
    while (i < t.size() && is_digit(t[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == t.size();
}

bool blank(std::string_view text) { return trim(text).empty(); }

}  // namespace

std::optional<double> parse_form_frequency(std::string_view text) {
  std::string t(text);
  std::replace(t.begin(), t.end(), ',', '.');
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  bool negative_exponent = false;
  if (!plain_number(body, negative_exponent)) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: too large reads as infinity, too small as 0.
    value = negative_exponent ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::uint64_t form_frequency_hz(double mhz) {
  return saturate_cast<std::uint64_t>(mhz * 1'000'000.0);
}

static_assert(kMemoryFormTextMaxChars * (4 + 3) <= kMemoryTextMaxBytes);

std::string_view first_characters(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is no continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == max_chars) return text.substr(0, i);
  }
  return text;
}

bool memory_form_valid(const App& app) {
  return parse_form_frequency(app.form_frequency_text).has_value() && !blank(app.form_category) &&
         !blank(app.form_name);
}

void store_memory_form(App& app) {
  const std::optional<double> mhz = parse_form_frequency(app.form_frequency_text);
  if (!mhz || blank(app.form_category) || blank(app.form_name)) return;
  MemoryEntry entry;
  entry.category = app.form_category;
  entry.name = app.form_name;
  entry.frequency = form_frequency_hz(*mhz);
  entry.mode = app.form_mode;
  entry.is_data = app.form_is_data;
  entry.filter = app.form_filter;
  entry.preamp = app.form_preamp;
  const std::string shown_before = app.status_line;
  const Status stored = app.save_memory(entry, app.editing_memory_id);
  // A write that failed (no database, a locked one, a frequency the table
  // cannot hold) keeps what was typed, so nothing is lost, and says why.
  if (!stored) {
    app.status_line = keyed_text(kMemoryStoreFailedKey, {stored.error()});
    app.memory_manager_notice = app.status_line;
    // The memory being edited is gone from the list just read (deleted
    // elsewhere): what was typed stays, to be added as a new memory.
    if (app.editing_memory_id && !app.memories_error &&
        std::none_of(app.memories.begin(), app.memories.end(),
                     [&](const MemoryEntry& m) { return m.id == *app.editing_memory_id; })) {
      app.editing_memory_id.reset();
    }
    return;
  }
  app.memory_manager_notice.clear();
  // The bar tells the newest outcome: an error of an earlier try does not stay.
  // A list that could not be read back after the write has said so itself.
  if (app.status_line == shown_before) app.status_line = keyed_text(kMemoryStoredKey, {entry.name});
  app.editing_memory_id.reset();
  app.form_name.clear();
  app.form_frequency_text.clear();
}

void capture_current_state(App& app) {
  app.form_frequency_text = frequency_mhz_text(app.settings.frequency);
  app.form_mode = app.settings.mode;
  app.form_is_data = app.settings.is_data_mode;
  app.form_filter = app.settings.filter;
  app.form_preamp = app.settings.preamp;
}

void cancel_memory_edit(App& app) {
  app.editing_memory_id.reset();
  app.form_name.clear();
  app.form_frequency_text.clear();
}

void memory_form_buttons(App& app) {
  const bool valid = memory_form_valid(app);
  const std::string store =
      display_tr(app.language_config,
                 app.editing_memory_id ? "btn_save_modifications" : "btn_add_to_database");
  ImGui::PushID("memory_form_buttons");
  if (!valid) ImGui::BeginDisabled();
  const bool store_clicked = ImGui::Button(store.c_str());
  if (!valid) ImGui::EndDisabled();
  if (store_clicked && valid) store_memory_form(app);

  ImGui::SameLine();
  const std::string capture = display_tr(app.language_config, "btn_capture_current_state");
  if (ImGui::Button(capture.c_str())) capture_current_state(app);
  if (ImGui::IsItemHovered()) {
    const std::string tip = display_tr(app.language_config, "tooltip_capture_current_state");
    ImGui::SetTooltip("%s", tip.c_str());
  }

  if (app.editing_memory_id) {
    ImGui::SameLine();
    const std::string cancel = display_tr(app.language_config, "btn_cancel");
    if (ImGui::Button(cancel.c_str())) cancel_memory_edit(app);
  }
  if (!app.memory_manager_notice.empty()) {
    const std::string notice =
        display_text(worded_text(app.language_config, app.memory_manager_notice));
    ImGui::PushStyleColor(ImGuiCol_Text, active_theme().warning_text.to_u32());
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(notice.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
  ImGui::PopID();
}

}  // namespace corvane
