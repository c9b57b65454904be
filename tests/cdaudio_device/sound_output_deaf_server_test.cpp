// SPDX-License-Identifier: GPL-3.0-or-later
// A sound server that takes the connection and never answers: the sink thread
// waits for it, and ending the sound output (on the GUI thread, at the end of
// the program or when the disc goes) must not wait with it.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstring>
#include <memory>

#include "cdaudio/device/monotonic_clock.h"
#include "cdaudio/disc/disc_toc.h"
#include "cdaudio/sound/audio_ring_buffer.h"
#include "cdaudio/sound/heard_position.h"
#include "cdaudio/sound/pulse_sound_sink.h"
#include "cdaudio/sound/sound_output.h"

namespace {

using Clock = std::chrono::steady_clock;

// A listening socket that nobody answers on: connections are taken by the
// kernel's backlog and then left alone.
class DeafServer {
 public:
  DeafServer() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = dir_.filePath(QStringLiteral("deaf.sock")).toLocal8Bit();
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(fd_, 8) == 0;
    address_ = "unix:" + path;
  }
  ~DeafServer() {
    if (client_ >= 0) {
      ::close(client_);
    }
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  DeafServer(const DeafServer&) = delete;
  DeafServer& operator=(const DeafServer&) = delete;

  bool ok() const { return ok_; }
  // Takes the next connection, and then says nothing on it.
  bool takeConnection() {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, 10'000) != 1) {
      return false;
    }
    client_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  const QByteArray& address() const { return address_; }

 private:
  QTemporaryDir dir_;
  int fd_ = -1;
  int client_ = -1;
  bool ok_ = false;
  QByteArray address_;
};

TEST(SoundOutputWithADeafServer, EndsAtOnceWhileTheSinkThreadWaitsForTheServer) {
  DeafServer server;
  ASSERT_TRUE(server.ok());
  const QByteArray before = qgetenv("PULSE_SERVER");
  qputenv("PULSE_SERVER", server.address());
  const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> restore(
      &before, [](const QByteArray* value) { qputenv("PULSE_SERVER", *value); });

  const auto clock = std::make_shared<SteadyClock>();
  AudioRingBuffer ring(32 * 2352);
  HeardPosition heard(clock);
  const DiscToc toc = *DiscToc::fromTracks({{0, true}}, 10 * 75);
  // The sink would wait a minute for the server; a hang here is plain.
  OutputControls controls;
  auto output = std::make_unique<SoundOutput>(
      ring, heard, std::make_unique<PulseSoundSink>(controls, std::chrono::minutes(1)));
  const uint64_t generation = ring.reset();
  heard.begin(generation, toc, 0);
  output->play(generation, 0, toc.lengthMs());
  ASSERT_TRUE(server.takeConnection()) << "the sink never connected";

  const auto ending = Clock::now();
  output.reset();
  const auto took = Clock::now() - ending;
  EXPECT_LT(took, std::chrono::seconds(10)) << "the end waited for the server";
}

}  // namespace
