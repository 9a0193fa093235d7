/*
 * Joins a capture device to a playback device through a bounded sample channel. Opening resolves
 * both devices, reads their default formats, builds a stream for each side and only then starts
 * them. From there the capture callback pushes samples into the channel and the playback callback
 * pulls them out, dropping some when the backlog limiter asks for it. A capture callback may wait
 * on a full channel, so stopping, pausing and failed starts all have to free the receiving end
 * before they deal with the capture stream.
 */
#include "gui/app/audio/audio_bridge.h"

#include <algorithm>
#include <utility>

#include "gui/app/audio/audio_catalogue.h"
#include "gui/app/audio/audio_pumps.h"
#include "gui/app/audio/audio_system.h"
#include "gui/app/audio/sample_channel.h"

namespace corvane {
namespace {

// The two tables below fill these fields by position, so a field added or moved here must be added
// or moved in both. Texts ending in a colon get the stream's or device's error appended; the
// others are complete messages.
struct BridgeTexts {
  const char* source_missing;
  const char* destination_missing;
  const char* source_config;
  const char* destination_config;
  const char* source_format;
  const char* destination_format;
  const char* capture_build;
  const char* playback_build;
  const char* capture_start;
  const char* playback_start;
  const char* capture_error;
  const char* playback_error;
};

constexpr BridgeTexts kRxTexts{
    "Périphérique de réception audio RX introuvable",
    "Périphérique d'écoute audio PC introuvable",
    "Erreur format entrée RX : ",
    "Erreur format sortie PC : ",
    "Format d'entrée RX non géré",
    "Format d'écoute PC non géré",
    "Échec d'ouverture flux capture RX : ",
    "Échec d'ouverture flux écoute PC : ",
    "Échec démarrage capture RX : ",
    "Échec démarrage écoute PC : ",
    "Erreur flux capture RX : ",
    "Erreur flux écoute PC : ",
};

constexpr BridgeTexts kTxTexts{
    "Microphone d'entrée PC introuvable",
    "Carte son Icom d'émission TX introuvable",
    "Erreur format entrée micro : ",
    "Erreur format sortie TX : ",
    "Format d'entrée micro non géré",
    "Format d'émission TX non géré",
    "Échec d'ouverture flux capture micro : ",
    "Échec d'ouverture flux émission TX : ",
    "Échec démarrage capture micro : ",
    "Échec démarrage émission TX : ",
    "Erreur flux capture micro : ",
    "Erreur flux émission TX : ",
};

bool handled(SampleFormat f) {
  return f == SampleFormat::I16 || f == SampleFormat::U16 || f == SampleFormat::F32;
}

class StreamBridge final : public AudioBridge {
 public:
  StreamBridge(std::shared_ptr<SampleChannel> channel, AudioStreamPtr capture,
               AudioStreamPtr playback, StreamErrorCallback capture_error,
               StreamErrorCallback playback_error)
      : channel_(std::move(channel)),
        capture_(std::move(capture)),
        playback_(std::move(playback)),
        capture_error_(std::move(capture_error)),
        playback_error_(std::move(playback_error)) {}

  ~StreamBridge() override {
    // The playback side goes first: its release frees a capture callback that
    // waits on a full channel, so the capture thread can end.
    playback_.reset();
    capture_.reset();
  }

  // Capture starts first, so when playback then fails the capture callback may already be waiting
  // for room. Closing the receiver lets it return before the caller destroys the bridge and
  // releases the streams.
  Status start(const BridgeTexts& t) {
    if (Status s = capture_->start(); !s.ok()) {
      channel_->close_receiver();
      return make_error(t.capture_start + s.error());
    }
    if (Status s = playback_->start(); !s.ok()) {
      channel_->close_receiver();
      return make_error(t.playback_start + s.error());
    }
    return ok_status();
  }

  // The flag latches: after the first loss the streams are no longer asked and the error is
  // reported just once. Capture is tested first, so if both streams are lost by the same call,
  // only the capture error is written.
  bool running() override {
    if (!lost_) {
      if (auto e = capture_->lost()) {
        lost_ = true;
        capture_error_(*e);
      } else if (auto f = playback_->lost()) {
        lost_ = true;
        playback_error_(*f);
      }
    }
    return !lost_;
  }

  void pause() override {
    // A capture callback waiting for room returns at once, so pausing never
    // waits on a destination that stopped draining.
    channel_->close_receiver();
    capture_->pause();
    playback_->pause();
  }

