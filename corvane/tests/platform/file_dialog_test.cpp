/*
 * Tests how the file dialog is driven through zenity: its arguments, the search for it along a
 * path list, and the result of a whole run. For the whole run, a shell script named zenity stands
 * in a temporary folder and PATH names that folder alone. PATH is put back right after each call,
 * before the results are checked.
 */
#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "fixtures/temp_dir.h"

namespace corvane::testing {
namespace {

TEST(FileDialog, ZenityGetsOneFilterAsAnArgumentNotAShellLine) {
  EXPECT_EQ(zenity_arguments(FileTypeFilter{"Audio MP3", {"mp3"}}),
            (std::vector<std::string>{"--file-selection", "--file-filter=Audio MP3 | *.mp3"}));
  // Shell characters stay as they are within one argument, and each extension becomes its own
  // pattern.
  EXPECT_EQ(zenity_arguments(FileTypeFilter{"Son; $(rm)", {"mp3", "wav"}}).back(),
            "--file-filter=Son; $(rm) | *.mp3 *.wav");
}

TEST(FileDialog, ProgramsAreFoundOnlyWhereTheyCanRun) {
  TempDir dir;
  const auto bin = dir.path() / "bin";
  const auto other = dir.path() / "other";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(other);
  std::ofstream(other / "zenity") << "not executable";
  std::ofstream(bin / "zenity") << "#!/bin/sh\n";
  ::chmod((bin / "zenity").c_str(), 0755);
  // The file that cannot run comes first and an empty entry follows, so the search has to pass
  // over both to reach bin.
  const std::string path_list = other.string() + "::" + bin.string();
  EXPECT_EQ(find_in_path("zenity", path_list), bin / "zenity");
  EXPECT_TRUE(find_in_path("zenity", other.string()).empty());
  EXPECT_TRUE(find_in_path("zenity", "").empty());
}

TEST(FileDialog, AScriptedDialogGivesItsPickOrItsCancel) {
  TempDir dir;
  const char* old = std::getenv("PATH");
  // Copied because a later setenv may invalidate the pointer that getenv gave.
  const std::string saved_path = old != nullptr ? old : "";
  struct Case {
    std::string script;
    FileDialogOutcome want;
    std::string path;
  };
  const Case cases[] = {
      {"#!/bin/sh\necho \"/tmp/b c.mp3\"\n", FileDialogOutcome::Picked, "/tmp/b c.mp3"},
      {"#!/bin/sh\nexit 1\n", FileDialogOutcome::Cancelled, ""},
  };
  for (const Case& c : cases) {
    std::ofstream(dir.path() / "zenity") << c.script;
    ::chmod((dir.path() / "zenity").c_str(), 0755);
    ::setenv("PATH", dir.path().c_str(), 1);
    // echo and exit are built into the shell, so the scripts work even with this PATH.
    const FileDialogResult r = open_file_dialog(FileTypeFilter{"Audio MP3", {"mp3"}});
    ::setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(r.outcome, c.want);
    EXPECT_EQ(r.path, std::filesystem::path(c.path));
  }
  std::filesystem::remove(dir.path() / "zenity");
  ::setenv("PATH", dir.path().c_str(), 1);
  const FileDialogResult none = open_file_dialog(FileTypeFilter{"Audio MP3", {"mp3"}});
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(none.outcome, FileDialogOutcome::Unavailable);
}

}  // namespace
}  // namespace corvane::testing
