// One line of the ';'-separated backup files: cutting it into fields and
// quoting a field for writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Fields of one line (without its line end). Double quotes toggle quoting
// anywhere in a field, "" inside quotes is one quote, nothing is trimmed, an
// unclosed quote runs to the end of the line. Always at least one field.
std::vector<std::string> split_csv_line(std::string_view line);

// Why read_csv_record refused a record.
enum class CsvRecordError {
  None,
  // A double quote inside a field that does not start with one, or a closing
  // quote followed by something else than ';' or the end of the record.
  StrayQuote,
  // A quoted field that is never closed.
  UnclosedQuote,
  // More fields than the caller takes.
  TooManyFields,
};

struct CsvRecord {
  std::vector<std::string> fields;
  CsvRecordError error = CsvRecordError::None;
  // Fields read before the error (1 for a fault in the first field).
  std::size_t error_field = 0;
};

// Fields of one record of a backup file, read strictly: a field is either
// plain text without any double quote, or quoted whole ("" inside being one
// quote) with its closing quote right before ';' or the end of the record.
// Anything else is refused rather than read with fields run together. Reading
// stops at the first fault, and at most `max_fields` fields are ever held.
CsvRecord read_csv_record(std::string_view record, std::size_t max_fields);

// The field between double quotes with inner quotes doubled when it holds ';',
// '"', CR or LF; otherwise unchanged (an empty field stays empty).
std::string quote_csv_field(std::string_view field);

}  // namespace corvane
