// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QFont;
class QString;

// Has Qt load what drawing `text` in `font` takes, so that the window that
// first draws it is not kept waiting: the first text a process draws or
// measures loads the whole font database (fontconfig's settings and its list of
// fonts, several milliseconds), and each font is matched and opened on its first
// use.
void PreloadFont(const QFont& font, const QString& text);
