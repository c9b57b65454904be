#pragma once

#include <QAudioFormat>
#include <memory>

#include "cdaudio/sound_server_connection.h"
#include "cdaudio/sound_sink.h"

class QAudioSink;
class QIODevice;

// The desktop's sound output: a push-mode QAudioSink on the default output.
// Created anywhere, then used only on the sink thread, where the QAudioSink
// lives from open() to close().
class QtSoundSink : public SoundSink {
 public:
  explicit QtSoundSink(std::shared_ptr<SoundServerConnection> server);
  ~QtSoundSink() override;

  QtSoundSink(const QtSoundSink&) = delete;
  QtSoundSink& operator=(const QtSoundSink&) = delete;

  bool open(int64_t bufferBytes) override;
  int64_t write(const char* data, int64_t bytes) override;
  int64_t processedUs() const override;
  bool failed() const override;
  void close() override;

 private:
  std::shared_ptr<SoundServerConnection> server_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* input_ = nullptr;  // the sink's, valid while the sink is open
};
