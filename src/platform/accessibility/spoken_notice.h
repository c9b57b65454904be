// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

// A notification that a screen reader speaks each time it appears: how a
// window tells the user of news while the focus stays where it is. Qt 6.4 has
// no announcement event, and the name change it sends carries no text for a
// screen reader to speak. The notice paints nothing and lets the mouse through;
// it lies over the control that shows the news.
class SpokenNotice : public QWidget {
 public:
  // Named `name` until it first speaks.
  SpokenNotice(QWidget* parent, const QString& name);

  // Has a screen reader speak `text`: the notice appears again, named so.
  void say(const QString& text);
};
