// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMenu>
#include <QString>
#include <functional>
#include <vector>

// A pop-up menu whose items form an indexed array that grows at run time. An
// item whose caption is "-" is shown as a separator line. Choosing an item
// hands its index to the click receiver. A caption is shown as written, on one
// line and no wider than the caption width (see display_text.h); caption()
// gives it back whole. Captions are fitted to that width only when the menu is
// about to show: measuring text loads the fonts, which a program whose menu
// stays closed, or is drawn by the tray host, need never load.
class PopupMenu {
 public:
  using ClickReceiver = std::function<void(int index)>;

  // A menu holding item 0 with this caption.
  explicit PopupMenu(const QString& firstItemCaption);

  void setClickReceiver(ClickReceiver receiver) { clickReceiver_ = std::move(receiver); }
  // Told after every item created or caption set, for a copy of the menu kept
  // elsewhere (a tray host that draws it).
  void setChangeReceiver(std::function<void()> receiver) { changeReceiver_ = std::move(receiver); }

  int count() const { return static_cast<int>(items_.size()); }
  // Creates item `index`, the next one, with the caption of item 0.
  void loadItem(int index);
  QString caption(int index) const;
  void setCaption(int index, const QString& caption);
  // The widest an item's text may be shown, in pixels. Until told, captions
  // are not cut.
  void setCaptionWidth(int pixels);
  int captionWidth() const { return captionWidth_; }
  bool isSeparator(int index) const;

  // Pops up at the mouse position and returns once the menu is closed; the
  // chosen item's click runs before this returns.
  void popUpAtCursor();
  // The same with the menu's top-left corner at `globalPosition`.
  void popUpAt(const QPoint& globalPosition);
  // Runs the click of item `index` as if the user had chosen it.
  void click(int index);

  QMenu& menu() { return menu_; }

 private:
  // Sets each item's shown text from its caption, cut to the caption width.
  void fitCaptions();

  QMenu menu_;
  std::vector<QAction*> items_;  // owned by menu_
  std::vector<QString> captions_;
  ClickReceiver clickReceiver_;
  std::function<void()> changeReceiver_;
  int captionWidth_ = QWIDGETSIZE_MAX;
  // Whether every item's shown text is cut to the caption width.
  bool captionsFitted_ = true;
  // Whether screen readers were told that the open menu is the active window.
  bool toldActive_ = false;
};
