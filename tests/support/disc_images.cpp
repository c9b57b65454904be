// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/disc_images.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <stdexcept>

#include "support/child_process.h"

DiscImages::Run DiscImages::runGenerator(const QStringList& arguments) {
  std::vector<std::string> command{SONAVEL_MAKE_DISC_IMAGE};
  for (const QString& argument : arguments) {
    command.push_back(QFile::encodeName(argument).toStdString());
  }
  const ChildProcess generator = ChildProcess::run(command);
  return {generator.exitCode, QString::fromStdString(generator.output + generator.errors)};
}

QString DiscImages::make(const QString& name, const std::vector<int32_t>& audioFrames,
                         int32_t dataFrames, const QString& sheetExtension) {
  const QString sheet = path(name + QLatin1Char('.') + sheetExtension);
  QStringList arguments{QStringLiteral("--out"), sheet};
  for (const int32_t frames : audioFrames) {
    arguments << QStringLiteral("--track-frames") << QString::number(frames);
  }
  if (dataFrames > 0) {
    arguments << QStringLiteral("--data-track-frames") << QString::number(dataFrames);
  }
  const Run run = runGenerator(arguments);
  if (run.exitCode != 0) {
    throw std::runtime_error("make-disc-image failed: " + run.output.toStdString());
  }
  return sheet;
}

QString DiscImages::write(const QString& fileName, const QByteArray& text) {
  QFile file(path(fileName));
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
    throw std::runtime_error("cannot write " + file.fileName().toStdString());
  }
  return file.fileName();
}

std::vector<double> readTones(const QString& sheetPath) {
  const QFileInfo sheet(sheetPath);
  const QString tonesPath =
      sheet.dir().filePath(sheet.completeBaseName() + QStringLiteral(".tones"));
  QFile file(tonesPath);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    throw std::runtime_error("no tones file " + tonesPath.toStdString());
  }
  std::vector<double> tones;
  while (!file.atEnd()) {
    const QStringList fields = QString::fromUtf8(file.readLine()).split(QLatin1Char(' '));
    if (fields.size() != 2 || fields[0].toInt() != static_cast<int>(tones.size()) + 1) {
      throw std::runtime_error("bad line in " + tonesPath.toStdString());
    }
    tones.push_back(fields[1].trimmed().toDouble());
  }
  return tones;
}

std::vector<int32_t> expectedBoundariesMs(const std::vector<int32_t>& frames) {
  std::vector<int32_t> boundaries{0};
  double start = 0;
  for (const int32_t count : frames) {
    start += count;
    boundaries.push_back(static_cast<int32_t>(std::lround(start * 1000.0 / 75.0)));
  }
  return boundaries;
}
