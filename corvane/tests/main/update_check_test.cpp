/*
 * Tests the search for a newer installer on a download page, first as plain functions on strings,
 * then as the whole check against a local server. For the whole check, a LoopbackHttpServer serves
 * the page and the options carry its certificate as the CA file. The user's question and the
 * browser are replaced by callbacks that write into one record, so each test runs the check first
 * and reads the record afterwards. The last tests depend on whether the build has a download host
 * and skip what does not apply.
 */
#include "main/update_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database/eibi_import_http.h"
#include "fixtures/loopback_http_server.h"

namespace corvane {
namespace {

using testing::http_reply;
using testing::HttpReply;
using testing::LoopbackHttpServer;
using testing::TempDir;
using testing::TestCertificate;

struct ScanCase {
  const char* name;
  std::string page;
  std::optional<Version> offered;
  const char* installer;
};

TEST(UpdateScan, FindsTheNewestWellFormedInstallerName) {
  // The expectations hold for a running version of 18.0.1: that name gives no offer while 18.0.2
  // does, so moving kRunningVersion means revising these rows. An expected name is built from the
  // parsed numbers, not copied from the page: v019.0.0 comes back as v19.0.0.
  const std::vector<ScanCase> cases = {
      {"running version only", "setup_corvane_v18.0.1.exe", std::nullopt, ""},
      {"older versions", "setup_corvane_v17.9.9.exe setup_corvane_v18.0.0.exe", std::nullopt, ""},
      {"numeric order", "setup_corvane_v18.0.9.exe setup_corvane_v18.0.10.exe", Version{18, 0, 10},
       "setup_corvane_v18.0.10.exe"},
      {"newest first", "setup_corvane_v20.1.0.exe setup_corvane_v19.5.5.exe", Version{20, 1, 0},
       "setup_corvane_v20.1.0.exe"},
      {"two pieces", "setup_corvane_v19.0.exe", std::nullopt, ""},
      {"four pieces", "setup_corvane_v19.0.0.1.exe", std::nullopt, ""},
      {"piece not a number", "setup_corvane_v19.0.0-beta.exe", std::nullopt, ""},
      {"leading zero dropped from the name", "setup_corvane_v019.0.0.exe", Version{19, 0, 0},
       "setup_corvane_v19.0.0.exe"},
      {"plus sign dropped from the name", "setup_corvane_v+19.0.0.exe", Version{19, 0, 0},
       "setup_corvane_v19.0.0.exe"},
      {"piece past 32 bits", "setup_corvane_v4294967296.0.0.exe", std::nullopt, ""},
      {"largest 32-bit piece", "setup_corvane_v4294967295.0.0.exe", Version{4294967295u, 0, 0},
       "setup_corvane_v4294967295.0.0.exe"},
      {"upper case not recognised", "SETUP_CORVANE_V19.0.0.EXE setup_corvane_v19.0.0.EXE",
       std::nullopt, ""},
      {"empty piece", "setup_corvane_v19..0.exe", std::nullopt, ""},
      {"minus sign", "setup_corvane_v-19.0.0.exe", std::nullopt, ""},
      {"blank inside", "setup_corvane_v19. 0.0.exe", std::nullopt, ""},
      {"no .exe at all", "setup_corvane_v19.0.0.msi", std::nullopt, ""},
      {"HTML listing with each name twice",
       "<a href=\"setup_corvane_v18.2.0.exe\">setup_corvane_v18.2.0.exe</a>\n"
       "<a href=\"setup_corvane_v18.1.7.exe\">setup_corvane_v18.1.7.exe</a>",
       Version{18, 2, 0}, "setup_corvane_v18.2.0.exe"},
      // A broken name does not hide a good one that follows it: the next search
      // starts right after the prefix.
      {"broken name then good one", "setup_corvane_vX setup_corvane_v18.3.0.exe", Version{18, 3, 0},
       "setup_corvane_v18.3.0.exe"},
      {"good name after a name without .exe",
       "setup_corvane_v18.4.0.zip, setup_corvane_v18.0.5.exe", Version{18, 0, 5},
       "setup_corvane_v18.0.5.exe"},
      {"invalid UTF-8 around the name", "\xE9\xFF setup_corvane_v18.0.2.exe\xC3", Version{18, 0, 2},
       "setup_corvane_v18.0.2.exe"},
      {"nothing", "", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto offer = find_newer_installer(c.page, kRunningVersion);
    // Stops the test on a mismatch, which also keeps the dereference of c.offered below from
    // meeting an empty optional.
    ASSERT_EQ(offer.has_value(), c.offered.has_value());
    if (offer) {
      EXPECT_EQ(offer->version, *c.offered);
      EXPECT_EQ(offer->name, c.installer);
    }
  }
}

TEST(UpdateScan, VersionsCompareByNumberThenPosition) {
  // As text, 10 would sort before 9; as numbers, 18.0.10 is the newer. The inner parentheses keep
  // the macro from splitting its arguments at the commas inside the braces.
  EXPECT_LT((Version{18, 0, 9}), (Version{18, 0, 10}));
  EXPECT_LT((Version{18, 9, 9}), (Version{19, 0, 0}));
  EXPECT_LT((Version{18, 0, 1}), (Version{18, 1, 0}));
  // Equal to the running version: no offer.
  EXPECT_FALSE(find_newer_installer("setup_corvane_v18.0.1.exe", Version{18, 0, 1}));
}

TEST(UpdateScan, OfferText) {
  EXPECT_EQ(update_offer_text(Version{19, 0, 10}),
            "Une version plus récente (19.0.10) de l'application est disponible sur le "
            "serveur.\n\nVoulez-vous ouvrir votre navigateur pour la télécharger ?");
  EXPECT_EQ(kUpdateTitle, "Mise à jour disponible");
}

// What the check asked and opened.
struct Calls {
  std::vector<std::string> titles;
  std::vector<std::string> texts;
  std::vector<std::string> opened;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. GoogleTest builds a new fixture for
  // each test, hence a new folder, a new certificate and an empty record.
  void SetUp() override {
    init_http_once();
    ASSERT_FALSE(dir_.path().empty());
    cert_ = testing::make_test_certificate(dir_.path());
    ASSERT_FALSE(cert_.cert_file.empty()) << "the openssl command could not make a certificate";
  }

  // The callbacks hold `this`, so the options must not outlive the fixture. The views are stored
  // as strings, which stay valid after the check returns.
  UpdateCheckOptions options(const std::string& page_url, bool answer_yes) {
    UpdateCheckOptions o;
    o.page_url = page_url;
    o.ca_file = cert_.cert_file;
    o.ask_user = [this, answer_yes](std::string_view title, std::string_view text) {
      calls_.titles.emplace_back(title);
      calls_.texts.emplace_back(text);
      return answer_yes;
    };
    o.open_url = [this](std::string_view url) { calls_.opened.emplace_back(url); };
    return o;
  }

  TempDir dir_;
  TestCertificate cert_;
  Calls calls_;
};

// The newest name stands in the middle, so taking the first or the last link gives the wrong
// answer, and so does comparing as text, where 18.0.9 beats 18.0.12.
const char kListing[] =
    "<html><body>\n"
    "<a href=\"setup_corvane_v18.0.1.exe\">setup_corvane_v18.0.1.exe</a>\n"
    "<a href=\"setup_corvane_v18.0.12.exe\">setup_corvane_v18.0.12.exe</a>\n"
    "<a href=\"setup_corvane_v18.0.9.exe\">setup_corvane_v18.0.9.exe</a>\n"
    "</body></html>\n";

TEST_F(UpdateCheckTest, YesOpensTheInstallerAddress) {
  std::string head;
  // The handler runs on the server's thread and writes to `head`, which is declared first so that
  // it outlives the server, whose destructor joins that thread.
  LoopbackHttpServer server(
      [&](const std::string& h) {
        head = h;
        return http_reply(200, kListing);
      },
      &cert_);
  ASSERT_TRUE(server.ok());
  const std::string page = server.url("/download/Files/Icom%207300/");
  EXPECT_TRUE(check_for_update(options(page, true)));
  // Searching back from position 0 can match only at the start, so this is a prefix test. The %20
  // must reach the server as given, not encoded again as %2520.
  EXPECT_EQ(head.rfind("GET /download/Files/Icom%207300/ HTTP", 0), 0u) << head;
  ASSERT_EQ(calls_.titles.size(), 1u);
  EXPECT_EQ(calls_.titles[0], "Mise à jour disponible");
  EXPECT_EQ(calls_.texts[0], update_offer_text(Version{18, 0, 12}));
  EXPECT_EQ(calls_.opened, std::vector<std::string>{page + "setup_corvane_v18.0.12.exe"});
}

TEST_F(UpdateCheckTest, NoLetsTheStartGoOn) {
  LoopbackHttpServer server([](const std::string&) { return http_reply(200, kListing); }, &cert_);
  ASSERT_TRUE(server.ok());
  EXPECT_FALSE(check_for_update(options(server.url("/download/"), false)));
  EXPECT_EQ(calls_.titles.size(), 1u);
  EXPECT_TRUE(calls_.opened.empty());
}

struct SilentCase {
  const char* name;
  std::function<HttpReply(const std::string&)> reply;
  bool tls;
  bool trust_certificate;
  long timeout_ms;
  std::size_t max_bytes;
};

// Every one of these ends the check with no question and no browser.
TEST_F(UpdateCheckTest, FailuresAreSilent) {
  // The listing alone is 228 bytes and names 18.0.12. These blanks push the reply past the
  // 1024-byte cap of the last case, so a check that scanned only the part that fits would ask.
  const std::string filler(4096, ' ');
  const std::vector<SilentCase> cases = {
      {"nothing newer listed",
       [](const std::string&) {
         return http_reply(200, "setup_corvane_v18.0.1.exe setup_corvane_v17.0.0.exe");
       },
       true, true, 3000, kUpdatePageMaxBytes},
      {"error status", [](const std::string&) { return http_reply(404, kListing); }, true, true,
       3000, kUpdatePageMaxBytes},
      {"certificate not trusted", [](const std::string&) { return http_reply(200, kListing); },
       true, false, 3000, kUpdatePageMaxBytes},
      {"plain HTTP refused", [](const std::string&) { return http_reply(200, kListing); }, false,
       true, 3000, kUpdatePageMaxBytes},
      {"server that never answers",
       [](const std::string&) {
         HttpReply r;
         r.stall_before = true;
         return r;
       },
       true, true, 300, kUpdatePageMaxBytes},
      {"page longer than the cap",
       [&](const std::string&) { return http_reply(200, kListing + filler); }, true, true, 3000,
       1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackHttpServer server(c.reply, c.tls ? &cert_ : nullptr);
    ASSERT_TRUE(server.ok());
    // The answer is yes so that a question asked by mistake would open the browser as well and
    // show in both lists.
    auto o = options(server.url("/download/Files/Icom%207300/"), true);
    if (!c.trust_certificate) o.ca_file = dir_.file("no-such-ca.pem");
    o.timeout_ms = c.timeout_ms;
    o.max_page_bytes = c.max_bytes;
    EXPECT_FALSE(check_for_update(o));
    EXPECT_TRUE(calls_.titles.empty());
    EXPECT_TRUE(calls_.opened.empty());
  }
}

TEST_F(UpdateCheckTest, DefaultCapRefusesAnEndlessPage) {
  std::string page = kListing;
  // One byte over the cap, with the newer names still at the front: a check that cut the page at
  // the cap would find them and ask.
  page.resize(kUpdatePageMaxBytes + 1, ' ');
  LoopbackHttpServer server([&](const std::string&) { return http_reply(200, page); }, &cert_);
  ASSERT_TRUE(server.ok());
  auto o = options(server.url("/download/"), true);
  o.timeout_ms = 20'000;  // the cap, not the clock, ends this one
  EXPECT_FALSE(check_for_update(o));
  EXPECT_TRUE(calls_.titles.empty());
}

TEST(UpdateCheckBuild, NoHostSkipsTheCheck) {
  UpdateCheckOptions o;
  bool asked = false;
  o.ask_user = [&](std::string_view, std::string_view) { return asked = true; };
  EXPECT_FALSE(check_for_update(o));
  EXPECT_FALSE(asked);
  // In a build with a host the call below could reach the real server, so the test stops here; the
  // checks above have run in either build.
  if (!update_page_url().empty()) GTEST_SKIP() << "built with a download host";
  // The production entry point then returns at once without any network use.
  EXPECT_FALSE(check_for_update());
}

TEST(UpdateCheckBuild, PageAddressHasTheFolderPath) {
  const std::string url = update_page_url();
  if (url.empty()) GTEST_SKIP() << "built without a download host";
  EXPECT_EQ(url.rfind("https://", 0), 0u);
  // The closing slash matters: the installer name is appended directly to the page address.
  EXPECT_TRUE(url.ends_with("/download/Files/Icom%207300/"));
}

}  // namespace
}  // namespace corvane
