// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/popup_menu.h"

#include <QCursor>
#include <QTimer>
#include <stdexcept>
#include <string>

#include "platform/accessibility/accessible_window_activation.h"
#include "platform/widgets/display_text.h"

PopupMenu::PopupMenu(const QString& firstItemCaption) {
  items_.push_back(menu_.addAction(firstItemCaption));
  captions_.push_back(firstItemCaption);
  QObject::connect(items_.back(), &QAction::triggered, &menu_, [this] { click(0); });
  QObject::connect(&menu_, &QMenu::aboutToShow, &menu_, [this] { fitCaptions(); });
  QObject::connect(&menu_, &QMenu::aboutToHide, &menu_, [this] {
    if (toldActive_) {
      TellWindowActivation(menu_, false);
      toldActive_ = false;
    }
  });
}

void PopupMenu::loadItem(int index) {
  if (index != count()) {
    throw std::out_of_range("menu item " + std::to_string(index) + " cannot be loaded after " +
                            std::to_string(count()) + " items");
  }
  QAction* item = menu_.addAction(QString());
  items_.push_back(item);
  captions_.emplace_back();
  setCaption(index, captions_.front());
  QObject::connect(item, &QAction::triggered, &menu_, [this, index] { click(index); });
}

QString PopupMenu::caption(int index) const {
  if (index < 0 || index >= count()) {
    throw std::out_of_range("no menu item " + std::to_string(index));
  }
  return captions_[static_cast<size_t>(index)];
}

void PopupMenu::setCaption(int index, const QString& caption) {
  if (index < 0 || index >= count()) {
    throw std::out_of_range("no menu item " + std::to_string(index));
  }
  QAction* item = items_[static_cast<size_t>(index)];
  captions_[static_cast<size_t>(index)] = caption;
  const bool separator = caption == QStringLiteral("-");
  // A separator with text is drawn as a titled section by some styles. Until
  // the menu shows, an item reads as its whole line, unless that is huge; on
  // an open menu it is cut to the room at once.
  if (separator) {
    item->setText(QString());
  } else if (menu_.isVisible()) {
    item->setText(MenuItemText(caption, menu_.fontMetrics(), captionWidth_));
  } else {
    item->setText(UnmeasuredMenuItemText(caption, captionWidth_));
    captionsFitted_ = false;
  }
  item->setSeparator(separator);
  if (changeReceiver_) {
    changeReceiver_();
  }
}

void PopupMenu::setCaptionWidth(int pixels) {
  captionWidth_ = pixels;
  captionsFitted_ = false;
  if (menu_.isVisible()) {
    fitCaptions();
  }
}

void PopupMenu::fitCaptions() {
  if (captionsFitted_) {
    return;
  }
  for (std::size_t index = 0; index < items_.size(); ++index) {
    if (!items_[index]->isSeparator()) {
      items_[index]->setText(MenuItemText(captions_[index], menu_.fontMetrics(), captionWidth_));
    }
  }
  captionsFitted_ = true;
}

bool PopupMenu::isSeparator(int index) const {
  return index >= 0 && index < count() && items_[static_cast<size_t>(index)]->isSeparator();
}

void PopupMenu::popUpAtCursor() {
  popUpAt(QCursor::pos());
}

void PopupMenu::popUpAt(const QPoint& globalPosition) {
  // Once the menu shows, a screen reader is told that it is the active
  // window, so that it names the menu as it opens ("Tracks popup menu"). Then
  // the first line is highlighted, unless the pointer already did, so that a
  // screen reader has a line to read, and the arrows start from it.
  QTimer::singleShot(0, &menu_, [this] {
    if (!menu_.isVisible()) {
      return;
    }
    TellWindowActivation(menu_, true);
    toldActive_ = true;
    if (menu_.activeAction() == nullptr) {
      for (QAction* item : items_) {
        if (!item->isSeparator()) {
          menu_.setActiveAction(item);
          break;
        }
      }
    }
  });
  menu_.exec(globalPosition);
}

void PopupMenu::click(int index) {
  if (clickReceiver_) {
    clickReceiver_(index);
  }
}
