#pragma once

#include <QString>
#include <ostream>

#include "fakes/child_process.h"

using fakes::RunInChild;
using fakes::WaitForExit;

// Lets failure messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

// The file's bytes, or an empty array when it cannot be read.
QByteArray FileBytes(const QString& path);
