// The desktop's file-open dialog. SDL has none, so the dialog is the desktop's
// zenity program when it is installed; without it there is no dialog.
// Runs modally: the call returns once the dialog is closed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// One file-type filter: its name and extensions without the dot.
struct FileTypeFilter {
  std::string name;
  std::vector<std::string> extensions;
};

enum class FileDialogOutcome { Picked, Cancelled, Unavailable };

struct FileDialogResult {
  FileDialogOutcome outcome = FileDialogOutcome::Cancelled;
  std::filesystem::path path;
};

// Asks for one existing file. No title, no starting folder, no file name.
FileDialogResult open_file_dialog(const FileTypeFilter& filter);

// The zenity arguments for one filter: "--file-selection" and
// "--file-filter=<name> | *.<ext> ..." (no shell involved).
std::vector<std::string> zenity_arguments(const FileTypeFilter& filter);

// The path of an executable found in the directories of `path_list` (a PATH
// value); empty when there is none.
std::filesystem::path find_in_path(const std::string& program, const std::string& path_list);

}  // namespace corvane
