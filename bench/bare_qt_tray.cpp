// SPDX-License-Identifier: GPL-3.0-or-later
// The least a Qt 6 tray program does: one tray icon with a small menu, shown,
// and nothing else. The benchmarks hold the program's start-up and memory
// against it. It writes "idle" to stdout when its event loop first has nothing
// to do, and runs on until SIGTERM, after which it ends cleanly. At SIGUSR1 it
// opens one small window, a label and a button, and writes "shown" once that
// has been drawn: the least a tray program with a window of its own does, for
// the program's memory after its panel has been opened.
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
#include <QPushButton>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The small window: says "shown" when it is first drawn.
class SmallWindow : public QWidget {
 public:
  SmallWindow() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("bare Qt tray"), this));
    layout->addWidget(new QPushButton(QStringLiteral("Close"), this));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    if (!drawn_) {
      drawn_ = true;
      QTimer::singleShot(0, [] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
      });
    }
  }

 private:
  bool drawn_ = false;
};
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
  // SIGTERM and SIGUSR1 are taken as a readable descriptor, so that they come
  // like any other event. They are blocked before Qt starts any thread, as the
  // threads inherit the mask.
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  sigaddset(&terminate, SIGUSR1);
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

  std::unique_ptr<SmallWindow> window;
  if (argc > 1 && std::strcmp(argv[1], "--window-once") == 0) {
    showWindowOnce();
  }

  QSocketNotifier terminated(terminateFd, QSocketNotifier::Read);
  QObject::connect(&terminated, &QSocketNotifier::activated, &application, [terminateFd, &window] {
    signalfd_siginfo info{};
    if (::read(terminateFd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
      return;
    }
    if (info.ssi_signo == SIGUSR1) {
      if (!window) {
        window = std::make_unique<SmallWindow>();
        window->show();
      }
      return;
    }
    QApplication::quit();
  });

  QTimer::singleShot(0, [] {
    std::fputs("idle\n", stdout);
    std::fflush(stdout);
  });
  const int status = QApplication::exec();
  ::close(terminateFd);
  return status;
}
