/*
 * Splits semicolon-separated text into fields and quotes fields for writing. One reader is lenient
 * and returns fields for whatever it is given; the other stops at the first quoting fault or
 * surplus field and reports where. Both turn a doubled quote inside quotes back into one, which
 * undoes what the writer does.
 */
#include "database/csv_line.h"

#include <algorithm>

namespace corvane {

// Quotes and separators are ASCII, and UTF-8 never uses ASCII bytes inside a
// multi-byte character, so walking bytes keeps every other character whole.
std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  std::string current;
  bool quoted = false;
  // A quote may open or close anywhere in a field: a"b;c"d;e gives ab;cd and e. An unclosed quote
  // runs to the end of the line.
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      if (!quoted) {
        quoted = true;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        current.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ';' && !quoted) {
      fields.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // The last field has no separator after it, so an empty line still gives one empty field.
  fields.push_back(std::move(current));
  return fields;
}

CsvRecord read_csv_record(std::string_view record, std::size_t max_fields) {
  CsvRecord out;
  const auto fail = [&](CsvRecordError error) {
    out.error = error;
    // The faulty field has not been stored yet, so this is its number counted from 1.
    out.error_field = out.fields.size() + 1;
    return out;
  };
  std::size_t i = 0;
  for (;;) {
    if (out.fields.size() == max_fields) return fail(CsvRecordError::TooManyFields);
    std::string field;
    if (i < record.size() && record[i] == '"') {
      ++i;
      for (;;) {
        if (i == record.size()) return fail(CsvRecordError::UnclosedQuote);
        const char c = record[i++];
        if (c != '"') {
          field.push_back(c);
        } else if (i < record.size() && record[i] == '"') {
          field.push_back('"');
          ++i;
        } else {
          break;
        }
      }
      if (i < record.size() && record[i] != ';') return fail(CsvRecordError::StrayQuote);
    } else {
      const std::size_t end = std::min(record.find(';', i), record.size());
      const std::string_view text = record.substr(i, end - i);
      if (text.find('"') != std::string_view::npos) return fail(CsvRecordError::StrayQuote);
      field.assign(text);
      i = end;
    }
    out.fields.push_back(std::move(field));
    // Testing for the end before skipping the separator lets "a;" go round again and yield an
    // empty second field.
    if (i == record.size()) return out;
    ++i;  // the ';'
  }
}

std::string quote_csv_field(std::string_view field) {
  if (field.find_first_of(";\"\n\r") == std::string_view::npos) return std::string(field);
  std::string out;
  out.reserve(field.size() + 2);
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace corvane
