// Opening an address in the user's default web browser.
#pragma once

#include <string_view>

#include "support/result.h"

namespace corvane {

// Hands the address to the desktop's URL handler directly (no command
// interpreter, so no character of the address is ever read as shell syntax).
// Does not wait for the browser.
Status open_url(std::string_view url);

}  // namespace corvane
