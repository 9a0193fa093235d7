// Start-up update check: looks at the download folder page of the maker's server
// for an installer "setup_corvane_v<major>.<minor>.<patch>.exe" newer than the
// running version and offers to open it in the web browser.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct Version {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  friend auto operator<=>(const Version&, const Version&) = default;
};

// The version this program is.
inline constexpr Version kRunningVersion{18, 0, 1};

// Path of the download folder on the download server; the installer addresses
// are this folder's address followed by the installer name.
inline constexpr std::string_view kUpdateFolderPath = "/download/Files/Icom%207300/";
inline constexpr std::string_view kInstallerPrefix = "setup_corvane_v";
inline constexpr std::string_view kInstallerSuffix = ".exe";

inline constexpr std::string_view kUpdateTitle = "Mise à jour disponible";
inline constexpr long kUpdateTimeoutMs = 3000;
inline constexpr std::size_t kUpdatePageMaxBytes = 10u * 1024u * 1024u;

struct InstallerOffer {
  Version version;
  std::string name;  // "setup_corvane_v19.0.0.exe", numbers written plainly
};

// The newest installer of the page that is strictly newer than `running`; among
// equal versions the first one found. Names must match exactly (case counts) with
// three unsigned 32-bit decimal numbers.
std::optional<InstallerOffer> find_newer_installer(std::string_view page, Version running);

// The question of the message box for an offered version.
std::string update_offer_text(Version offered);

// "https://<host>/download/Files/Icom%207300/" with the host the program was built
// with; empty when it was built without one (the check is then skipped).
std::string update_page_url();

struct UpdateCheckOptions {
  std::string page_url;  // the download folder address; empty skips the check
  std::string ca_file;   // certificates to trust instead of the system store (tests)
  long timeout_ms = kUpdateTimeoutMs;
  std::size_t max_page_bytes = kUpdatePageMaxBytes;
  Version running = kRunningVersion;
  // Shows the Yes/No question; true for Yes.
  std::function<bool(std::string_view title, std::string_view text)> ask_user;
  // Opens an address in the web browser.
  std::function<void(std::string_view url)> open_url;
};

// One HTTPS GET of the page (the whole request bounded by the time-out), the scan,
// and when a newer installer is listed, the question. True only when the user
// answered Yes (the installer address was handed to open_url): the caller then
// ends the program. Every failure is silent and answers false.
bool check_for_update(const UpdateCheckOptions& options);

// The production check: the built-in page address, the native message box and
// the desktop's URL handler.
bool check_for_update();

}  // namespace corvane