 private:
  std::shared_ptr<SampleChannel> channel_;
  AudioStreamPtr capture_;
  AudioStreamPtr playback_;
  StreamErrorCallback capture_error_;
  StreamErrorCallback playback_error_;
  bool lost_ = false;
};

}  // namespace

Result<AudioBridgePtr> open_audio_bridge(AudioSystem& audio, BridgeKind kind,
                                         const std::string& source, const std::string& destination,
                                         ConsolePtr console) {
  const BridgeTexts& t = kind == BridgeKind::Rx ? kRxTexts : kTxTexts;
  std::optional<AudioDevice> src = resolve_device_setting(audio, AudioDirection::Capture, source);
  std::optional<AudioDevice> dst =
      resolve_device_setting(audio, AudioDirection::Playback, destination);
  // Both settings are resolved before either is tested, and the source is reported first when both
  // are missing.
  if (!src) return make_error(t.source_missing);
  if (!dst) return make_error(t.destination_missing);

  Result<StreamConfig> src_config = audio.default_config(*src, AudioDirection::Capture);
  if (!src_config.ok()) return make_error(t.source_config + src_config.error());
  Result<StreamConfig> dst_config = audio.default_config(*dst, AudioDirection::Playback);
  if (!dst_config.ok()) return make_error(t.destination_config + dst_config.error());

  auto channel = std::make_shared<SampleChannel>(kBridgeChannelCapacity);

  const SampleFormat in_format = src_config.value().format;
  if (!handled(in_format)) return make_error(t.source_format);
  auto sender = std::make_shared<SampleSender>(channel);
  const std::string capture_error = t.capture_error;
  // This callback is used twice: the stream gets it for its run-time errors, and the bridge keeps
  // it to report a lost stream from running().
  const StreamErrorCallback report_capture = [console, capture_error](const std::string& e) {
    console->err(capture_error + e);
  };
  Result<AudioStreamPtr> capture = audio.build_stream(
      *src, AudioDirection::Capture, src_config.value(),
      [in_format, sender](void* data, std::size_t bytes) {
        audio_capture_pump(in_format, data, bytes, *sender);
      },
      report_capture);
  sender.reset();  // the stream's callback holds the only sending end
  if (!capture.ok()) return make_error(t.capture_build + capture.error());

  const SampleFormat out_format = dst_config.value().format;
  if (!handled(out_format)) return make_error(t.destination_format);
  auto receiver = std::make_shared<SampleReceiver>(channel);
  const std::string playback_error = t.playback_error;
  const StreamErrorCallback report_playback = [console, playback_error](const std::string& e) {
    console->err(playback_error + e);
  };
  // A channel count or sample rate below 1 is raised to 1, so the conversion to an unsigned size
  // cannot wrap and no product below becomes zero.
  const auto out_channels = static_cast<std::size_t>(std::max(dst_config.value().channels, 1));
  const auto in_channels = static_cast<std::size_t>(std::max(src_config.value().channels, 1));
  // The first argument is one second of output in samples, the second a multiple of both channel
  // counts. With mono input and stereo output at 48000 Hz they are 96000 and 2.
  auto limiter = std::make_shared<BacklogLimiter>(
      static_cast<std::size_t>(std::max(dst_config.value().sample_rate, 1)) * out_channels,
      in_channels * out_channels);
  Result<AudioStreamPtr> playback = audio.build_stream(
      *dst, AudioDirection::Playback, dst_config.value(),
      [out_format, receiver, limiter](void* data, std::size_t bytes) {
        // The device buffer is filled first and the backlog judged afterwards, so a drop affects
        // the next read and not this one. The limiter counts samples, not bytes: 4096 bytes at 4
        // bytes per sample count as 1024. The width test avoids a division by zero.
        audio_playback_pump(out_format, data, bytes, *receiver);
        const std::size_t width = bytes_per_sample(out_format);
        const std::size_t drop =
            limiter->after_read(width > 0 ? bytes / width : 0, receiver->backlog());
        if (drop > 0) receiver->discard(drop);
      },
      report_playback);
  // From here the playback callback holds the only receiving end, so releasing the playback stream
  // also releases the receiver. The bridge's destructor depends on that.
  receiver.reset();
  if (!playback.ok()) {
    channel->close_receiver();
    return make_error(t.playback_build + playback.error());
  }

  auto bridge =
      std::make_unique<StreamBridge>(channel, std::move(capture.value()),
                                     std::move(playback.value()), report_capture, report_playback);
  // A failed start releases both streams through the bridge, in its order.
  if (Status s = bridge->start(t); !s.ok()) return make_error(s.error());
  return AudioBridgePtr(std::move(bridge));
}

}  // namespace corvane
