// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/more.h"

#include <QByteArray>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>

#include "catalogue/disc_catalogue.h"
#include "catalogue/disc_names.h"
#include "cdaudio/device/cd_audio_device.h"
#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_commands.h"
#include "cdaudio/device/device_error.h"
#include "cdaudio/navigation/track_navigation.h"
#include "platform/process/handler_guard.h"
#include "platform/process/volume_control.h"
#include "platform/screen/screen_metrics.h"
#include "platform/tray/program_icon.h"
#include "platform/widgets/dialog_font.h"
#include "platform/widgets/display_text.h"
#include "windows/panel_host.h"
#include "windows/place_in_corner.h"

namespace {

// Track numbers are 16-bit; a device answer beyond that fails the step.
int16_t TrackNumber(int32_t track) {
  if (track < std::numeric_limits<int16_t>::min() || track > std::numeric_limits<int16_t>::max()) {
    throw std::overflow_error("track number " + std::to_string(track) + " beyond 16 bits");
  }
  return static_cast<int16_t>(track);
}

// A text with a stored name in it, on the label's one line and within its
// width, cut in the middle: the track number at its start stays in view.
void ShowName(QLabel& label, const QString& text) {
  label.setText(ShownOnOneLine(text, label.fontMetrics(), label.width()));
}

}  // namespace

more::more(PanelHost& host)
    : CornerWindowFrame(host.screen(), 2850, 1245),
      Image1(&clientArea()),
      i_title(&clientArea()),
      i_artist(&clientArea()),
      i_track_info(&clientArea()),
      i_times(&clientArea()),
      ProgressBar1(&clientArea()),
      Command1(&clientArea()),
      Command2(&clientArea()),
      Command3(&clientArea()),
      Command4(&clientArea()),
      Command5(&clientArea()),
      host_(host),
      nowPlaying_(&clientArea(), QStringLiteral("Now playing")) {
  setObjectName(QStringLiteral("more"));
  setFont(DialogFont());
  setWindowTitle(QString());
  // The window has no caption; a screen reader still needs a name for it.
  setAccessibleName(QStringLiteral("Sonavel player"));

  Image1.setObjectName(QStringLiteral("Image1"));
  screen_.placeTwips(Image1, 0, 0, 360, 360);
  Image1.setScaledContents(true);
  Image1.setPixmap(ProgramPicture(ProgramIconName::kSonavel, Image1.size()));
  Image1.setAccessibleName(QStringLiteral("Compact disc"));

  const struct {
    QLabel& label;
    const char* name;
    double left, top, width, height;
  } labels[] = {
      {i_title, "i_title", 360, 0, 2475, 195},
      {i_artist, "i_artist", 360, 240, 2475, 195},
      {i_track_info, "i_track_info", 0, 480, 2835, 195},
      {i_times, "i_times", 0, 720, 1275, 195},
  };
  for (const auto& each : labels) {
    each.label.setObjectName(QString::fromLatin1(each.name));
    screen_.placeTwips(each.label, each.left, each.top, each.width, each.height);
    each.label.setAttribute(Qt::WA_TranslucentBackground);
    // Names are shown as typed, never as markup.
    each.label.setTextFormat(Qt::PlainText);
    each.label.setText(QStringLiteral("loading..."));
  }
  ProgressBar1.setObjectName(QStringLiteral("ProgressBar1"));
  screen_.placeTwips(ProgressBar1, 1215, 720, 1620, 195);
  ProgressBar1.setAccessibleName(QStringLiteral("Track progress"));
  screen_.placeTwips(nowPlaying_, 0, 480, 2835, 195);

  const struct {
    QPushButton& button;
    const char* caption;
    double left, width;
    void (more::*click)();
    const char* handlerName;
  } buttons[] = {
      {Command1, "prev", 45, 510, &more::Command1_Click, "more.Command1_Click"},
      {Command2, "next", 540, 510, &more::Command2_Click, "more.Command2_Click"},
      {Command3, "stop", 1035, 510, &more::Command3_Click, "more.Command3_Click"},
      {Command4, "vol.", 1530, 510, &more::Command4_Click, "more.Command4_Click"},
      {Command5, "cd config", 2025, 825, &more::Command5_Click, "more.Command5_Click"},
  };
  for (const auto& each : buttons) {
    each.button.setText(QString::fromLatin1(each.caption));
    // Enter presses the button, as Space does.
    each.button.setAutoDefault(true);
    screen_.placeTwips(each.button, each.left, 945, each.width, 285);
    connect(&each.button, &QPushButton::clicked, this,
            Guarded(each.handlerName, [this, click = each.click] { (this->*click)(); }));
  }

  // Every control but the buttons closes the panel when clicked, and so does
  // the background; the names are those of their click handlers.
  clientArea().setObjectName(QStringLiteral("Form"));
  QWidget* const closers[] = {&Image1,  &i_title,      &i_artist,    &i_track_info,
                              &i_times, &ProgressBar1, &clientArea()};
  for (QWidget* closer : closers) {
    closer->installEventFilter(this);
  }

  Timer1.setInterval(kTimer1IntervalMs);
  connect(&Timer1, &QTimer::timeout, this,
          Guarded("more.Timer1_Timer", [this] { Timer1_Timer(); }));

  Form_Load();
  Timer1.start();
}

void more::Form_Load() {
  // Into the corner before it is seen.
  PlaceInCornerPosition(*this, screen_);

  showTitleAndArtist();

  // On top of other windows.
  MakeTopmost(*this);
}

