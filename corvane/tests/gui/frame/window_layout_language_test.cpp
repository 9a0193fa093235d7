// Every text the operator reads is in the chosen language: each window, the
// main bar included, is drawn in each language with the messages the program
// composes while it runs (a refused store and its reason, a refused backup,
// the keyer's device and messages, an empty search), the drawn glyphs are read
// back into words, and each word must come from that language's texts, from
// the data shown (names, paths, devices) or from the few fixed texts that
// read the same in every language.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/held_database_lock.h"
#include "fixtures/imgui_harness.h"
#include "gui/app/app_test_support.h"
#include "gui/app/app_version.h"
#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/window_rules.h"
#include "gui/dialogs/csv_actions.h"
#include "gui/dialogs/memory_form.h"
#include "gui/frame/frame_loop.h"
#include "gui/frame/window_alone_fixture.h"
#include "gui/keyer/keyer_window_actions.h"

namespace corvane {
namespace {

using corvane::testing::kWindowTestLanguages;
using corvane::testing::WindowAloneFixture;

bool is_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
         (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x3FF) ||
         (c >= 0x400 && c <= 0x52F);
}

void add_utf8(std::string& out, char32_t c) {
  char buf[5] = {};
  ImTextCharToUtf8(buf, static_cast<unsigned int>(c));
  out += buf;
}

// The letter runs of a text.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text.data(); p < text.data() + text.size();) {
    unsigned int c = 0;
    const int n = ImTextCharFromUtf8(&c, p, text.data() + text.size());
    if (n <= 0) break;
    p += n;
    if (is_letter(c)) {
      add_utf8(word, c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The words drawn in a viewport's last frame, read back from the glyphs: a
// glyph is four vertices whose first carries the glyph's top-left texture
// coordinates. Glyphs whose pens follow on from one another on one line are
// one text; a gap (a space) or a new line starts another.
std::vector<std::string> drawn_words(HeadlessGui& gui, std::string_view viewport) {
  const ImDrawData* data = gui.draw_data(viewport);
  ImGuiContext* ctx = gui.context_of(viewport);
  std::vector<std::string> texts;
  if (data == nullptr || ctx == nullptr) return {};
  std::map<std::pair<float, float>, const ImFontGlyph*> by_uv;
  for (const ImFont* font : ctx->IO.Fonts->Fonts) {
    for (const ImFontGlyph& g : font->Glyphs) {
      if (g.Visible) by_uv.emplace(std::make_pair(g.U0, g.V0), &g);
    }
  }
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& vtx = data->CmdLists[l]->VtxBuffer;
    std::string text;
    float line_top = 0.0f;
    float pen_expected = 0.0f;
    auto flush = [&] {
      if (!text.empty()) texts.push_back(std::move(text));
      text.clear();
    };
    for (int i = 0; i + 3 < vtx.Size; ++i) {
      auto it = by_uv.find(std::make_pair(vtx[i].uv.x, vtx[i].uv.y));
      if (it == by_uv.end()) continue;
      const ImFontGlyph& g = *it->second;
      if (vtx[i + 2].uv.x != g.U1 || vtx[i + 2].uv.y != g.V1 || g.Y1 <= g.Y0) continue;
      const ImDrawVert& tl = vtx[i];
      const ImDrawVert& bl = vtx[i + 3];
      const float scale = (bl.pos.y - tl.pos.y) / (g.Y1 - g.Y0);
      const float top = tl.pos.y - g.Y0 * scale;
      // The left edge where it crosses the line's top: the same for upright
      // and slanted glyphs of one line.
      const float left =
          tl.pos.x + (bl.pos.x - tl.pos.x) * (top - tl.pos.y) / (bl.pos.y - tl.pos.y);
      const float pen = left - g.X0 * scale;
      if (text.empty() || std::fabs(top - line_top) > 1.0f ||
          std::fabs(pen - pen_expected) > 1.5f) {
        flush();
      }
      line_top = top;
      pen_expected = pen + g.AdvanceX * scale;
      add_utf8(text, g.Codepoint);
      i += 3;
    }
    flush();
  }
  std::vector<std::string> words;
  for (const std::string& t : texts) {
    for (std::string& w : words_of(t)) words.push_back(std::move(w));
  }
  return words;
}

// Texts that read the same in every language: the connection states, units,
// radio modes and band names, the program's name and the language names.
constexpr std::string_view kFixedTexts[] = {
    "ONLINE OFFLINE WAITING Server Remote TCP Radio OFF bauds",
    "Icom IC MHz kHz Hz dB FIL AMP VFO A B LSB USB CW AM FM RTTY DATA D S Lsb Usb Cw Am Fm",
    "m cm VHF UHF SHF CB C DX SSTV EiBi UTC CET CEST SWR ALC COMP PO SPLIT FAST MID SLOW",
    "Corvane Bureau Virtuel Flottant",
    "Français English Deutsch Italiano Русский",
};

struct Situation {
  std::string_view window;
  void (*prepare)(App&) = nullptr;
};

// What the program says while it runs, brought about as the operator would:
// a store and a restore refused while another program holds memories.db, the
// keyer's length computed for a file that is not there, with no sound card.
void refused_store(App& app) {
  app.form_category = "Cat";
  app.form_name = "Typed";
  app.form_frequency_text = "7.1";
  testing::HeldDatabaseLock lock(app.database_path().string(), "UPDATE memories SET name = name;");
  store_memory_form(app);
}
void refused_backup(App& app) {
  export_memories_csv(app);
  testing::HeldDatabaseLock lock(app.database_path().string(), "UPDATE memories SET name = name;");
  import_memories_csv(app);
}
void keyer_message(App& app) {
  app.keyer.device_status = std::string(kNoSoundCardStatus);
  KeyerSlot copy = app.keyer.slots[0];
  copy.mp3path.clear();
  keyer_calculate(app, copy);
}
void empty_search(App& app) { app.bands_tab = 2; }

const Situation kSituations[] = {
    {window_key(WindowId::Clock), nullptr},
    {window_key(WindowId::Keyer), nullptr},
    {window_key(WindowId::Keyer), keyer_message},
    {window_key(WindowId::Config), nullptr},
    {window_key(WindowId::Csv), nullptr},
    {window_key(WindowId::Csv), refused_backup},
    {window_key(WindowId::MemManager), refused_store},
    {window_key(WindowId::Vfo), refused_store},
    {window_key(WindowId::Reception), nullptr},
    {window_key(WindowId::Scope), nullptr},
    {window_key(WindowId::Menu), nullptr},
    {window_key(WindowId::Wiki), nullptr},
    {window_key(WindowId::Gains), nullptr},
    {window_key(WindowId::Bands), empty_search},
};

class WindowLanguageTest : public WindowAloneFixture {};

TEST_F(WindowLanguageTest, EveryDrawnWordComesFromTheChosenLanguage) {
  for (const Situation& s : kSituations) {
    for (std::string_view lang : kWindowTestLanguages) {
      SCOPED_TRACE(std::string(s.window) + " in " + std::string(lang));
      HeadlessGui gui;
      App app = open_alone(s.window);
      app.windows = host_window_commands(gui);
      app.language_config.active_language = std::string(lang);
      if (s.prepare) s.prepare(app);
      for (int i = 0; i < 3; ++i) gui.frame([&](GuiContext& g) { app.update(g); });

      std::set<std::string> allowed;
      auto allow = [&](std::string_view text) {
        for (std::string& w : words_of(text)) allowed.insert(std::move(w));
      };
      for (const auto& [key, text] : app.language_config.translations.at(std::string(lang))) {
        allow(text);
      }
      for (std::string_view fixed : kFixedTexts) allow(fixed);
      // The data shown: stored names, paths, ports, devices, the wiki.
      for (const MemoryEntry& m : app.memories) {
        allow(m.name);
        allow(m.category);
      }
      for (const std::string& p : app.serial_ports) allow(p);
      allow(app.settings.port_name);
      allow(app.csv_settings_path);
      allow(app.csv_memories_path);
      allow(app.csv_eibi_path);
      allow(app.wiki_text);
      allow(app.form_category);
      allow(app.form_name);
      allow(fmt::format("v{}", app_version()));

      // A text cut to fit (an ellipsis, a clipped column) shows a part of
      // a word.
      auto known = [&](const std::string& w) {
        if (allowed.contains(w)) return true;
        return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) {
          return a.size() > w.size() && (a.compare(0, w.size(), w) == 0 ||
                                         a.compare(a.size() - w.size(), w.size(), w) == 0);
        });
      };
      std::set<std::string> foreign;
      for (std::string_view viewport : {kRootViewportId, s.window}) {
        for (const std::string& w : drawn_words(gui, viewport)) {
          if (!known(w)) foreign.insert(w);
        }
      }
      EXPECT_TRUE(foreign.empty())
          << "drawn without a " << lang << " text: " << ::testing::PrintToString(foreign);
    }
  }
}

// The check itself reads what is drawn: a French text drawn as it is in an
// English window is caught, its translation is not.
TEST_F(WindowLanguageTest, AFrenchTextDrawnInEnglishIsCaught) {
  HeadlessGui gui;
  App app = open_alone(window_key(WindowId::Clock));
  app.language_config.active_language = "en";
  gui.frame([&](GuiContext& g) {
    app.update(g);
    ImGui::SetCurrentContext(gui.context_of(kRootViewportId));
  });
  gui.window_frame([] {
    ImGui::TextUnformatted("Slot Mémoire");
    ImGui::TextUnformatted("Memory slot");
  });
  const std::vector<std::string> words = drawn_words(gui, kRootViewportId);
  EXPECT_THAT(words, ::testing::IsSupersetOf({"Slot", "Mémoire", "Memory", "slot"}));
}

}  // namespace
}  // namespace corvane
