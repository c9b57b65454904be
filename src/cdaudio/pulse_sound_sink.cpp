#include "cdaudio/pulse_sound_sink.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

constexpr pa_sample_spec kCdAudio{PA_SAMPLE_S16LE, SoundSink::kSampleRate, 2};
// Enough for anything the server may have sent in one tick; a bound, so that
// a loop that kept finding work could not hold the sink thread.
constexpr int kMostPendingRuns = 64;

// What waitFor() makes of a connection's or a stream's state: ready (true),
// failed (false), or still on its way (nothing yet).
std::optional<bool> Settled(bool ready, bool good) {
  if (ready) {
    return true;
  }
  return good ? std::nullopt : std::optional(false);
}

int64_t usOf(int64_t bytes) {
  return bytes * 1'000'000 / (int64_t{SoundSink::kSampleRate} * SoundSink::kBytesPerFrame);
}

}  // namespace

void PulseSoundSink::MainloopFree::operator()(pa_mainloop* loop) const {
  pa_mainloop_free(loop);
}

void PulseSoundSink::ContextEnd::operator()(pa_context* context) const {
  pa_context_disconnect(context);
  pa_context_unref(context);
}

void PulseSoundSink::StreamEnd::operator()(pa_stream* stream) const {
  // The server drops what the stream still holds.
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

PulseSoundSink::PulseSoundSink() : loop_(pa_mainloop_new()) {}

PulseSoundSink::~PulseSoundSink() {
  close();
}

bool PulseSoundSink::open(int64_t bufferBytes) {
  close();
  if (!loop_ || !connected()) {
    return false;
  }
  if (!startStream(bufferBytes)) {
    close();
    return false;
  }
  return true;
}

bool PulseSoundSink::connected() {
  if (context_) {
    runPending();
    if (pa_context_get_state(context_.get()) == PA_CONTEXT_READY) {
      return true;
    }
    context_.reset();  // the server went away; a new connection may find one
  }
  return connect();
}

bool PulseSoundSink::connect() {
  context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), "Sonavel"));
  if (!context_) {
    return false;
  }
  const auto flags = mayStartServer_ ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN;
  mayStartServer_ = false;
  if (pa_context_connect(context_.get(), nullptr, flags, nullptr) < 0 || !waitFor([this] {
        const pa_context_state_t state = pa_context_get_state(context_.get());
        return Settled(state == PA_CONTEXT_READY, PA_CONTEXT_IS_GOOD(state));
      })) {
    context_.reset();
    return false;
  }
  return true;
}

bool PulseSoundSink::startStream(int64_t bufferBytes) {
  stream_.reset(pa_stream_new(context_.get(), "CD audio", &kCdAudio, nullptr));
  if (!stream_) {
    return false;
  }
  writtenBytes_ = 0;
  playedUs_ = 0;
  timingAsked_ = false;
  // The server holds `bufferBytes`. It starts to play as soon as it has
  // anything, also after running short, so that it never waits for a fill
  // that a lead counted a little differently would not send.
  const pa_buffer_attr buffer{.maxlength = UINT32_MAX,
                              .tlength = static_cast<uint32_t>(bufferBytes),
                              .prebuf = kBytesPerFrame,
                              .minreq = UINT32_MAX,
                              .fragsize = UINT32_MAX};
  if (pa_stream_connect_playback(stream_.get(), nullptr, &buffer, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    return false;
  }
  return waitFor([this] {
    const pa_stream_state_t state = pa_stream_get_state(stream_.get());
    return Settled(state == PA_STREAM_READY, PA_STREAM_IS_GOOD(state));
  });
}

std::span<std::byte> PulseSoundSink::room(int64_t bytes) {
  room_ = {};
  runPending();
  if (failed()) {
    return {};
  }
  const size_t writable = pa_stream_writable_size(stream_.get());
  if (writable == static_cast<size_t>(-1)) {
    return {};
  }
  size_t size = std::min(static_cast<size_t>(std::max<int64_t>(bytes, 0)), writable) /
                kBytesPerFrame * kBytesPerFrame;
  void* data = nullptr;
  if (size == 0 || pa_stream_begin_write(stream_.get(), &data, &size) < 0 || data == nullptr) {
    return {};
  }
  // The block may be smaller than asked for.
  room_ = std::span(static_cast<std::byte*>(data), size / kBytesPerFrame * kBytesPerFrame);
  return room_;
}

int64_t PulseSoundSink::commit(int64_t bytes) {
  const std::span<std::byte> filled = std::exchange(room_, {});
  if (filled.empty() || failed()) {
    return 0;
  }
  const size_t taken = std::min(static_cast<size_t>(std::max<int64_t>(bytes, 0)), filled.size()) /
                       kBytesPerFrame * kBytesPerFrame;
  if (taken == 0) {
    pa_stream_cancel_write(stream_.get());
    return 0;
  }
  if (pa_stream_write(stream_.get(), filled.data(), taken, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
    return 0;
  }
  writtenBytes_ += static_cast<int64_t>(taken);
  askForTiming();  // the first answer then tells when playing began
  runPending();    // sends the sound now, not at the next call
  return static_cast<int64_t>(taken);
}

int64_t PulseSoundSink::processedUs() const {
  runPending();
  if (!stream_) {
    return 0;
  }
  askForTiming();
  runPending();
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
  if (timing == nullptr || timing->read_index_corrupt) {
    return playedUs_;  // no timing yet, or none that counts what was written since
  }
  // What the server has taken from the stream, less what its output still
  // held then, and since then the time that has passed while it played. It
  // plays whenever it holds sound: the first answer may come just before it
  // has begun to.
  int64_t played = usOf(timing->read_index) - static_cast<int64_t>(timing->sink_usec);
  if (timing->playing != 0 || timing->read_index < timing->write_index) {
    played += static_cast<int64_t>(pa_timeval_age(&timing->timestamp));
  }
  // Never back, and never past what was written.
  playedUs_ = std::clamp(played, playedUs_, std::max(playedUs_, usOf(writtenBytes_)));
  return playedUs_;
}

bool PulseSoundSink::failed() const {
  return !stream_ || pa_stream_get_state(stream_.get()) != PA_STREAM_READY ||
         pa_context_get_state(context_.get()) != PA_CONTEXT_READY;
}

void PulseSoundSink::close() {
  room_ = {};  // the stream's block goes with it
  if (stream_) {
    stream_.reset();
    runPending();  // sends the disconnection now, not at the next open()
  }
}

void PulseSoundSink::askForTiming() const {
  if (timingAsked_ || writtenBytes_ == 0) {
    return;
  }
  // Sent at once by the caller's runPending(), and answered long before the
  // next call reads the answer.
  pa_operation* asked = pa_stream_update_timing_info(
      stream_.get(), [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = false; },
      &timingAsked_);
  if (asked != nullptr) {
    timingAsked_ = true;
    pa_operation_unref(asked);
  }
}

void PulseSoundSink::runPending() const {
  if (!loop_) {
    return;
  }
  for (int run = 0; run < kMostPendingRuns && pa_mainloop_iterate(loop_.get(), 0, nullptr) > 0;
       ++run) {
  }
}

template <typename Ready>
bool PulseSoundSink::waitFor(Ready ready) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + kAnswerWait;
  for (;;) {
    if (const std::optional<bool> answer = ready()) {
      return *answer;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    if (pa_mainloop_prepare(loop_.get(), static_cast<int>(left)) < 0 ||
        pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
      return false;
    }
  }
}
