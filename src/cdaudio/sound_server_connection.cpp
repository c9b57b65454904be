#include "cdaudio/sound_server_connection.h"

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <QAudioDevice>
#include <QMediaDevices>
#include <QObject>
#include <chrono>

namespace {

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextUnref {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

// Whether a PulseAudio server (or PipeWire's) answers within a second, found
// the way Qt's backend finds it. `mayStartOne` lets libpulse start a server as
// Qt would; a probe repeated while playing without sound never does.
bool soundServerAnswers(bool mayStartOne) {
  using Clock = std::chrono::steady_clock;
  const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) {
    return false;
  }
  const std::unique_ptr<pa_context, ContextUnref> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "sonavel"));
  if (!context ||
      pa_context_connect(context.get(), nullptr,
                         mayStartOne ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(1);
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_READY) {
      return true;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (!PA_CONTEXT_IS_GOOD(state) || left <= 0) {
      return false;
    }
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(left)) < 0 ||
        pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0) {
      return false;
    }
  }
}

}  // namespace

// Asks Qt for the outputs on the GUI thread, where it lives.
class SoundServerQtAsker : public QObject {
  Q_OBJECT

 public:
  Q_INVOKABLE void ask() {
    QMediaDevices::audioOutputs();
    asked = true;
  }

  std::atomic<bool> asked = false;
};

void SoundServerConnection::DeleteLater::operator()(QObject* object) const {
  object->deleteLater();
}

SoundServerConnection::SoundServerConnection() : asker_(new SoundServerQtAsker) {}

SoundServerConnection::~SoundServerConnection() = default;

void SoundServerConnection::connectIfAServerAnswers() {
  if (!asker_->asked && soundServerAnswers(true)) {
    asker_->ask();
  }
}

bool SoundServerConnection::qtConnected() {
  if (asker_->asked) {
    return true;
  }
  if (!askPosted_ && soundServerAnswers(false)) {
    askPosted_ = true;
    QMetaObject::invokeMethod(asker_.get(), "ask", Qt::QueuedConnection);
  }
  return false;
}

#include "sound_server_connection.moc"
