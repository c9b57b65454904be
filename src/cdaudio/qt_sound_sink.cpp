#include "cdaudio/qt_sound_sink.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <utility>

QtSoundSink::QtSoundSink(std::shared_ptr<SoundServerConnection> server)
    : server_(std::move(server)) {
  format_.setSampleRate(kSampleRate);
  format_.setChannelCount(2);
  format_.setChannelConfig(QAudioFormat::ChannelConfigStereo);
  format_.setSampleFormat(QAudioFormat::Int16);
}

QtSoundSink::~QtSoundSink() {
  close();
}

bool QtSoundSink::open(int64_t bufferBytes) {
  // Qt is not asked for an output before a server has answered: see
  // SoundServerConnection.
  if (!server_->qtConnected()) {
    return false;
  }
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    return false;
  }
  sink_ = std::make_unique<QAudioSink>(device, format_);
  sink_->setBufferSize(static_cast<qsizetype>(bufferBytes));
  input_ = sink_->start();
  if (!input_ || sink_->error() != QAudio::NoError) {
    close();
    return false;
  }
  return true;
}

int64_t QtSoundSink::write(const char* data, int64_t bytes) {
  const qint64 accepted = input_->write(data, static_cast<qint64>(bytes));
  return accepted > 0 ? accepted : 0;
}

int64_t QtSoundSink::processedUs() const {
  return sink_->processedUSecs();
}

bool QtSoundSink::failed() const {
  const QAudio::Error error = sink_->error();
  return sink_->state() == QAudio::StoppedState || error == QAudio::OpenError ||
         error == QAudio::IOError || error == QAudio::FatalError;
}

void QtSoundSink::close() {
  input_ = nullptr;
  if (sink_) {
    // Stopping drops what the server still holds. The sink delivers this
    // thread's queued calls while it is destroyed, which is safe here: the
    // sink thread's loop is never inside one of them.
    sink_->stop();
    sink_.reset();
  }
}
