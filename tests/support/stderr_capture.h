// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

// Sends what this process writes to stderr into a temporary file for as long
// as it lives, and gives it back as text.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(STDERR_FILENO)) {
    if (!file_ || saved_ < 0) {
      throw std::runtime_error("cannot capture stderr");
    }
    std::fflush(stderr);
    ::dup2(::fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    std::fclose(file_);
  }

  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // All that was written so far.
  std::string text() const {
    std::fflush(stderr);
    std::string text;
    std::rewind(file_);
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
      text.append(buffer, count);
    }
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};
