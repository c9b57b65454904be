#include "platform/popup_menu.h"

#include <QCursor>
#include <stdexcept>
#include <string>

PopupMenu::PopupMenu(const QString& firstItemCaption) {
  items_.push_back(menu_.addAction(firstItemCaption));
  QObject::connect(items_.back(), &QAction::triggered, &menu_, [this] { click(0); });
}

void PopupMenu::loadItem(int index) {
  if (index != count()) {
    throw std::out_of_range("menu item " + std::to_string(index) + " cannot be loaded after " +
                            std::to_string(count()) + " items");
  }
  QAction* item = menu_.addAction(items_.front()->text());
  items_.push_back(item);
  QObject::connect(item, &QAction::triggered, &menu_, [this, index] { click(index); });
}

QString PopupMenu::caption(int index) const {
  if (index < 0 || index >= count()) {
    throw std::out_of_range("no menu item " + std::to_string(index));
  }
  return items_[static_cast<size_t>(index)]->text();
}

void PopupMenu::setCaption(int index, const QString& caption) {
  if (index < 0 || index >= count()) {
    throw std::out_of_range("no menu item " + std::to_string(index));
  }
  QAction* item = items_[static_cast<size_t>(index)];
  item->setText(caption);
  item->setSeparator(caption == QStringLiteral("-"));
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
