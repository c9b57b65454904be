// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/sound/pulse_sound_sink.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "common/log_categories.h"

namespace {

constexpr pa_sample_spec kCdAudio{PA_SAMPLE_S16LE, SoundSink::kSampleRate, 2};
// Enough for anything the server may have sent in one tick; a bound, so that
// a loop that kept finding work could not hold the sink thread.
constexpr int kMostPendingRuns = 64;
// How long the played time is worked out from one answer of the server's: the
// time since it was sent is counted as played, which it is while the server
// plays on; a new answer corrects what a stall of the server's would have
// put wrong, and costs the sink thread a wake-up to read.
constexpr pa_usec_t kTimingKeptUs = 1'000'000;

// What waitFor() makes of a connection's or a stream's state: ready (true),
// failed (false), or still on its way (nothing yet).
std::optional<bool> Settled(bool ready, bool good) {
  if (ready) {
    return true;
  }
  return good ? std::nullopt : std::optional(false);
}

struct ProplistFree {
  void operator()(pa_proplist* properties) const { pa_proplist_free(properties); }
};
using Proplist = std::unique_ptr<pa_proplist, ProplistFree>;

// What plays, for the mixer: the track's name once the program has given one.
Proplist MediaProperties(const std::string& name) {
  Proplist properties(pa_proplist_new());
  pa_proplist_sets(properties.get(), PA_PROP_MEDIA_ROLE, "music");
  pa_proplist_sets(properties.get(), PA_PROP_MEDIA_NAME, name.empty() ? "CD audio" : name.c_str());
  return properties;
}

int64_t usOf(int64_t bytes) {
  return bytes * 1'000'000 / (int64_t{SoundSink::kSampleRate} * SoundSink::kBytesPerFrame);
}

// A libpulse call that failed, with libpulse's reason: the error of the
// connection, which libpulse also sets for its streams.
void logFailure(const char* what, pa_context* context) {
  qCDebug(sonavelSound, "libpulse: %s: %s", what,
          context != nullptr ? pa_strerror(pa_context_errno(context)) : "no connection");
}

}  // namespace

void PulseSoundSink::MainloopFree::operator()(pa_mainloop* loop) const {
  pa_mainloop_free(loop);
}

void PulseSoundSink::ContextEnd::operator()(pa_context* context) const {
  pa_context_set_state_callback(context, nullptr, nullptr);  // the sink may be going too
  pa_context_disconnect(context);
  pa_context_unref(context);
}

void PulseSoundSink::StreamEnd::operator()(pa_stream* stream) const {
  pa_stream_set_state_callback(stream, nullptr, nullptr);  // the sink may be going too
  // The server drops what the stream still holds.
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
}

PulseSoundSink::PulseSoundSink(OutputControls& controls, std::chrono::milliseconds answerWait)
    : loop_(pa_mainloop_new()), controls_(controls), answerWait_(answerWait) {
  if (!loop_) {
    logFailure("pa_mainloop_new", nullptr);
  }
}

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
    logFailure("the connection to the sound server ended", context_.get());
    context_.reset();  // the server went away; a new connection may find one
  }
  return connect();
}

