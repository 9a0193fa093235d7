#include "main/update_check.h"

#include <fmt/format.h>

#include "database/eibi_import_http.h"
#include "platform/message_box.h"
#include "platform/url_opener.h"
#include "support/text.h"

namespace corvane {

namespace {

// "<a>.<b>.<c>" with each piece an unsigned 32-bit decimal (optional "+").
std::optional<Version> parse_version(std::string_view text) {
  std::uint32_t parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    auto value = parse_unsigned<std::uint32_t>(text.substr(0, dot));
    if (!value) return std::nullopt;
    parts[i] = *value;
    if (!last) text.remove_prefix(dot + 1);
  }
  return Version{parts[0], parts[1], parts[2]};
}

}  // namespace

// The page is scanned as bytes: every character looked for is ASCII, and a
// replacement for invalid UTF-8 never swallows an ASCII byte, so the result is
// the one of the decoded text.
std::optional<InstallerOffer> find_newer_installer(std::string_view page, Version running) {
  std::optional<InstallerOffer> best;
  Version best_version = running;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = page.find(kInstallerPrefix, pos);
    if (hit == std::string_view::npos) break;
    pos = hit + kInstallerPrefix.size();
    const std::size_t end = page.find(kInstallerSuffix, pos);
    if (end == std::string_view::npos) continue;
    auto version = parse_version(page.substr(pos, end - pos));
    if (!version || !(*version > best_version)) continue;
    best_version = *version;
    best = InstallerOffer{*version, fmt::format("{}{}.{}.{}{}", kInstallerPrefix, version->major,
                                                version->minor, version->patch, kInstallerSuffix)};
  }
  return best;
}

std::string update_offer_text(Version offered) {
  return fmt::format(
      "Une version plus récente ({}.{}.{}) de l'application est disponible sur le serveur.\n\n"
      "Voulez-vous ouvrir votre navigateur pour la télécharger ?",
      offered.major, offered.minor, offered.patch);
}

std::string update_page_url() {
#ifdef CORVANE_UPDATE_HOST
  return fmt::format("https://{}{}", CORVANE_UPDATE_HOST, kUpdateFolderPath);
#else
  return {};
#endif
}

bool check_for_update(const UpdateCheckOptions& options) {
  if (options.page_url.empty()) return false;
  HttpRequest request;
  request.url = options.page_url;
  request.ca_file = options.ca_file;
  request.total_timeout_ms = options.timeout_ms;
  request.max_body_bytes = options.max_page_bytes;
  request.https_only = true;
  const HttpResponse response = http_get(request);
  if (response.outcome != HttpOutcome::Ok) return false;

  auto offer = find_newer_installer(response.body, options.running);
  if (!offer) return false;
  if (!options.ask_user || !options.ask_user(kUpdateTitle, update_offer_text(offer->version)))
    return false;
  // Only the fixed folder address and the three numbers written above make the
  // address: no text of the page reaches the browser.
  if (options.open_url) options.open_url(options.page_url + offer->name);
  return true;
}

bool check_for_update() {
  init_http_once();
  UpdateCheckOptions options;
  options.page_url = update_page_url();
  options.ask_user = [](std::string_view title, std::string_view text) {
    return ask_yes_no(title, text) == YesNoAnswer::Yes;
  };
  // A failed start of the browser is silent: the program ends all the same.
  options.open_url = [](std::string_view url) { (void)open_url(url); };
  return check_for_update(options);
}

}  // namespace corvane
