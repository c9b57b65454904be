// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_simulator/drive_settings.h"

#include <cerrno>
#include <charconv>
#include <sstream>
#include <string_view>

namespace {

std::optional<int> number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> onOff(std::string_view text) {
  if (text == "on") {
    return true;
  }
  if (text == "off") {
    return false;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DriveSettings> DriveSettings::parse(const std::string& text, std::string& error) {
  DriveSettings settings;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    bool understood = true;
    const auto setFlag = [&](bool& flag) {
      const auto parsed = onOff(value);
      understood = parsed.has_value();
      flag = parsed.value_or(flag);
    };
    const auto setCount = [&](int& count) {
      const auto parsed = number(value);
      understood = parsed.has_value() && *parsed >= 0;
      count = parsed.value_or(count);
    };
    if (key == "device") {
      settings.device = value;
    } else if (key == "disc") {
      settings.disc = value;
    } else if (key == "log") {
      settings.log = value;
    } else if (key == "tray") {
      understood = value == "open" || value == "closed";
      settings.trayOpen = value == "open";
    } else if (key == "strict") {
      setFlag(settings.strict);
    } else if (key == "lock") {
      setFlag(settings.lock);
    } else if (key == "unplugged") {
      setFlag(settings.unplugged);
    } else if (key == "attention") {
      setFlag(settings.attention);
    } else if (key == "toc-pre-emphasis") {
      setFlag(settings.tocPreEmphasis);
    } else if (key == "q-subchannel") {
      setFlag(settings.qSubchannel);
    } else if (key == "spin-up-ms") {
      setCount(settings.spinUpMs);
    } else if (key == "read-ms") {
      setCount(settings.readMs);
    } else if (key == "open-error") {
      understood = value == "EACCES" || value == "EPERM";
      settings.openErrno = value == "EACCES" ? EACCES : EPERM;
    } else if (key == "bad-sector") {
      std::istringstream fields(value);
      std::string lsn;
      std::string failures;
      std::string ms;
      fields >> lsn >> failures >> ms;
      const auto at = number(lsn);
      const auto times = failures == "always" ? std::optional<int>(-1) : number(failures);
      const auto each = number(ms);
      understood = at && times && each && *times >= -1 && *each >= 0;
      if (understood) {
        settings.badSectors[*at] = BadSector{*times, *each};
      }
    } else {
      understood = false;
    }
    if (!understood) {
      error = "not understood: " + line;
      return std::nullopt;
    }
  }
  if (settings.device.empty()) {
    error = "no device line";
    return std::nullopt;
  }
  return settings;
}