bool PulseSoundSink::connect() {
  const Proplist application(pa_proplist_new());
  pa_proplist_sets(application.get(), PA_PROP_APPLICATION_NAME, kApplicationName);
  pa_proplist_sets(application.get(), PA_PROP_APPLICATION_ID, kApplicationId);
  pa_proplist_sets(application.get(), PA_PROP_APPLICATION_ICON_NAME, kIconName);
  context_.reset(pa_context_new_with_proplist(pa_mainloop_get_api(loop_.get()), kApplicationName,
                                              application.get()));
  if (!context_) {
    logFailure("pa_context_new", nullptr);
    return false;
  }
  const auto flags = mayStartServer_ ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN;
  mayStartServer_ = false;
  if (pa_context_connect(context_.get(), nullptr, flags, nullptr) < 0) {
    logFailure("cannot connect to the sound server", context_.get());
    context_.reset();
    return false;
  }
  if (!waitFor([this] {
        const pa_context_state_t state = pa_context_get_state(context_.get());
        return Settled(state == PA_CONTEXT_READY, PA_CONTEXT_IS_GOOD(state));
      })) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get()))) {
      logFailure("the sound server refused the connection", context_.get());
    }
    context_.reset();
    return false;
  }
  pa_context_set_state_callback(
      context_.get(),
      [](pa_context*, void* self) { static_cast<PulseSoundSink*>(self)->changed_ = true; }, this);
  // The stream's volume changed by anyone (a mixer, pactl) comes back here.
  pa_context_set_subscribe_callback(
      context_.get(),
      [](pa_context*, pa_subscription_event_type_t type, uint32_t index, void* self) {
        auto& sink = *static_cast<PulseSoundSink*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE &&
            sink.stream_ && index == pa_stream_get_index(sink.stream_.get())) {
          sink.askForVolume();
        }
      },
      this);
  order(pa_context_subscribe(context_.get(), PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
  return true;
}

bool PulseSoundSink::startStream(int64_t bufferBytes) {
  controls_.takeWantedName();  // the new stream carries it from the start
  // No name of its own: that would take the place of media.name.
  stream_.reset(pa_stream_new_with_proplist(context_.get(), nullptr, &kCdAudio, nullptr,
                                            MediaProperties(controls_.name()).get()));
  if (!stream_) {
    logFailure("pa_stream_new", context_.get());
    return false;
  }
  // A policy's pause for a call, and its end.
  pa_stream_set_event_callback(
      stream_.get(),
      [](pa_stream*, const char* name, pa_proplist*, void* self) {
        auto& controls = static_cast<PulseSoundSink*>(self)->controls_;
        if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0) {
          controls.requested(OutputControls::Request::Pause);
        } else if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_UNCORK) == 0) {
          controls.requested(OutputControls::Request::Resume);
        }
      },
      this);
  listenToStream();
  writtenBytes_ = 0;
  playedUs_ = 0;
  timingAsked_ = false;
  corked_ = false;
  // The server holds `bufferBytes` and asks for more once a quarter of it has
  // been played: often enough to keep most of it queued, seldom enough that
  // each request is worth a wake-up (left to itself it asks every 20 ms). It
  // starts to play as soon as it has anything, also after running short, so
  // that it never waits for a fill that a lead counted a little differently
  // would not send.
  const auto held = static_cast<uint32_t>(bufferBytes);
  const pa_buffer_attr buffer{
      .maxlength = UINT32_MAX,
      .tlength = held,
      .prebuf = kBytesPerFrame,
      .minreq = std::max<uint32_t>(held / 4 / kBytesPerFrame, 1) * kBytesPerFrame,
      .fragsize = UINT32_MAX};
  if (pa_stream_connect_playback(stream_.get(), nullptr, &buffer, PA_STREAM_NOFLAGS, nullptr,
                                 nullptr) < 0) {
    logFailure("pa_stream_connect_playback", context_.get());
    return false;
  }
  if (!waitFor([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_.get());
        return Settled(state == PA_STREAM_READY, PA_STREAM_IS_GOOD(state));
      })) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get()))) {
      logFailure("the playback stream did not start", context_.get());
    }
    return false;
  }
  streamReady_ = true;
  // The server may have given it the volume it kept for the program.
  if (const std::optional<double> volume = controls_.takeWantedVolume()) {
    sendVolume(*volume);
  }
  askForVolume();
  return true;
}

void PulseSoundSink::listenToStream() {
  pa_stream_set_write_callback(
      stream_.get(),
      [](pa_stream*, size_t, void* self) { static_cast<PulseSoundSink*>(self)->asked_ = true; },
      this);
  pa_stream_set_state_callback(
      stream_.get(),
      [](pa_stream*, void* self) { static_cast<PulseSoundSink*>(self)->changed_ = true; }, this);
}

