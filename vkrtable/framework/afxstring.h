// CString: an immutable text held in the framework allocator.
#pragma once

#include "framework/fwdefs.h"

class FW_API CString {
 public:
  CString();
  // Copies `text`; a null text gives an empty string. When memory is short the string is left
  // empty and IsValid() answers false.
  explicit CString(const char* text);
  ~CString();
  CString(const CString&) = delete;
  CString& operator=(const CString&) = delete;

  bool IsValid() const { return Data != nullptr; }
  bool IsEmpty() const { return GetLength() == 0; }
  size_t GetLength() const;
  const char* GetString() const { return Data != nullptr ? Data : ""; }
  operator const char*() const { return GetString(); }

 private:
  char* Data;  // the shared empty text, an allocated copy, or null after a failed allocation
};
