// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry/c_registry.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "common/number_text.h"
#include "platform/process/application_info.h"
#include "platform/widgets/message_box.h"
#include "registry/registry_error.h"

namespace {

// Names and data are read into buffers of this many bytes.
constexpr uint32_t kBufferSize = 255;

// Query value, set value, create sub-key, enumerate sub-keys, notify, create link.
constexpr uint32_t kCreateAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK;

// Run-time failures carry numbers; a failure from the store has none of its
// own, so it takes that of "Out of memory" or of "Internal error".
constexpr int kOutOfMemory = 7;
constexpr int kInternalError = 51;

// Closes a key that the store handed out when it goes out of scope. The result
// of closing is not examined: nothing that an operation reports depends on it.
class KeyCloser {
 public:
  KeyCloser(RegistryStore& store, RegistryKey key) : store_(store), key_(key) {}
  KeyCloser(const KeyCloser&) = delete;
  KeyCloser& operator=(const KeyCloser&) = delete;
  ~KeyCloser() {
    try {
      store_.RegCloseKey(key_);
    } catch (...) {
    }
  }

 private:
  RegistryStore& store_;
  RegistryKey key_;
};

// One step of a value walk, with buffers prepared afresh and filled with blanks.
class ValueWalkStep {
 public:
  ValueWalkStep() {
    name_.fill(' ');
    data_.fill(' ');
  }

  RegistryStatus enumerate(RegistryStore& store, RegistryKey key, uint32_t index) {
    return store.RegEnumValueA(key, index, name_.data(), nameSize_, type_, data_.data(), dataSize_);
  }

  // The first returned-name-size characters of the name buffer.
  QString name() const {
    return QString::fromLocal8Bit(name_.data(), std::min(nameSize_, kBufferSize));
  }
  // The first returned-data-size bytes of the data buffer.
  QByteArray data() const { return QByteArray(data_.data(), std::min(dataSize_, kBufferSize)); }

 private:
  std::array<char, kBufferSize> name_{};
  std::array<char, kBufferSize> data_{};
  uint32_t nameSize_ = kBufferSize;
  uint32_t dataSize_ = kBufferSize;
  uint32_t type_ = 0;
};

}  // namespace

cRegistry::cRegistry(RegistryStore& store, const ApplicationInfo& application,
                     MessageBox& messageBox)
    : store_(store), application_(application), messageBox_(messageBox) {}

bool cRegistry::KeyExists() const {
  return TestKeyExists(classKey_, sectionKey_);
}

QString cRegistry::Value() const {
  QString text;
  if (ReadStringValue(classKey_, sectionKey_, valueKey_, text)) {
    return text;
  }
  return default_;
}

void cRegistry::setValue(const QString& sValue) {
  if (WriteStringValue(classKey_, sectionKey_, valueKey_, sValue)) {
    return;
  }
  throw RegistryError(
      RegistryError::kWriteFailed, application_.programBaseName + QStringLiteral(".cRegistry"),
      QStringLiteral("Failed to set registry value Key: '") +
          QString::number(static_cast<int32_t>(classKey_)) + QStringLiteral("',Section: '") +
          sectionKey_ + QStringLiteral("',Key: '") + valueKey_ + QStringLiteral("' to value: '") +
          sValue + QStringLiteral("'"));
}

void cRegistry::EnumerateValues(ValueTable& sKeys, int16_t& iKeyCount) const {
  iKeyCount = 0;
  sKeys = {};
  RegistryKey key = 0;
  if (store_.RegOpenKeyExA(classKey_, sectionKey_.toLocal8Bit(), 0, KEY_QUERY_VALUE, key) !=
      ERROR_SUCCESS) {
    return;
  }
  const KeyCloser closer(store_, key);
  while (iKeyCount < kMaximumListed) {
    ValueWalkStep step;
    if (step.enumerate(store_, key, static_cast<uint32_t>(iKeyCount)) != ERROR_SUCCESS) {
      break;
    }
    ++iKeyCount;
    sKeys[0].append(step.name());
    sKeys[1].append(QString::fromLocal8Bit(step.data()));
  }
}

