// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/lookup_answer.h"

#include <QList>

#include "online/musicbrainz_toc.h"

namespace {

constexpr QByteArrayView kHeader = "sonavel-lookup 1";

QByteArray nameLine(QByteArrayView key, const QString& name) {
  return key.toByteArray() + ' ' + LookupAnswerName(name).toUtf8() + '\n';
}

}  // namespace

QString LookupAnswerName(const QString& name) {
  QString out = name;
  for (QChar& c : out) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      c = QLatin1Char(' ');
    }
  }
  if (out.size() > LookupAnswer::kMaxNameCharacters) {
    qsizetype cut = LookupAnswer::kMaxNameCharacters;
    if (out.at(cut - 1).isHighSurrogate()) {
      --cut;
    }
    out.truncate(cut);
  }
  return out;
}

QByteArray LookupAnswer::toText() const {
  QByteArray text = kHeader.toByteArray() + '\n';
  text += (outcome == Outcome::Found ? "found " : "unknown ") + discId.toLatin1() + '\n';
  text += "checked " + QByteArray::number(checkedAtSeconds) + '\n';
  if (outcome == Outcome::Found) {
    text += nameLine("title", title);
    text += nameLine("artist", artist);
    for (size_t i = 0; i < trackTitles.size(); ++i) {
      if (!trackTitles[i].isEmpty()) {
        text +=
            nameLine("track " + QByteArray::number(static_cast<qulonglong>(i) + 1), trackTitles[i]);
      }
    }
  }
  text += "end\n";
  return text;
}

std::optional<LookupAnswer> LookupAnswer::fromText(QByteArrayView text) {
  if (text.size() > kMaxBytes || !text.endsWith("end\n")) {
    return std::nullopt;
  }
  const QList<QByteArray> lines = text.toByteArray().split('\n');
  // The last element is what follows the final line break: nothing.
  if (lines.size() < 5 || lines.first() != kHeader) {
    return std::nullopt;
  }
  LookupAnswer answer;
  const QByteArray& outcomeLine = lines.at(1);
  QByteArray id;
  if (outcomeLine.startsWith("found ")) {
    answer.outcome = Outcome::Found;
    id = outcomeLine.mid(6);
  } else if (outcomeLine.startsWith("unknown ")) {
    answer.outcome = Outcome::Unknown;
    id = outcomeLine.mid(8);
  } else {
    return std::nullopt;
  }
  answer.discId = QString::fromLatin1(id);
  if (!IsMusicBrainzDiscId(answer.discId) || !lines.at(2).startsWith("checked ")) {
    return std::nullopt;
  }
  bool ok = false;
  answer.checkedAtSeconds = lines.at(2).mid(8).toLongLong(&ok);
  if (!ok || answer.checkedAtSeconds < 0) {
    return std::nullopt;
  }
  bool titleSeen = false;
  bool artistSeen = false;
  for (qsizetype i = 3; i < lines.size() - 2; ++i) {
    const QByteArray& line = lines.at(i);
    if (line.size() > kMaxLineBytes || answer.outcome != Outcome::Found) {
      return std::nullopt;
    }
    const qsizetype gap = line.indexOf(' ');
    if (gap < 0) {
      return std::nullopt;
    }
    const QByteArray key = line.left(gap);
    QByteArray value = line.mid(gap + 1);
    if (key == "title" && !titleSeen) {
      answer.title = LookupAnswerName(QString::fromUtf8(value));
      titleSeen = true;
    } else if (key == "artist" && !artistSeen) {
      answer.artist = LookupAnswerName(QString::fromUtf8(value));
      artistSeen = true;
    } else if (key == "track") {
      // A track without a name has no line.
      const qsizetype nameGap = value.indexOf(' ');
      if (nameGap < 0 || nameGap + 1 == value.size()) {
        return std::nullopt;
      }
      const QByteArray numberText = value.left(nameGap);
      const int number = numberText.toInt(&ok);
      if (!ok || number < 1 || number > kMaxTracks || numberText != QByteArray::number(number)) {
        return std::nullopt;
      }
      const auto index = static_cast<size_t>(number - 1);
      if (answer.trackTitles.size() <= index) {
        answer.trackTitles.resize(index + 1);
      } else if (!answer.trackTitles[index].isEmpty()) {
        return std::nullopt;
      }
      answer.trackTitles[index] = LookupAnswerName(QString::fromUtf8(value.mid(nameGap + 1)));
    } else {
      return std::nullopt;
    }
  }
  if (lines.at(lines.size() - 2) != "end") {
    return std::nullopt;
  }
  return answer;
}