void more::showTitleAndArtist() {
  const DiscNames names(host_.catalogue(), host_.discIdText(), host_.device().CdText());
  ShowName(i_title, names.title());
  ShowName(i_artist, names.artist());
  const FoundOnline* found = host_.catalogue().foundOnline(host_.discIdText());
  onlineNamesShown_ = found ? std::optional<FoundOnline>(*found) : std::nullopt;
}

void more::Timer1_Timer() {
  // Title and artist are read at the load, and again only when names found
  // online have arrived since: a name saved later shows at the next load.
  IgnoringFailure<std::exception>([&] {
    const FoundOnline* found = host_.catalogue().foundOnline(host_.discIdText());
    if ((found ? std::optional<FoundOnline>(*found) : std::nullopt) != onlineNamesShown_) {
      showTitleAndArtist();
    }
  });

  CdAudioDevice& device = host_.device();
  const TrackLengths& lengths = host_.trackLengths();
  const DiscCatalogue& catalogue = host_.catalogue();

  // The refresh goes on after any step that fails, for whatever reason.
  // The bar runs from 0 to the track's length.
  IgnoringFailure<std::exception>([&] { ProgressBar1.setMin(0); });

  IgnoringFailure<std::exception>(
      [&] { ProgressBar1.setMax(static_cast<float>(device.TrackLength())); });

  // The stop/play caption; a Mode that cannot be read shows "stop".
  bool playing = true;
  IgnoringFailure<std::exception>([&] { playing = device.Mode() == CdAudioDevice::kModePlaying; });
  Command3.setText(playing ? QStringLiteral("stop") : QStringLiteral("play"));

  // The track line: its number and name. It is spoken whole, and whether it
  // plays, since a screen reader cannot read the new caption of stop/play.
  IgnoringFailure<std::exception>([&] {
    const QString number = host_.currentTrackText();
    const QString trackLine =
        number + QStringLiteral(" - ") +
        DiscNames(catalogue, host_.discIdText(), device.CdText()).track(number);
    ShowName(i_track_info, trackLine);
    const QString news =
        (playing ? QStringLiteral("Now playing: ") : QStringLiteral("Stopped: ")) + trackLine;
    if (news != newsSpoken_ && isActiveWindow()) {
      nowPlaying_.say(news);
      newsSpoken_ = news;
    }
  });

  // The time line; the elapsed time is worked out before the length is read.
  IgnoringFailure<std::exception>([&] {
    const int32_t elapsed = TrackElapsed(device, lengths, TrackNumber(device.Track()));
    const int32_t length = device.TrackLength();
    i_times.setText(FormatTrackTime(elapsed) + QStringLiteral("/") + FormatTrackTime(length));
  });

  // The bar's value. Past the track's end the bar keeps its value. A comparison that fails
  // counts as passed; the bar refuses a value above its maximum in any case.
  bool withinMaximum = true;
  IgnoringFailure<std::exception>([&] {
    const double maximum = ProgressBar1.Max();
    withinMaximum = maximum >= TrackElapsed(device, lengths, TrackNumber(device.Track()));
  });
  if (withinMaximum) {
    IgnoringFailure<std::exception>([&] {
      ProgressBar1.setValue(
          static_cast<float>(TrackElapsed(device, lengths, TrackNumber(device.Track()))));
    });
  }
}

void more::Command1_Click() {
  // A failure shows at the next refresh.
  SendIgnoringFailure(host_.device(), CommandWord::kPrev);
}

void more::Command2_Click() {
  SendIgnoringFailure(host_.device(), CommandWord::kNext);
}

void more::Command3_Click() {
  // The caption follows at the next refresh.
  CdAudioDevice& device = host_.device();
  SendIgnoringFailure(device, device.Mode() == CdAudioDevice::kModePlaying ? CommandWord::kStop
                                                                           : CommandWord::kPlay);
}

void more::Command4_Click() {
  // The panel neither waits for the mixer nor tells the user when none started.
  host_.volumeControl().start();
}

// cd config: opens the editor, the panel staying open.
void more::Command5_Click() {
  host_.openInfoEditor();
}

void more::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    closeByClick(QStringLiteral("Form"));
  }
}

bool more::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    closeByClick(watched->objectName());
    return true;
  }
  return CornerWindowFrame::eventFilter(watched, event);
}

void more::closeByClick(const QString& controlName) {
  const QByteArray handlerName = "more." + controlName.toLatin1() + "_Click";
  RunHandler(handlerName.constData(), [this] {
    Timer1.stop();
    host_.unloadPanel();
  });
}

void more::keyPressEvent(QKeyEvent* event) {
  // The menu key, or Shift+F10, pops up the track menu over the panel.
  if (event->key() == Qt::Key_Menu ||
      (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    RunHandler("more.Form_KeyPress", [this] { host_.popUpTrackMenu(mapToGlobal(QPoint(0, 0))); });
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    RunHandler("more.Form_KeyPress", [this] {
      Timer1.stop();
      host_.unloadPanel();
    });
    return;
  }
  CornerWindowFrame::keyPressEvent(event);
}

void more::hideEvent(QHideEvent* event) {
  Timer1.stop();
  CornerWindowFrame::hideEvent(event);
}

void more::showEvent(QShowEvent* event) {
  Timer1.start();
  CornerWindowFrame::showEvent(event);
}
