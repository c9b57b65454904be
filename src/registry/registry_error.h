// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>
#include <utility>

// The program's own error, raised by cRegistry when a value cannot be written:
// a number, the part of the program that raised it, and a description.
class RegistryError : public std::runtime_error {
 public:
  static constexpr int kWriteFailed = 26001;

  RegistryError(int number, QString source, QString description)
      : std::runtime_error(description.toStdString()),
        number_(number),
        source_(std::move(source)),
        description_(std::move(description)) {}

  int number() const { return number_; }
  const QString& source() const { return source_; }
  const QString& description() const { return description_; }

 private:
  int number_;
  QString source_;
  QString description_;
};