void PulseSoundSink::restart(bool dropHeld) {
  room_ = {};
  const bool drainAsked = drain_ != nullptr;
  forgetDrain();
  if (failed()) {
    return;
  }
  // On PipeWire's server, flushing a stream left running after a drain lost
  // the first period of the sound that followed (up to 21 ms of track 1 at
  // the disc's wrap): it flushes in its data thread, whose cycles may have
  // taken that sound already. Corked, the stream runs no cycle until the
  // uncork, which comes after the flush.
  if (dropHeld && drainAsked && !corked_) {
    order(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
    corked_ = true;
  }
  // A flush makes the timing of answers asked before it void (libpulse marks
  // their write index corrupt), so the count starts again from nothing. What
  // is kept counts as not yet played, which it is not.
  if (dropHeld) {
    order(pa_stream_flush(stream_.get(), nullptr, nullptr));
  }
  if (corked_) {
    order(pa_stream_cork(stream_.get(), 0, nullptr, nullptr));
    corked_ = false;
  }
  writtenBytes_ = 0;
  playedUs_ = 0;
  runPending();  // sends both now, before the sound that follows
}

void PulseSoundSink::pause() {
  room_ = {};
  forgetDrain();
  if (failed()) {
    return;
  }
  if (!corked_) {
    order(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
    corked_ = true;
  }
  order(pa_stream_flush(stream_.get(), nullptr, nullptr));
  runPending();
}

void PulseSoundSink::drain() {
  room_ = {};
  if (failed()) {
    return;
  }
  forgetDrain();
  drain_ = pa_stream_drain(
      stream_.get(),
      [](pa_stream*, int success, void* self) {
        auto& sink = *static_cast<PulseSoundSink*>(self);
        sink.drained_ = success != 0;
        sink.changed_ = true;
      },
      this);
  if (drain_ == nullptr) {
    logFailure("pa_stream_drain", context_.get());
  }
}

void PulseSoundSink::forgetDrain() {
  if (drain_ != nullptr) {
    if (pa_operation_get_state(drain_) == PA_OPERATION_RUNNING) {
      pa_operation_cancel(drain_);
    }
    pa_operation_unref(drain_);
    drain_ = nullptr;
  }
  drained_ = false;
}

std::span<std::byte> PulseSoundSink::room(int64_t bytes) {
  room_ = {};
  if (failed()) {
    return {};
  }
  // The caller keeps its own lead, so the server's request for more is not
  // waited for: after a flush the server asks again only once it next plays,
  // and until then libpulse still counts the flushed sound as queued.
  size_t size = static_cast<size_t>(std::max<int64_t>(bytes, 0)) / kBytesPerFrame * kBytesPerFrame;
  void* data = nullptr;
  if (size == 0) {
    return {};
  }
  if (pa_stream_begin_write(stream_.get(), &data, &size) < 0 || data == nullptr) {
    logFailure("pa_stream_begin_write", context_.get());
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
    logFailure("pa_stream_write", context_.get());
    return 0;
  }
  writtenBytes_ += static_cast<int64_t>(taken);
  // The first answer then tells when playing began.
  askForTiming(pa_stream_get_timing_info(stream_.get()));
  return static_cast<int64_t>(taken);
}

int64_t PulseSoundSink::processedUs() {
  if (!stream_) {
    return 0;
  }
  if (drained_) {
    // The server has said that all that was written has been played: its
    // latency figure, which stays as it is, no longer counts.
    playedUs_ = usOf(writtenBytes_);
    return playedUs_;
  }
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
  askForTiming(timing);
  if (timing == nullptr || timing->read_index_corrupt || timing->write_index_corrupt) {
    // No timing yet, or none from after the last flush: libpulse keeps the
    // write index up to date with every write only from a good answer on.
    return playedUs_;
  }
  // Unplayed is what the stream held when the server answered (its write index
  // counts every write since), and what the server's output held then, less
  // the time that has passed since while it played. That time counts also
  // after the stream ran dry, while the output plays out what it holds: the
  // end of the disc is heard as soon as it is played, not when the server next
  // changes its figures. The stream plays whenever it holds sound, so the
  // first answer may come just before it has begun to.
  const int64_t unplayed = usOf(std::max<int64_t>(timing->write_index - timing->read_index, 0)) +
                           static_cast<int64_t>(timing->sink_usec) -
                           static_cast<int64_t>(pa_timeval_age(&timing->timestamp));
  const int64_t played = usOf(writtenBytes_) - std::max<int64_t>(unplayed, 0);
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
  forgetDrain();
  if (streamReady_ && failed()) {
    logFailure("the playback stream failed", context_.get());
  }
  streamReady_ = false;
  if (stream_) {
    stream_.reset();
    runPending();  // sends the disconnection now, not at the next open()
  }
}

void PulseSoundSink::interrupt() {
  interrupted_ = true;
  if (loop_) {
    pa_mainloop_wakeup(loop_.get());
  }
}

void PulseSoundSink::serve() {
  if (failed()) {
    return;  // a new stream takes what is wanted
  }
  if (const std::optional<double> volume = controls_.takeWantedVolume()) {
    sendVolume(*volume);
  }
  if (const std::optional<std::string> name = controls_.takeWantedName()) {
    sendName(*name);
  }
}

int64_t PulseSoundSink::askedBytes() {
  if (failed()) {
    return 0;
  }
  const size_t asked = pa_stream_writable_size(stream_.get());
  return asked == static_cast<size_t>(-1) ? 0 : static_cast<int64_t>(asked);
}

void PulseSoundSink::awaitServer(const std::function<bool()>& woken, time_point until) {
  using std::chrono::steady_clock;
  const bool listenOnly = until == time_point::max();
  for (;;) {
    int timeoutUs = -1;
    if (!listenOnly) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(until - steady_clock::now());
      if (left.count() <= 0) {
        return;
      }
      timeoutUs = static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
    }
    if (!loop_ || interrupted_ || pa_mainloop_prepare(loop_.get(), timeoutUs) < 0) {
      return;
    }
    // Preparing drops the wake-ups sent before it: one that came is sent again.
    const bool wokenNow = woken();
    if (wokenNow) {
      pa_mainloop_wakeup(loop_.get());
    }
    if (pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
      return;
    }
    if (listenOnly || wokenNow || std::exchange(asked_, false) || std::exchange(changed_, false)) {
      return;
    }
  }
}

void PulseSoundSink::wake() {
  if (loop_) {
    pa_mainloop_wakeup(loop_.get());
  }
}

void PulseSoundSink::askForVolume() {
  order(pa_context_get_sink_input_info(
      context_.get(), pa_stream_get_index(stream_.get()),
      [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        if (eol == 0 && info != nullptr && info->has_volume) {
          // Above 100 % reads as the most the program offers.
          static_cast<PulseSoundSink*>(self)->controls_.heardVolume(
              std::min(static_cast<double>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM, 1.0));
        }
      },
      this));
}

void PulseSoundSink::sendVolume(double volume) {
  pa_cvolume channels;
  pa_cvolume_set(
      &channels, kCdAudio.channels,
      static_cast<pa_volume_t>(std::lround(std::clamp(volume, 0.0, 1.0) * PA_VOLUME_NORM)));
  order(pa_context_set_sink_input_volume(context_.get(), pa_stream_get_index(stream_.get()),
                                         &channels, nullptr, nullptr));
}

void PulseSoundSink::sendName(const std::string& name) {
  order(pa_stream_proplist_update(stream_.get(), PA_UPDATE_REPLACE, MediaProperties(name).get(),
                                  nullptr, nullptr));
}

void PulseSoundSink::order(pa_operation* operation) {
  if (operation != nullptr) {
    pa_operation_unref(operation);
  } else {
    logFailure("an order to the playback stream", context_.get());
  }
}

void PulseSoundSink::askForTiming(const pa_timing_info* last) {
  if (timingAsked_ || writtenBytes_ == 0) {
    return;
  }
  // An answer from before the stream played, or from before a flush, says
  // nothing of the time since.
  if (last != nullptr && last->playing != 0 && last->read_index_corrupt == 0 &&
      last->write_index_corrupt == 0 && pa_timeval_age(&last->timestamp) < kTimingKeptUs) {
    return;
  }
  // Sent at the next awaitServer(), and answered long before the next call
  // reads the answer.
  pa_operation* asked = pa_stream_update_timing_info(
      stream_.get(), [](pa_stream*, int, void* flag) { *static_cast<bool*>(flag) = false; },
      &timingAsked_);
  if (asked != nullptr) {
    timingAsked_ = true;
    pa_operation_unref(asked);
  } else {
    logFailure("pa_stream_update_timing_info", context_.get());
  }
}

void PulseSoundSink::runPending() {
  if (!loop_) {
    return;
  }
  for (int run = 0; run < kMostPendingRuns; ++run) {
    const int dispatched = pa_mainloop_iterate(loop_.get(), 0, nullptr);
    if (dispatched < 0) {
      logFailure("pa_mainloop_iterate", context_.get());
    }
    if (dispatched <= 0) {
      break;
    }
  }
}

template <typename Ready>
bool PulseSoundSink::waitFor(Ready ready) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + answerWait_;
  for (;;) {
    if (interrupted_) {
      return false;
    }
    if (const std::optional<bool> answer = ready()) {
      return *answer;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      qCDebug(sonavelSound, "libpulse: no answer from the sound server within %lld ms",
              static_cast<long long>(answerWait_.count()));
      return false;
    }
    if (pa_mainloop_prepare(loop_.get(), static_cast<int>(left)) < 0 ||
        pa_mainloop_poll(loop_.get()) < 0 || pa_mainloop_dispatch(loop_.get()) < 0) {
      logFailure("libpulse's main loop", context_.get());
      return false;
    }
  }
}