void cRegistry::EnumerateSections(QStringList& sSect, int16_t& iSectCount) const {
  iSectCount = 0;
  sSect.clear();
  RegistryKey key = 0;
  if (store_.RegOpenKeyExA(classKey_, sectionKey_.toLocal8Bit(), 0, KEY_ENUMERATE_SUB_KEYS, key) !=
      ERROR_SUCCESS) {
    return;
  }
  const KeyCloser closer(store_, key);
  while (iSectCount < kMaximumListed) {
    std::array<char, kBufferSize> name;
    name.fill(' ');
    if (store_.RegEnumKeyA(key, static_cast<uint32_t>(iSectCount), name.data(), kBufferSize) !=
        ERROR_SUCCESS) {
      break;
    }
    ++iSectCount;
    sSect.append(QString::fromLocal8Bit(name.data(),
                                        static_cast<qsizetype>(strnlen(name.data(), name.size()))));
  }
}

bool cRegistry::CreateKey() const {
  return CreateSectionKey(classKey_, sectionKey_);
}

bool cRegistry::WriteStringValue(RegistryKey root, const QString& path, const QString& name,
                                 const QString& text) const {
  int number = 0;
  QString message;
  try {
    RegistryKey key = 0;
    uint32_t disposition = 0;
    // Not examined: a key that could not be made lets the next step fail.
    store_.RegCreateKeyExA(root, path.toLocal8Bit(), REG_OPTION_NON_VOLATILE, kCreateAccess, key,
                           disposition);
    const KeyCloser closer(store_, key);
    const QByteArray ansi = text.toLocal8Bit();
    // The size counts the terminating zero that QByteArray keeps after its bytes.
    return store_.RegSetValueExA(key, name.toLocal8Bit(), REG_SZ, ansi.constData(),
                                 static_cast<uint32_t>(ansi.size()) + 1) == ERROR_SUCCESS;
  } catch (const std::bad_alloc&) {
    number = kOutOfMemory;
    message = QStringLiteral("Out of memory");
  } catch (const std::exception& failure) {
    number = kInternalError;
    message = QString::fromLocal8Bit(failure.what());
  }
  messageBox_.showOk(application_.title, QStringLiteral("ERROR #") + NumberText(number) +
                                             QStringLiteral(" : ") + message + QLatin1Char('\r') +
                                             QStringLiteral("Please exit and try again."));
  return false;
}

bool cRegistry::ReadStringValue(RegistryKey root, const QString& path, const QString& name,
                                QString& text) const {
  RegistryKey key = 0;
  if (store_.RegOpenKeyExA(root, path.toLocal8Bit(), 0, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
    return false;
  }
  const KeyCloser closer(store_, key);
  // Any failing step ends the walk: the end of the list, but also a value
  // whose name or data does not fit the buffers.
  for (uint32_t index = 0;; ++index) {
    ValueWalkStep step;
    if (step.enumerate(store_, key, index) != ERROR_SUCCESS) {
      return false;
    }
    if (step.name() == name) {
      // The type is not looked at; the last byte of a text is its terminating zero.
      const QByteArray data = step.data();
      text = data.isEmpty() ? QString() : QString::fromLocal8Bit(data.chopped(1));
      return true;
    }
  }
}

bool cRegistry::TestKeyExists(RegistryKey root, const QString& path) const {
  RegistryKey key = 0;
  if (store_.RegOpenKeyExA(root, path.toLocal8Bit(), 0, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
    return false;
  }
  store_.RegCloseKey(key);
  return true;
}

bool cRegistry::CreateSectionKey(RegistryKey root, const QString& path) const {
  RegistryKey key = 0;
  uint32_t disposition = 0;
  if (store_.RegCreateKeyExA(root, path.toLocal8Bit(), REG_OPTION_NON_VOLATILE, kCreateAccess, key,
                             disposition) != ERROR_SUCCESS) {
    return false;
  }
  store_.RegCloseKey(key);
  return true;
}
