// The six actions of the CSV backups window on the application object. Each
// runs at once on the GUI thread and ends by replacing `csv_status` with its
// success text or "{}: {}" of tr("status_error") and the error's text. A lock
// another program holds on memories.db is waited for kStoreLockWait at most.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

class App;

// Saves the running settings, then writes the settings table to the file.
void export_settings_csv(App& app);
// Stores the file's pairs, then applies the stored port_name, baud_rate and
// tx_lock to the running application, and tunes to the stored frequency and
// mode together.
void import_settings_csv(App& app);
void export_memories_csv(App& app);
// Replaces the memories and reloads `memories`.
void import_memories_csv(App& app);
void export_eibi_csv(App& app);
// Replaces the schedule and refreshes the two EiBi lists.
void import_eibi_csv(App& app);

// A path as typed in the window: a relative one lies in the program's working
// folder.
std::filesystem::path csv_file_path(const App& app, std::string_view typed);

// "{}: {}" of tr("status_error") and the error text.
std::string csv_error_status(const App& app, std::string_view error);

// The window's status line: "{} : {}" of tr("lbl_status") and `csv_status`.
std::string csv_status_line(const App& app);

}  // namespace corvane
