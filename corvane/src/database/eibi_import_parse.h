// Reading the EiBi schedule file: ';'-separated lines without quoting, a header
// line that begins with "kHz", the first seven fields used by position:
//   0 frequency in kHz, 1 time "HHMM-HHMM" (UTC), 2 days, 3 country,
//   4 station, 5 language, 6 target area.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/memory_queries.h"

namespace corvane {

// The schedule body as text: a body that is valid UTF-8 as it stands, any other
// body read as Windows-1252, the code page the schedule files are written in, so
// "Rádió" or "España" keep their letters.
std::string decode_schedule_body(std::string_view bytes);

// Removes Unicode white space (ASCII blanks and controls, NBSP, the U+2000 spaces,
// ideographic space...) at both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// A frequency field in kHz ("6070", "6070.5", "+1e3") as hertz: the fraction of
// a hertz is cut off, a negative value gives 0, a value past the unsigned 64-bit
// range gives its maximum. None when the field is not a plain decimal number.
std::optional<std::uint64_t> eibi_khz_to_hz(std::string_view field);

// One line (without its line end) as a station; none for a header, a blank line,
// fewer than seven fields or a first field that is no number.
std::optional<EibiStation> parse_eibi_line(std::string_view line);

// Every usable line of a decoded body, in file order. Lines end with "\n" or
// "\r\n"; a last line without a line end counts too.
std::vector<EibiStation> parse_eibi_schedule(std::string_view text);

}  // namespace corvane
