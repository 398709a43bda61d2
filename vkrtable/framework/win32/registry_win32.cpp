// Windows CRegistry: string values under a key of the real HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <cstring>

#include "framework/registry.h"

namespace {

HKEY KeyOf(void* handle) { return static_cast<HKEY>(handle); }

}  // namespace

CRegistry::CRegistry(HKEY root) : Root(root), Handle(nullptr), IsOpen(0), KeyPath() {}

CRegistry::~CRegistry() {
  if (Handle != nullptr) RegCloseKey(KeyOf(Handle));
}

BOOL CRegistry::MoveTo(const char* keyPath, BOOL createIfAbsent) {
  // The previous key is released before the new path is checked, so a failed move leaves no key
  // open and the other methods return 0 until a later move succeeds.
  if (Handle != nullptr) RegCloseKey(KeyOf(Handle));
  // Clearing the handle keeps the destructor or the next move from closing the same key twice if
  // this move fails.
  Handle = nullptr;
  IsOpen = 0;
  if (Root != HKEY_LOCAL_MACHINE || keyPath == nullptr || *keyPath == 0 ||
      std::strlen(keyPath) >= FW_REG_PATH_MAX) {
    return 0;
  }
  HKEY key = nullptr;
  LONG status;
  if (createIfAbsent) {
    // RegCreateKeyExA opens the key when it already exists, so this branch needs no separate
    // existence test.
    status = RegCreateKeyExA(Root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  } else {
    status = RegOpenKeyExA(Root, keyPath, 0, KEY_READ | KEY_WRITE, &key);
  }
  if (status != ERROR_SUCCESS) return 0;
  Handle = key;
  std::memcpy(KeyPath, keyPath, std::strlen(keyPath) + 1);
  IsOpen = 1;
  return 1;
}

BOOL CRegistry::WriteValue(const char* name, const char* data) {
  if (!IsOpen || name == nullptr || data == nullptr || std::strlen(name) >= FW_REG_NAME_MAX ||
      std::strlen(data) >= FW_REG_DATA_MAX) {
    return 0;
  }
  // The size of a REG_SZ value counts its terminator: "abc" is stored as 4 bytes.
  DWORD size = static_cast<DWORD>(std::strlen(data) + 1);
  LONG status = RegSetValueExA(KeyOf(Handle), name, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(data), size);
  return status == ERROR_SUCCESS ? 1 : 0;
}

BOOL CRegistry::DeleteValue(const char* name) {
  if (!IsOpen || name == nullptr) return 0;
  LONG status = RegDeleteValueA(KeyOf(Handle), name);
  // A value that was already absent counts as removed.
  return (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) ? 1 : 0;
}

BOOL CRegistry::ReadValue(const char* name, char* data, size_t dataSize) const {
  if (!IsOpen || name == nullptr || data == nullptr || dataSize == 0) return 0;
  DWORD type = 0;
  // On input this is the buffer's capacity; on success the call replaces it with the number of
  // bytes stored.
  DWORD size = static_cast<DWORD>(dataSize);
  LONG status = RegQueryValueExA(KeyOf(Handle), name, nullptr, &type,
                                 reinterpret_cast<BYTE*>(data), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
  // The stored data need not end in a terminator; it must still fit with one.
  if (size > 0 && data[size - 1] == 0) return 1;
  // With an 8-byte buffer, 7 unterminated bytes get their terminator at data[7], while 8 leave no
  // room and fail.
  if (size >= dataSize) return 0;
  data[size] = 0;
  return 1;
}

BOOL CRegistry::EnumValue(int index, char* name, size_t nameSize, char* data,
                          size_t dataSize) const {
  if (!IsOpen || index < 0 || name == nullptr || data == nullptr || nameSize == 0 ||
      dataSize == 0) {
    return 0;
  }
  // The capacity passed in includes room for the terminator; a name or data too long for its
  // buffer makes the call fail, which returns 0.
  DWORD nameLength = static_cast<DWORD>(nameSize);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(dataSize);
  LONG status = RegEnumValueA(KeyOf(Handle), static_cast<DWORD>(index), name, &nameLength, nullptr,
                              &type, reinterpret_cast<BYTE*>(data), &size);
  if (status != ERROR_SUCCESS || type != REG_SZ) return 0;
  // As in ReadValue, stored data may lack its terminator, so one is added when it fits.
  if (size > 0 && data[size - 1] == 0) return 1;
  if (size >= dataSize) return 0;
  data[size] = 0;
  return 1;
}
