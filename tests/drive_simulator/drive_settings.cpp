// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_simulator/drive_settings.h"

#include <cerrno>
#include <charconv>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

constexpr int kSectorFrames = 588;  // stereo frames of a CD-DA sector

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
    } else if (key == "c2-pointers") {
      setFlag(settings.c2Pointers);
    } else if (key == "accurate-stream") {
      setFlag(settings.accurateStream);
    } else if (key == "speed") {
      understood = value == "refused" || value == "taken";
      settings.speedRefused = value == "refused";
    } else if (key == "scratch" || key == "jitter") {
      std::istringstream fields(value);
      std::vector<std::string> words;
      for (std::string word; fields >> word;) {
        words.push_back(word);
      }
      const bool scratch = key == "scratch";
      understood = words.size() == (scratch ? 4U : 3U) &&
                   (words.back() == "flagged" || words.back() == "unflagged");
      std::vector<int> values;
      for (std::size_t i = 0; understood && i + 1 < words.size(); ++i) {
        const auto parsed = number(words[i]);
        understood = parsed.has_value() && *parsed >= 0;
        values.push_back(parsed.value_or(0));
      }
      const bool flagged = understood && words.back() == "flagged";
      if (understood && scratch) {
        understood = values[2] > 0 && values[1] + values[2] <= kSectorFrames;
        settings.scratches[values[0]] = Scratch{values[1], values[2], flagged};
      } else if (understood) {
        settings.jitters[values[0]] = Jitter{values[1], flagged};
      }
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
