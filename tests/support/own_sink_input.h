#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

// This process's stream on the test sound server, as a mixer sees it
// (pactl's JSON), and pactl itself.
namespace own_sink_input {

inline ChildProcess Pactl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"pactl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ChildProcess::run(command);
}

// The sink input of this process, if it has one.
inline std::optional<QJsonObject> Find() {
  const ChildProcess pactl = Pactl({"-f", "json", "list", "sink-inputs"});
  const QString pid = QString::number(::getpid());
  for (const QJsonValue& each :
       QJsonDocument::fromJson(QByteArray::fromStdString(pactl.output)).array()) {
    const QJsonObject input = each.toObject();
    if (input["properties"].toObject()["application.process.id"].toString() == pid) {
      return input;
    }
  }
  return std::nullopt;
}

inline QString Property(const QJsonObject& input, const char* name) {
  return input["properties"].toObject()[QString::fromLatin1(name)].toString();
}

// The loudest channel's volume, 0.0 to 1.0 for 0 to 100 %.
inline double Volume(const QJsonObject& input) {
  constexpr double kNorm = 65536.0;  // PA_VOLUME_NORM
  double loudest = 0;
  for (const QJsonValue& channel : input["volume"].toObject()) {
    loudest = std::max(loudest, channel.toObject()["value"].toDouble() / kNorm);
  }
  return loudest;
}

}  // namespace own_sink_input
