// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/status.h"

#include "common/number_text.h"
#include "platform/screen/screen_metrics.h"
#include "platform/tray/program_icon.h"
#include "platform/widgets/dialog_font.h"
#include "platform/widgets/font_preload.h"
#include "windows/place_in_corner.h"

namespace {

QString VersionText(const ApplicationInfo& application) {
  return QStringLiteral("Sonavel V") + NumberText(application.versionMajor) + QStringLiteral(".") +
         NumberText(application.versionMinor) + QStringLiteral(".") +
         NumberText(application.versionRevision);
}

}  // namespace

status::status(const ScreenMetrics& screen, const ApplicationInfo& application)
    : CornerWindowFrame(screen, 2580, 960),
      Label1(&clientArea()),
      ProgressBar1(&clientArea()),
      Image1(&clientArea()),
      application_(application) {
  setObjectName(QStringLiteral("status"));
  setWindowTitle(QString());
  // No caption and no focus: the window's accessible name and description are
  // what a screen reader announces when it appears.
  setAccessibleDescription(QStringLiteral("Measuring the tracks of the disc"));

  screen.placeTwips(Label1, 120, 0, 2415, 255);
  Label1.setFont(DialogFont(true));
  Label1.setAlignment(Qt::AlignCenter);
  Label1.setTextFormat(Qt::PlainText);  // a name and a version, never markup
  Label1.setAttribute(Qt::WA_TranslucentBackground);
  Label1.setText(QStringLiteral("Sonavel"));

  screen.placeTwips(ProgressBar1, 360, 600, 2175, 255);
  ProgressBar1.setAccessibleName(QStringLiteral("Tracks measured"));
  screen.placeTwips(Image1, 0, 540, 360, 360);
  Image1.setScaledContents(true);
  Image1.setPixmap(ProgramPicture(ProgramIconName::kNoDisc, Image1.size()));
  Image1.setAccessibleName(QStringLiteral("Compact disc above a disc drive"));

  Form_Load();
}

void status::Form_Load() {
  Label1.setText(VersionText(application_));
  setAccessibleName(Label1.text());
  PlaceInCorner(*this, screen_);
}

void status::PreloadFonts(const ApplicationInfo& application) {
  PreloadFont(DialogFont(true), VersionText(application));
}
