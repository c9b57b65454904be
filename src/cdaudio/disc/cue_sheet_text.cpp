// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/cue_sheet_text.h"

#include <QList>
#include <utility>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isBlank(text[start])) {
    ++start;
  }
  while (end > start && isBlank(text[end - 1])) {
    --end;
  }
  return text.mid(start, end - start);
}

// The sheet's lines, whatever ends them: CRLF, LF or a lone CR.
std::vector<QByteArray> linesOf(const QByteArray& text) {
  std::vector<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' || text[at] == '\n') {
      lines.push_back(text.mid(start, at - start));
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        ++at;
      }
      start = at + 1;
    }
  }
  if (start < text.size()) {
    lines.push_back(text.mid(start));
  }
  return lines;
}

// FILE's name and type: the name quoted, or every word before the last.
std::optional<CueSheet::File> fileOf(const QByteArray& rest) {
  const qsizetype typeStart = rest.lastIndexOf(' ') > rest.lastIndexOf('\t')
                                  ? rest.lastIndexOf(' ')
                                  : rest.lastIndexOf('\t');
  if (typeStart < 0) {
    return std::nullopt;
  }
  QByteArray name = trimmed(rest.left(typeStart));
  const QByteArray type = rest.mid(typeStart + 1).toUpper();
  if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
    name = name.mid(1, name.size() - 2);
  }
  if (name.isEmpty() || name.contains('"') || type.isEmpty()) {
    return std::nullopt;
  }
  return CueSheet::File{name, type};
}

// A CD-TEXT value: quoted, or the rest of the line as it is.
QByteArray valueOf(const QByteArray& rest) {
  if (rest.size() >= 2 && rest.startsWith('"')) {
    const qsizetype close = rest.indexOf('"', 1);
    return close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
  }
  return rest;
}

// MM:SS:FF in frames; nullopt for anything else.
std::optional<int32_t> framesOf(const QByteArray& time) {
  const QList<QByteArray> parts = time.split(':');
  if (parts.size() != 3) {
    return std::nullopt;
  }
  int32_t value[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    bool number = false;
    value[i] = parts[static_cast<qsizetype>(i)].toInt(&number);
    if (!number || value[i] < 0 || parts[static_cast<qsizetype>(i)].size() > 2 + (i == 0 ? 1 : 0)) {
      return std::nullopt;
    }
  }
  if (value[1] > 59 || value[2] > 74) {
    return std::nullopt;
  }
  return (value[0] * 60 + value[1]) * 75 + value[2];
}

}  // namespace

std::optional<CueSheetText> CueSheetText::of(const QByteArray& text, QString* fault) {
  const auto refuse = [&](const QString& why) {
    if (fault != nullptr) {
      *fault = why;
    }
    return std::nullopt;
  };
  if (text.contains('\0')) {
    return refuse(QStringLiteral("holds a NUL byte, so it is no cue sheet"));
  }
  QByteArray body = text;
  if (body.startsWith("\xEF\xBB\xBF")) {
    body.remove(0, 3);
  }
  CueSheetText sheet;
  for (const QByteArray& sheetLine : linesOf(body)) {
    const QByteArray line = trimmed(sheetLine);
    qsizetype wordEnd = 0;
    while (wordEnd < line.size() && !isBlank(line[wordEnd])) {
      ++wordEnd;
    }
    const QByteArray keyword = line.left(wordEnd).toUpper();
    const QByteArray rest = trimmed(line.mid(wordEnd));
    QByteArray written;
    if (keyword == "FILE") {
      const auto file = fileOf(rest);
      if (!file) {
        return refuse(
            QStringLiteral("has a FILE line without a name and a type, or with a "
                           "quote inside its name"));
      }
      // libcue is given a name of no meaning: the names are taken from here.
      // Its type too: libcue knows only some, and the file's header decides.
      const bool raw = file->type == "BINARY" || file->type == "MOTOROLA";
      written = "FILE \"" + QByteArray::number(sheet.files.size()) + "\" " +
                (raw ? file->type : QByteArray("WAVE"));
      sheet.files.push_back(*file);
    } else if (keyword == "TRACK" || keyword == "FLAGS" || keyword == "INDEX" ||
               keyword == "PREGAP" || keyword == "POSTGAP") {
      written = keyword + ' ' + rest.toUpper();
      if (keyword == "TRACK") {
        ++sheet.trackCount;
        sheet.trackTitles.emplace_back();
        sheet.trackNumbers.push_back(rest.simplified().split(' ').front().toInt());
        sheet.pregapFrames.push_back(0);
        sheet.postgapFrames.push_back(0);
      } else if ((keyword == "PREGAP" || keyword == "POSTGAP") && sheet.trackCount > 0) {
        const auto frames = framesOf(rest.simplified());
        if (!frames) {
          return refuse(QString::fromLatin1(keyword) + QStringLiteral(" has no time MM:SS:FF"));
        }
        (keyword == "PREGAP" ? sheet.pregapFrames : sheet.postgapFrames).back() = *frames;
      } else if (keyword == "INDEX") {
        bool number = false;
        const int index = rest.simplified().split(' ').front().toInt(&number);
        if (number && sheet.trackCount > 0) {
          sheet.indexes.push_back(
              {sheet.trackCount, index, static_cast<int>(sheet.files.size()) - 1});
        }
      }
    } else if (!keyword.isEmpty()) {
      if (keyword == "TITLE") {
        (sheet.trackCount == 0 ? sheet.title : sheet.trackTitles.back()) = valueOf(rest);
      } else if (keyword == "PERFORMER" && sheet.trackCount == 0) {
        sheet.performer = valueOf(rest);
      }
      written = keyword + (rest.isEmpty() ? QByteArray() : ' ' + rest);
    }
    if (!written.isEmpty()) {
      sheet.forLibcue += written + '\n';
    }
  }
  return sheet;
}
