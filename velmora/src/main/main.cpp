// velmora: one window, no arguments. Two nodes, one at the station and one at the remote
// operator, carry speech both ways as Opus over UDP.
#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "emoji_glyphs.h"
#include "redraw_plan.h"
#include "sdl_audio_host.h"
#include "voip_app.h"
#include "voip_window.h"

namespace {

constexpr const char* kTitle = "Velmora Standalone";
constexpr float kBaseFontSize = 15.0f;
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

int fail(const std::string& error) {
  std::fprintf(stderr, "Error: %s\n", error.c_str());
  return 1;
}

ImFont* add_font(ImFontAtlas& atlas, const char* file, float size) {
  const std::string path = std::string(kFontDir) + file;
  if (!std::filesystem::exists(path)) return nullptr;
  static ImVector<ImWchar> ranges = [] {
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesDefault());
    builder.AddText("ÉéèêàçôÔ«»’…");
    ImVector<ImWchar> out;
    builder.BuildRanges(&out);
    return out;
  }();
  return atlas.AddFontFromFileTTF(path.c_str(), size, nullptr, ranges.Data);
}

velmora::WindowFonts load_fonts(ImFontAtlas& atlas) {
  velmora::WindowFonts fonts;
  ImFont* base = add_font(atlas, "DejaVuSans.ttf", kBaseFontSize);
  if (base == nullptr) base = atlas.AddFontDefault();  // 13 pixels
  fonts.strong = add_font(atlas, "DejaVuSans-Bold.ttf", kBaseFontSize);
  fonts.heading = add_font(atlas, "DejaVuSans-Bold.ttf", 20.0f);
  fonts.button = add_font(atlas, "DejaVuSans.ttf", 18.0f);
  velmora::reserve_disc_glyphs(atlas, base, kBaseFontSize);
  if (fonts.button != nullptr) velmora::reserve_disc_glyphs(atlas, fonts.button, 18.0f);
  atlas.Build();
  velmora::paint_disc_glyphs(atlas);
  return fonts;
}

int run_main() {
  SDL_SetHint(SDL_HINT_APP_NAME, kTitle);
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, kTitle);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return fail(SDL_GetError());

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* window =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 400, 520,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    const std::string error = SDL_GetError();
    SDL_Quit();
    return fail(error);
  }
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  if (gl == nullptr) {
    const std::string error = SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return fail(error);
  }
  SDL_GL_MakeCurrent(window, gl);
  SDL_GL_SetSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is remembered between runs
  // Frames are drawn only on change: a blinking caret would need a clock of its own.
  io.ConfigInputTextCursorBlink = false;
  ImGui::StyleColorsDark();
  const velmora::WindowFonts fonts = load_fonts(*io.Fonts);
  ImGui_ImplSDL2_InitForOpenGL(window, gl);
  ImGui_ImplOpenGL3_Init("#version 150");

  {
    velmora::SdlAudioHost audio;
    auto app = velmora::build_app(audio);
    velmora::RedrawPlan plan;
    bool open = true;
    while (open) {
      SDL_Event event;
      // Wakes for input, or after the check period to look for a change in the light and bars;
      // without a session they cannot change, and the loop only waits for input. Frames owed to
      // an input are drawn without waiting.
      int wait_ms = app->session_running->load() ? velmora::kRepaintPeriodMs : -1;
      if (plan.owed()) wait_ms = 0;
      if (SDL_WaitEventTimeout(&event, wait_ms) != 0) {
        do {
          ImGui_ImplSDL2_ProcessEvent(&event);
          plan.on_event();
          if (event.type == SDL_QUIT) open = false;
          if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
              event.window.windowID == SDL_GetWindowID(window)) {
            open = false;
          }
        } while (SDL_PollEvent(&event) != 0);
      }
      velmora::watch_devices(*app, std::chrono::steady_clock::now());
      const velmora::LiveState live = velmora::read_live_state(*app);
      if (!open || !plan.frame_due(live)) continue;
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplSDL2_NewFrame();
      ImGui::NewFrame();
      velmora::update_ui(*app, &fonts);
      ImGui::Render();
      glViewport(0, 0, static_cast<int>(io.DisplaySize.x * io.DisplayFramebufferScale.x),
                 static_cast<int>(io.DisplaySize.y * io.DisplayFramebufferScale.y));
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      SDL_GL_SwapWindow(window);
      plan.drawn(live, plan.settling() ? velmora::current_frame_look() : velmora::FrameLook{});
    }
    // The record goes first: its runtime, then the capture and playback streams.
  }

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}

}  // namespace

int main() { return run_main(); }
