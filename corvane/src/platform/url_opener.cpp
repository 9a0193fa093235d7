/*
 * Opens an address through SDL, passing on its error text.
 */
#include "platform/url_opener.h"

#include <SDL.h>

#include <string>

namespace corvane {

Status open_url(std::string_view url) {
  // SDL needs a terminating null, which a string_view may lack.
  const std::string url_z(url);
  if (SDL_OpenURL(url_z.c_str()) != 0) return make_error(SDL_GetError());
  return ok_status();
}

}  // namespace corvane
