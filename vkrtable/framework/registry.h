// CRegistry: reads and writes string values under one key of a registry root.
#pragma once

#include "framework/fwdefs.h"

enum {
  FW_REG_PATH_MAX = 512,   // key path below the root, terminator included
  FW_REG_NAME_MAX = 256,   // value name, terminator included
  FW_REG_DATA_MAX = 2048,  // value data, terminator included
};

// Key paths are backslash-separated below the root and, like value names, compared without
// regard to ASCII case. Only HKEY_LOCAL_MACHINE is offered.
class FW_API CRegistry {
 public:
  explicit CRegistry(HKEY root);
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Makes `keyPath` the current key. With `createIfAbsent` non-zero an absent key is created;
  // with zero only an existing key opens. Non-zero when the key is open.
  BOOL MoveTo(const char* keyPath, BOOL createIfAbsent);
  // Sets string value `name` of the current key to `data`. Non-zero on success.
  BOOL WriteValue(const char* name, const char* data);
  // Removes value `name` from the current key. Non-zero when the value is gone afterwards.
  BOOL DeleteValue(const char* name);
  // Copies the data of value `name`; zero when it is absent or does not fit `dataSize`.
  BOOL ReadValue(const char* name, char* data, size_t dataSize) const;
  // Copies the `index`-th value (0-based) of the current key; zero past the last value.
  BOOL EnumValue(int index, char* name, size_t nameSize, char* data, size_t dataSize) const;

 private:
  HKEY Root;
  void* Handle;  // the open key where the platform has key handles
  BOOL IsOpen;
  char KeyPath[FW_REG_PATH_MAX];
};
