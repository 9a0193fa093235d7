// The knob through hidapi (hidraw on Linux).
#include <hidapi.h>

#include <string>

#include "comm_rc28/rc28.h"

namespace corvane {

namespace {

// hidapi reports its errors as wide text; the thread only passes them on.
std::string narrow(const wchar_t* text, const char* fallback) {
  // Without a text the error carries the fallback, which the callers here set to the name of the
  // hidapi call that failed.
  if (text == nullptr) return fallback;
  std::string out;
  for (; *text != L'\0'; ++text) {
    // Each wide character is taken as one whole code point and written as UTF-8: U+00E9 becomes
    // the two bytes C3 A9.
    const auto c = static_cast<std::uint32_t>(*text);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // Surrogates have no valid UTF-8 form, so they are dropped; values above 0x10FFFF match no
      // branch and vanish too.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

class HidRc28Device final : public Rc28Device {
 public:
  // Takes ownership of the handle, which the destructor closes.
  explicit HidRc28Device(hid_device* dev) : dev_(dev) {}
  ~HidRc28Device() override { close(); }

  Result<std::size_t> read_timeout(std::span<std::uint8_t> buffer, int timeout_ms) override {
    if (dev_ == nullptr) return make_error("closed");
    const int n = hid_read_timeout(dev_, buffer.data(), buffer.size(), timeout_ms);
    // Only a negative count is a failure. A time-out passes on as 0 bytes, which rc28_decode_input
    // turns into no events.
    if (n < 0) return make_error(narrow(hid_error(dev_), "hid_read_timeout"));
    return static_cast<std::size_t>(n);
  }

  Status write(std::span<const std::uint8_t> report) override {
    if (dev_ == nullptr) return make_error("closed");
    if (hid_write(dev_, report.data(), report.size()) < 0) {
      return make_error(narrow(hid_error(dev_), "hid_write"));
    }
    return ok_status();
  }

  void close() override {
    if (dev_ != nullptr) hid_close(dev_);
    // Clearing the handle makes a second close do nothing: the thread closes the knob itself, then
    // the destructor calls close() again. Later reads and writes return "closed".
    dev_ = nullptr;
  }

 private:
  hid_device* dev_;
};

class HidRc28Backend final : public Rc28Backend {
 public:
  Status init() override {
    if (hid_init() != 0) return make_error(narrow(hid_error(nullptr), "hid_init"));
    return ok_status();
  }

  // Zero for both ids matches every HID device. The list is freed at once, since open() finds the
  // knob by its own ids.
  void enumerate() override { hid_free_enumeration(hid_enumerate(0, 0)); }

  Result<std::unique_ptr<Rc28Device>> open() override {
    // The null serial number accepts whichever knob with these ids is found first.
    hid_device* dev = hid_open(kRc28VendorId, kRc28ProductId, nullptr);
    if (dev == nullptr) return make_error(narrow(hid_error(nullptr), "hid_open"));
    return std::unique_ptr<Rc28Device>(std::make_unique<HidRc28Device>(dev));
  }
};

}  // namespace

std::shared_ptr<Rc28Backend> hid_rc28_backend() { return std::make_shared<HidRc28Backend>(); }

}  // namespace corvane
