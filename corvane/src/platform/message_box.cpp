#include "platform/message_box.h"

#include <SDL.h>

#include <string>

namespace corvane {

YesNoAnswer ask_yes_no(std::string_view title, std::string_view text) {
  enum : int { kNo = 0, kYes = 1 };
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kYes, "Oui"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kNo, "Non"},
  };
  const std::string title_z(title);
  const std::string text_z(text);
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
  const std::string text_z(text);
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title_z.c_str(), text_z.c_str(), nullptr) ==
         0;
}

}  // namespace corvane
