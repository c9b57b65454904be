// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tray/status_notifier_item.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QImage>
#include <QMetaObject>
#include <QtEndian>

#include "platform/widgets/display_text.h"

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
// A question to the watcher is given this long before the answer counts as no.
constexpr int kWatcherCallTimeoutMs = 1000;
const QString kLineGap = QStringLiteral(" — ");

StatusNotifierIconPixmaps pixmapsOf(const QIcon& icon) {
  StatusNotifierIconPixmaps pixmaps;
  for (const int size : {16, 22, 32, 48}) {
    const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) {
      continue;
    }
    StatusNotifierIconPixmap pixmap{image.width(), image.height(), {}};
    pixmap.bytes.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        qToBigEndian(line[x], out);
        out += 4;
      }
    }
    pixmaps.append(pixmap);
  }
  return pixmaps;
}

}  // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierIconPixmap& pixmap) {
  argument.beginStructure();
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierIconPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip) {
  argument.beginStructure();
  argument << toolTip.iconName << toolTip.iconPixmaps << toolTip.title << toolTip.text;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip) {
  argument.beginStructure();
  argument >> toolTip.iconName >> toolTip.iconPixmaps >> toolTip.title >> toolTip.text;
  argument.endStructure();
  return argument;
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, const QIcon& icon, PopupMenu* menu,
                                       ActivationReceiver receiver)
    : bus_(std::move(bus)), iconPixmaps_(pixmapsOf(icon)), receiver_(std::move(receiver)) {
  qDBusRegisterMetaType<StatusNotifierIconPixmap>();
  qDBusRegisterMetaType<StatusNotifierIconPixmaps>();
  qDBusRegisterMetaType<StatusNotifierToolTip>();
  title_ = QStringLiteral("Sonavel");
  new StatusNotifierItemAdaptor(*this);  // owned by this object
  if (menu != nullptr) {
    menuExporter_ = std::make_unique<DBusMenuExporter>(*menu);
    new DBusMenuAdaptor(*menuExporter_);  // owned by the exporter
  }
}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::askForHost(const QDBusConnection& bus, QObject& context,
                                    std::function<void(bool)> answer) {
  QDBusMessage question = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), kWatcherPath,
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  question << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
  // A watcher that is not running is not started for the question: the bus
  // answers at once that it is not there.
  question.setAutoStartService(false);
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(question, kWatcherCallTimeoutMs),
                                              &context);  // owned by `context` until answered
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, &context,
                   [answer = std::move(answer)](QDBusPendingCallWatcher* answered) {
                     const QDBusPendingReply<QDBusVariant> reply = *answered;
                     answered->deleteLater();
                     answer(reply.isValid() && reply.value().variant().toBool());
                   });
}

bool StatusNotifierItem::publish() {
  if (!bus_.isConnected()) {
    return false;
  }
  serviceName_ =
      QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
  if (!bus_.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors)) {
    return false;
  }
  if (menuExporter_ != nullptr) {
    bus_.registerObject(kMenuPath, menuExporter_.get(), QDBusConnection::ExportAdaptors);
  }
  bus_.registerService(serviceName_);
  registerWithWatcher();
  return true;
}

void StatusNotifierItem::registerWithWatcher() {
  QDBusMessage registration = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), kWatcherPath, kWatcherInterface,
      QStringLiteral("RegisterStatusNotifierItem"));
  registration << serviceName_;
  bus_.asyncCall(registration);
}

void StatusNotifierItem::setToolTip(const QString& title, const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  lines.prepend(title);
  lines.removeAll(QString());
  QStringList markupLines;
  for (QString& line : lines) {
    line = OneLineText(line);
    markupLines.append(line.toHtmlEscaped());
  }
  if (!markupLines.isEmpty()) {
    markupLines.first() = QStringLiteral("<b>") + markupLines.first() + QStringLiteral("</b>");
  }
  const QString markup = markupLines.join(QLatin1Char('\n'));
  const QString oneLine = lines.join(kLineGap);
  if (toolTip_.text != markup) {
    toolTip_.text = markup;
    emit toolTipChanged();
  }
  if (title_ != oneLine) {
    title_ = oneLine;
    emit titleChanged();
  }
}

void StatusNotifierItem::activate(Activation activation) {
  // Answer the host first: the program's own menu, if it pops up, is modal.
  QMetaObject::invokeMethod(
      this,
      [this, activation] {
        if (receiver_) {
          receiver_(activation);
        }
      },
      Qt::QueuedConnection);
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem& item)
    : QDBusAbstractAdaptor(&item), item_(item) {
  setAutoRelaySignals(false);
  connect(&item_, &StatusNotifierItem::toolTipChanged, this,
          &StatusNotifierItemAdaptor::NewToolTip);
  connect(&item_, &StatusNotifierItem::titleChanged, this, &StatusNotifierItemAdaptor::NewTitle);
}

QDBusObjectPath StatusNotifierItemAdaptor::menu() const {
  return QDBusObjectPath(item_.hasMenu() ? kMenuPath : QStringLiteral("/NO_DBUSMENU"));
}

void StatusNotifierItemAdaptor::Activate(int /*x*/, int /*y*/) {
  item_.activate(StatusNotifierItem::Activation::Primary);
}

void StatusNotifierItemAdaptor::SecondaryActivate(int /*x*/, int /*y*/) {
  item_.activate(StatusNotifierItem::Activation::Secondary);
}

void StatusNotifierItemAdaptor::ContextMenu(int /*x*/, int /*y*/) {
  item_.activate(StatusNotifierItem::Activation::Context);
}

void StatusNotifierItemAdaptor::Scroll(int /*delta*/, const QString& /*orientation*/) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString& /*token*/) {}
