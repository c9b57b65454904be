#include "platform/popup_menu.h"

#include <QCursor>
#include <stdexcept>
#include <string>

#include "platform/display_text.h"

PopupMenu::PopupMenu(const QString& firstItemCaption) {
  items_.push_back(menu_.addAction(firstItemCaption));
  captions_.push_back(firstItemCaption);
  QObject::connect(items_.back(), &QAction::triggered, &menu_, [this] { click(0); });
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
  // A separator with text is drawn as a titled section by some styles.
  item->setText(separator ? QString() : MenuItemText(caption, menu_.fontMetrics(), captionWidth_));
  item->setSeparator(separator);
  if (changeReceiver_) {
    changeReceiver_();
  }
}

bool PopupMenu::isSeparator(int index) const {
  return index >= 0 && index < count() && items_[static_cast<size_t>(index)]->isSeparator();
}

void PopupMenu::popUpAtCursor() {
  menu_.exec(QCursor::pos());
}

void PopupMenu::click(int index) {
  if (clickReceiver_) {
    clickReceiver_(index);
  }
}
