// One line of the ';'-separated backup files: cutting it into fields and
// quoting a field for writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Fields of one line (without its line end). Double quotes toggle quoting
// anywhere in a field, "" inside quotes is one quote, nothing is trimmed, an
// unclosed quote runs to the end of the line. Always at least one field.
std::vector<std::string> split_csv_line(std::string_view line);

// The field between double quotes with inner quotes doubled when it holds ';',
// '"', CR or LF; otherwise unchanged (an empty field stays empty).
std::string quote_csv_field(std::string_view field);

}  // namespace corvane
