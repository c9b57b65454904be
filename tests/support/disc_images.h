// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

// Disc images made by the built generator in a folder that lives as long as this.
class DiscImages {
 public:
  struct Run {
    int exitCode = -1;
    QString output;  // stdout and stderr
  };

  // Runs the generator with these arguments.
  static Run runGenerator(const QStringList& arguments);

  // Writes <name>.<sheetExtension> ("cue" or "toc") and its .bin, or a
  // <name>.nrg, with audio tracks of these frame counts and, if dataFrames > 0,
  // a data track after them (not in a .nrg); returns the sheet's or image's path.
  QString make(const QString& name, const std::vector<int32_t>& audioFrames, int32_t dataFrames = 0,
               const QString& sheetExtension = QStringLiteral("cue"));
  // A path in the folder, made or not.
  QString path(const QString& fileName) const { return dir_.filePath(fileName); }
  // Writes a file of this text into the folder and returns its path.
  QString write(const QString& fileName, const QByteArray& text);

 private:
  QTemporaryDir dir_;
};

// The tone of each audio track as the generator lists it beside the sheet,
// index 0 for track 1.
std::vector<double> readTones(const QString& sheetPath);

// b(k) in ms for a disc whose tracks have these frame counts, k = 1..count+1,
// worked out in floating point, apart from the device's integer arithmetic.
std::vector<int32_t> expectedBoundariesMs(const std::vector<int32_t>& frames);
