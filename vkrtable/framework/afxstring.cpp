// CString: empty strings share one static text; others own a copy in the framework allocator.
#include "framework/afxstring.h"

#include <cstring>

#include "framework/afxalloc.h"

namespace {
char EmptyText[1] = {0};
}

CString::CString() : Data(EmptyText) {}

CString::CString(const char* text) : Data(EmptyText) {
  if (text == nullptr || *text == 0) return;
  size_t length = std::strlen(text);
  Data = static_cast<char*>(AfxAllocMemory(length + 1));
  if (Data != nullptr) std::memcpy(Data, text, length + 1);
}

CString::~CString() {
  if (Data != EmptyText) AfxFreeMemory(Data);
}

size_t CString::GetLength() const { return Data != nullptr ? std::strlen(Data) : 0; }
