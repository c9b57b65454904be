// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFontMetrics;

// Names the user typed, shown in a one-line menu item or label as typed:
// never taken as markup or a mnemonic, never more than one line, and never
// wider than the room given. Only what is shown is shaped; the stored text
// stays whole.

// Each control character as one blank: tabs and line breaks (which would cut
// the line or start another), the other C0 and C1 codes, the line and
// paragraph separators, and the bidirectional embedding, override and isolate
// controls (which would turn round the rest of the line: the track length).
QString OneLineText(const QString& text);

// One line, cut in the middle with "…" so that it fits `widthPixels`: its
// start and its end stay in view.
QString ShownOnOneLine(const QString& text, const QFontMetrics& metrics, int widthPixels);

// A menu item's text: one line, elided in the middle to `widthPixels`, with
// each "&" doubled so that Qt shows it instead of making a mnemonic of it.
QString MenuItemText(const QString& caption, const QFontMetrics& metrics, int widthPixels);

// A menu item's text before the menu can be measured: as MenuItemText, but
// only cut when it has more characters than `widthPixels` at each end.
QString UnmeasuredMenuItemText(const QString& caption, int widthPixels);

// A menu item's text for a tray host that draws the menu in its own font,
// which the program does not measure: one line, cut in the middle to as many
// characters as fit `widthPixels` at a menu font's average width, with each
// "_" doubled so that the host shows it instead of making a mnemonic of it.
QString HostMenuItemText(const QString& caption, int widthPixels);
