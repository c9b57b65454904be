// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt 6 tray program does: one tray icon with a small menu, shown,
// and nothing else. The benchmarks hold the program's start-up and memory
// against it. It writes "idle" to stdout when its event loop first has nothing
// to do, and runs on until SIGTERM, after which it ends cleanly.
//
// Built a second time with BARE_QT_TRAY_WITH_MULTIMEDIA: then it also links Qt
// Multimedia and asks it for the default audio output before going idle, which
// shows what Qt Multimedia alone adds to start-up and memory.
//
// With --window-once it also shows one small window, a line of bold text over
// a progress bar, until the window has been painted on the screen, then closes
// it before going idle: the state of a tray program that showed one small
// window once (the player's progress window while it measures the disc).

#include <sys/signalfd.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef BARE_QT_TRAY_WITH_MULTIMEDIA
#include <QAudioDevice>
#include <QMediaDevices>
#endif

namespace {

QIcon drawnIcon() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(40, 120, 160));
  painter.drawEllipse(2, 2, 28, 28);
  painter.setBrush(Qt::white);
  painter.drawEllipse(12, 12, 8, 8);
  painter.end();
  return QIcon(picture);
}

// Shows a small window of text and a bar, and runs the event loop until it has
// been painted on the screen (or a second has passed); the window is gone after.
void showWindowOnce() {
  QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
  auto* layout = new QVBoxLayout(&window);  // owned by the window
  auto* text = new QLabel(QStringLiteral("bare Qt tray 1.0.0"));
  QFont bold = text->font();
  bold.setBold(true);
  text->setFont(bold);
  layout->addWidget(text);
  auto* bar = new QProgressBar;
  bar->setTextVisible(false);
  bar->setValue(50);
  layout->addWidget(bar);
  window.resize(176, 68);

  QEventLoop painted;
  struct PaintWatch : QObject {
    QEventLoop* loop = nullptr;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        QTimer::singleShot(0, loop, &QEventLoop::quit);
      }
      return false;
    }
  } watch;
  watch.loop = &painted;
  window.installEventFilter(&watch);
  window.show();
  QTimer::singleShot(1000, &painted, &QEventLoop::quit);
  painted.exec();
  window.removeEventFilter(&watch);
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM is taken as a readable descriptor, so that it ends the event loop
  // like any other event. It is blocked before Qt starts any thread, as the
  // threads inherit the mask.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
  const int terminateFd = signalfd(-1, &terminate, SFD_CLOEXEC);
  if (terminateFd < 0) {
    std::perror("bare_qt_tray: signalfd");
    return 1;
  }

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  QMenu menu;
  menu.addAction(QStringLiteral("Play"));
  menu.addAction(QStringLiteral("Stop"));
  menu.addAction(QStringLiteral("Next track"));
  menu.addSeparator();
  QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &application,
                   &QApplication::quit);

  QSystemTrayIcon tray(drawnIcon());
  tray.setToolTip(QStringLiteral("bare Qt tray"));
  tray.setContextMenu(&menu);
  tray.show();

#ifdef BARE_QT_TRAY_WITH_MULTIMEDIA
  const QAudioDevice output = QMediaDevices::defaultAudioOutput();
  if (output.isNull()) {
    std::fprintf(stderr, "bare_qt_tray: Qt Multimedia finds no audio output\n");
  }
#endif

  if (argc > 1 && std::strcmp(argv[1], "--window-once") == 0) {
    showWindowOnce();
  }

  QSocketNotifier terminated(terminateFd, QSocketNotifier::Read);
  QObject::connect(&terminated, &QSocketNotifier::activated, &application, [terminateFd] {
    signalfd_siginfo info{};
    if (::read(terminateFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      QApplication::quit();
    }
  });

  QTimer::singleShot(0, [] {
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
  });
  const int status = QApplication::exec();
  ::close(terminateFd);
  return status;
}
