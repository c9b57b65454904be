// SPDX-License-Identifier: GPL-3.0-or-later
#include "cdaudio/disc/cue_sheet_text.h"

#include <QList>
#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Turns the bytes of a cue sheet into a strict text for libcue and, beside it, the facts taken
// directly: files, index places, gaps and titles. CueSheetText::of() goes through the lines once,
// cuts each into a keyword and the rest, and has the helpers check the values. The order of lines
// matters: a TRACK line adds an entry to each list kept by track, and the lines after it fill in
// the last entry. The first fault ends the pass with its reason, while lines with other keywords
// are passed over.
constexpr int kMaxTracks = 99;

// What libcue's grammar takes after TRACK's number and after FLAGS.
constexpr std::array<std::string_view, 8> kTrackModes = {"AUDIO",      "MODE1/2048", "MODE1/2352",
                                                         "MODE2/2336", "MODE2/2048", "MODE2/2342",
                                                         "MODE2/2332", "MODE2/2352"};
constexpr std::array<std::string_view, 4> kTrackFlags = {"PRE", "DCP", "4CH", "SCMS"};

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
      // CR and LF together end one line, not two, which keeps the line numbers in messages right.
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        ++at;
      }
      start = at + 1;
    }
  }
  // A last line without a line end still counts; a text that ends in one gets no empty line added.
  if (start < text.size()) {
    lines.push_back(text.mid(start));
  }
  return lines;
}

// FILE's name and type: the name quoted, or every word before the last.
std::optional<CueSheet::File> fileOf(const QByteArray& rest) {
  // Cutting at the last blank lets an unquoted name hold spaces: My Album.wav WAVE gives the name
  // My Album.wav and the type WAVE.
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
  // A quote left in the name also shows a missing type: "My Album.wav" alone is cut at its space,
  // leaving "My with its opening quote.
  if (name.isEmpty() || name.contains('"') || type.isEmpty()) {
    return std::nullopt;
  }
  return CueSheet::File{name, type};
}

// A CD-TEXT value: quoted, or the rest of the line as it is.
QByteArray valueOf(const QByteArray& rest) {
  if (rest.size() >= 2 && rest.startsWith('"')) {
    // Anything after the closing quote is dropped; without a closing quote the value runs to the
    // end of the line.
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
    // Minutes may have three digits, seconds and frames two. The largest time, 999:59:74, is
    // 4499999 frames, so the sum below fits in 32 bits.
    if (!number || value[i] < 0 || parts[static_cast<qsizetype>(i)].size() > 2 + (i == 0 ? 1 : 0)) {
      return std::nullopt;
    }
  }
  if (value[1] > 59 || value[2] > 74) {
    return std::nullopt;
  }
  // 03:15:20 is (3 * 60 + 15) * 75 + 20 = 14645 frames.
  return (value[0] * 60 + value[1]) * 75 + value[2];
}

// The comparison minds letter case, so callers pass words already in capitals.
bool isOneOf(const QByteArray& word, const auto& words) {
  const std::string_view looked(word.constData(), static_cast<std::size_t>(word.size()));
  return std::find(words.begin(), words.end(), looked) != words.end();
}

