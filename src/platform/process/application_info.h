// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the program knows about itself: where it runs from, its file name, its
// title and its version.
struct ApplicationInfo {
  QString programFolder;    // folder of the running program file
  QString programBaseName;  // program file name without its extension
  QString title;            // "Sonavel"
  int versionMajor = 0;
  int versionMinor = 0;
  int versionRevision = 0;

  // The running program's information; needs a QCoreApplication.
  static ApplicationInfo current();
};
