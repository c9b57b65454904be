// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <ostream>

#include "support/child_process.h"

using support::RunInChild;
using support::WaitForExit;

// Lets failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// The file's bytes, or an empty array when it cannot be read.
QByteArray FileBytes(const QString& path);