// A TRACK or INDEX number: one or two digits.
bool isSmallNumber(const QByteArray& word) {
  return !word.isEmpty() && word.size() <= 2 &&
         std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<CueSheetText> CueSheetText::of(const QByteArray& text, QString* fault) {
  // Gives nullopt itself, so a caller can return its result directly; `fault` may be null.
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
  // Left in place, the mark would stick to the first keyword, and that line would not be
  // recognised.
  if (body.startsWith("\xEF\xBB\xBF")) {
    body.remove(0, 3);
  }
  CueSheetText sheet;
  int lineNumber = 0;
  int trackLine = 0;          // of the last TRACK
  bool trackIndexed = false;  // the last TRACK has an INDEX line
  // Names the line of the TRACK at fault, as the fault shows only at the next TRACK or at the end
  // of the sheet.
  const auto unindexed = [&] {
    return refuse(QStringLiteral("has a TRACK with no INDEX line, at line %1").arg(trackLine));
  };
  for (const QByteArray& sheetLine : linesOf(body)) {
    ++lineNumber;
    const QByteArray line = trimmed(sheetLine);
    qsizetype wordEnd = 0;
    while (wordEnd < line.size() && !isBlank(line[wordEnd])) {
      ++wordEnd;
    }
    const QByteArray keyword = line.left(wordEnd).toUpper();
    const QByteArray rest = trimmed(line.mid(wordEnd));
    // These are for checking and for libcue; names and titles are taken from `rest`, which keeps
    // its letter case. An empty rest gives one empty word, so words[0] exists in any case.
    const QList<QByteArray> words = rest.simplified().toUpper().split(' ');
    const auto malformed = [&](const char* needs) {
      // Quoted as far as a line on stderr holds it.
      constexpr qsizetype kQuoted = 60;
      const QString quoted = QString::fromUtf8(line.left(kQuoted)) +
                             (line.size() > kQuoted ? QStringLiteral("...") : QString());
      return refuse(QStringLiteral("has at line %1 \"%2\", where %3 needs %4")
                        .arg(lineNumber)
                        .arg(quoted, QString::fromLatin1(keyword), QString::fromLatin1(needs)));
    };
    // Stays empty for a line that libcue is not to see, such as TITLE or an unknown keyword.
    QByteArray written;
    if (keyword == "FILE") {
      const auto file = fileOf(rest);
      if (!file) {
        return refuse(
            QStringLiteral("has a FILE line without a name and a type, or with a "
                           "quote inside its name"));
      }
      sheet.files.push_back(*file);
    } else if (keyword == "TRACK") {
      if (words.size() != 2 || !isSmallNumber(words[0]) || !isOneOf(words[1], kTrackModes)) {
        return malformed("a number and a mode (AUDIO, MODE1/2352...)");
      }
      // A new TRACK ends the one before, which must have had its INDEX by now.
      if (sheet.trackCount > 0 && !trackIndexed) {
        return unindexed();
      }
      // Checked before counting, so the 99th track is taken and the 100th refused.
      if (sheet.trackCount == kMaxTracks) {
        return refuse(QStringLiteral("has more than 99 tracks"));
      }
      if (sheet.trackCount == 0) {
        // The files are taken from here; libcue only needs one to be named.
        sheet.forLibcue += "FILE \"0\" BINARY\n";
      }
      written = "TRACK " + words[0] + ' ' + words[1];
      ++sheet.trackCount;
      trackLine = lineNumber;
      trackIndexed = false;
      // Each list grows by one here, so back() means the current track in the branches below.
      sheet.trackTitles.emplace_back();
      sheet.trackNumbers.push_back(words[0].toInt());
      sheet.pregapFrames.push_back(0);
      sheet.postgapFrames.push_back(0);
    } else if (keyword == "INDEX" && sheet.trackCount > 0) {
      if (words.size() != 2 || !isSmallNumber(words[0]) || !framesOf(words[1])) {
        return malformed("a number and a time MM:SS:FF");
      }
      written = "INDEX " + words[0] + ' ' + words[1];
      trackIndexed = true;
      // The track is its position in the sheet, not its written number. In a sheet with INDEX 00,
      // a second FILE and then INDEX 01, the two get files 0 and 1 though they belong to one
      // track; with no FILE yet it is -1.
      sheet.indexes.push_back(
          {sheet.trackCount, words[0].toInt(), static_cast<int>(sheet.files.size()) - 1});
    } else if ((keyword == "PREGAP" || keyword == "POSTGAP") && sheet.trackCount > 0) {
      const auto frames = words.size() == 1 ? framesOf(words[0]) : std::nullopt;
      if (!frames) {
        return refuse(QString::fromLatin1(keyword) + QStringLiteral(" has no time MM:SS:FF"));
      }
      (keyword == "PREGAP" ? sheet.pregapFrames : sheet.postgapFrames).back() = *frames;
      written = keyword + ' ' + words[0];
    } else if (keyword == "FLAGS" && sheet.trackCount > 0) {
      // Flags of no meaning here are left out: libcue would drop the line.
      written = "FLAGS";
      // FLAGS PRE XYZ becomes FLAGS PRE.
      for (const QByteArray& flag : words) {
        if (isOneOf(flag, kTrackFlags)) {
          written += ' ' + flag;
        }
      }
    } else if (keyword == "TITLE") {
      (sheet.trackCount == 0 ? sheet.title : sheet.trackTitles.back()) = valueOf(rest);
    } else if (keyword == "PERFORMER" && sheet.trackCount == 0) {
      // Only the disc's performer is kept; a PERFORMER line after a TRACK is passed over.
      sheet.performer = valueOf(rest);
    }
    if (!written.isEmpty()) {
      sheet.forLibcue += written + '\n';
    }
  }
  if (sheet.trackCount == 0) {
    return refuse(QStringLiteral("has no TRACK line"));
  }
  // No further TRACK line follows the last one to check it, so that is done here.
  if (!trackIndexed) {
    return unindexed();
  }
  return sheet;
}
