// SPDX-License-Identifier: GPL-3.0-or-later
#include "online/online_disc_lookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <utility>

#include "online/lookup_answer.h"
#include "platform/process/background_process.h"
#include "platform/widgets/display_text.h"

namespace {

constexpr qsizetype kMaxReportCharacters = 200;

QString shownName(const QString& name) {
  return DiscText::cleaned(OneLineText(name)).trimmed();
}

// The helper's first line on stderr, made safe to print on one line.
QString firstLine(const QByteArray& errors) {
  const QString line = QString::fromUtf8(errors.left(errors.indexOf('\n')));
  return OneLineText(line).left(kMaxReportCharacters).trimmed();
}

}  // namespace

OnlineDiscLookup::OnlineDiscLookup(Settings settings, BackgroundProcess& helper,
                                   std::function<void(const QString&)> report,
                                   std::function<int64_t()> nowSeconds)
    : settings_(std::move(settings)),
      helper_(helper),
      report_(std::move(report)),
      nowSeconds_(std::move(nowSeconds)) {}

QString OnlineDiscLookup::helperProgramFromInstallation() {
  // In the build tree the helper lies beside the program; installed, in the
  // libexec folder beside the program's bin folder.
  const QString programFolder = QCoreApplication::applicationDirPath();
  QString besideProgram = programFolder + QStringLiteral("/sonavel-lookup");
  if (QFileInfo(besideProgram).isExecutable()) {
    return besideProgram;
  }
  return QDir::cleanPath(programFolder +
                         QStringLiteral("/" SONAVEL_LOOKUP_HELPER_DIR "/sonavel-lookup"));
}

void OnlineDiscLookup::discFound(const QString& programDiscId, const MusicBrainzToc& toc) {
  if (programDiscId == programDiscId_ && toc_ && *toc_ == toc) {
    return;
  }
  programDiscId_ = programDiscId;
  toc_ = toc;
  discId_ = MusicBrainzDiscId(toc);
  answerStands_ = false;
  asked_ = false;
  if (found_) {
    found_.reset();
    ++generation_;
  }
  if (discId_.isEmpty()) {
    return;
  }
  if (const std::optional<LookupAnswer> kept = settings_.cache.answer(discId_)) {
    answerStands_ = OnlineCache::standsAt(*kept, nowSeconds_());
    take(*kept);
  }
}

void OnlineDiscLookup::trackOneHeard() {
  if (!settings_.enabled || asked_ || answerStands_ || discId_.isEmpty() || !toc_) {
    return;
  }
  asked_ = true;
  const QString discId = discId_;
  helper_.start(settings_.helperProgram, QStringList{QStringLiteral("--toc")} + toc_->numbers(),
                [this, discId](const BackgroundProcess::Ended& ended) {
                  helperEnded(discId, ended.exitedNormally, ended.exitCode, ended.output,
                              ended.errors, ended.failure);
                });
}

void OnlineDiscLookup::helperEnded(const QString& discId, bool ok, int exitCode,
                                   const QByteArray& output, const QByteArray& errors,
                                   const QString& failure) {
  // An answer for a disc taken out meanwhile is no answer for this one.
  if (discId != discId_) {
    return;
  }
  const QString why = firstLine(errors);
  if (!ok || exitCode != 0) {
    report_(QStringLiteral("sonavel: no names found online for the disc: ") +
            (!failure.isEmpty()
                 ? QStringLiteral("the lookup helper failed (") + failure + QLatin1Char(')')
             : !why.isEmpty()
                 ? why
                 : QStringLiteral("the lookup helper ended with status %1").arg(exitCode)));
    return;
  }
  const std::optional<LookupAnswer> answer = LookupAnswer::fromText(output);
  if (!answer || answer->discId != discId_) {
    report_(QStringLiteral(
        "sonavel: no names found online for the disc: the lookup helper's answer is unreadable"));
    return;
  }
  answerStands_ = true;
  if (answer->outcome == LookupAnswer::Outcome::Unknown) {
    report_(QStringLiteral("sonavel: no names found online for the disc") +
            (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    return;
  }
  take(*answer);
  if (!why.isEmpty()) {
    report_(QStringLiteral("sonavel: names found online for the disc, but ") + why);
  }
}

void OnlineDiscLookup::take(const LookupAnswer& answer) {
  if (answer.outcome != LookupAnswer::Outcome::Found || !toc_) {
    return;
  }
  FoundOnline found;
  found.names.title = shownName(answer.title);
  found.names.performer = shownName(answer.artist);
  // Track k of the disc is track k of the answer; a data track before the
  // first audio track has no name. Never more names than the disc has tracks.
  found.names.trackTitles.resize(static_cast<size_t>(toc_->firstTrack - 1));
  const size_t tracks =
      std::min(answer.trackTitles.size(), static_cast<size_t>(toc_->trackCount()));
  for (size_t i = 0; i < tracks; ++i) {
    found.names.trackTitles.push_back(shownName(answer.trackTitles[i]));
  }
  found.coverFile = settings_.cache.coverFile(discId_);
  if (found_ != found) {
    found_ = std::move(found);
    ++generation_;
  }
}
