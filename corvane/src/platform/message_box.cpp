#include "platform/message_box.h"

#include <SDL.h>

#include <string>

namespace corvane {

namespace {

// Characters, not bytes: a UTF-8 continuation byte starts no character.
std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void wrap_line(std::string_view line, std::size_t width, std::string& out) {
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t space = line.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    const std::string_view word = line.substr(at, end - at);
    const std::size_t length = characters(word);
    if (used > 0 && used + 1 + length > width) {
      out += '\n';
      used = 0;
    } else if (used > 0) {
      out += ' ';
      ++used;
    }
    out += word;
    used += length;
    at = end + 1;
  }
}

}  // namespace

std::string wrap_box_text(std::string_view text, std::size_t width) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t newline = text.find('\n', at);
    wrap_line(text.substr(at, newline == std::string_view::npos ? text.size() - at : newline - at),
              width, out);
    if (newline == std::string_view::npos) return out;
    out += '\n';
    at = newline + 1;
  }
}

YesNoAnswer ask_yes_no(std::string_view title, std::string_view text) {
  enum : int { kNo = 0, kYes = 1 };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Oui"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "Non"},
  };
  const std::string title_z(title);
  const std::string text_z = wrap_box_text(text);
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  box.window = nullptr;
  box.title = title_z.c_str();
  box.message = text_z.c_str();
  box.numbuttons = static_cast<int>(SDL_arraysize(buttons));
  box.buttons = buttons;
  int chosen = -1;
  // Allowed before SDL_Init: SDL sets up what the box needs by itself.
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return YesNoAnswer::Unavailable;
  return chosen == kYes ? YesNoAnswer::Yes : YesNoAnswer::No;
}

bool show_error_box(std::string_view title, std::string_view text) {
  const std::string title_z(title);
  const std::string text_z = wrap_box_text(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title_z.c_str(), text_z.c_str(), nullptr) ==
         0;
}

}  // namespace corvane
