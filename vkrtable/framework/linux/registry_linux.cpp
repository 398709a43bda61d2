// Linux CRegistry: HKEY_LOCAL_MACHINE kept in a text file named by VORNIK20_REGISTRY_FILE.
//
// The file holds sections "[key path]" followed by lines "name=data". A key exists when a section
// names it or a key below it. Changes are written to "<file>.new" and renamed over the file, so a
// reader never sees half a store. With VORNIK20_REGISTRY_FILE unset or empty there is no registry:
// no key opens.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/registry.h"

namespace {

enum { REG_LINE_MAX = FW_REG_PATH_MAX + FW_REG_NAME_MAX + FW_REG_DATA_MAX + 8 };

int FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Compares the first `length` bytes of `a` with all of `b` without regard to ASCII case.
bool EqualsFolded(const char* a, size_t length, const char* b) {
  for (size_t i = 0; i < length; ++i) {
    if (b[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return b[length] == 0;
}

const char* StorePath() {
  const char* path = std::getenv("VORNIK20_REGISTRY_FILE");
  return (path != nullptr && *path != 0) ? path : nullptr;
}

bool HasAny(const char* text, const char* forbidden) {
  return std::strpbrk(text, forbidden) != nullptr;
}

bool ValidKeyPath(const char* keyPath) {
  return keyPath != nullptr && *keyPath != 0 && std::strlen(keyPath) < FW_REG_PATH_MAX &&
         !HasAny(keyPath, "\r\n[]");
}

bool ValidName(const char* name) {
  return name != nullptr && std::strlen(name) < FW_REG_NAME_MAX && name[0] != '[' &&
         !HasAny(name, "\r\n=");
}

bool ValidData(const char* data) {
  return data != nullptr && std::strlen(data) < FW_REG_DATA_MAX && !HasAny(data, "\r\n");
}

// One line of the store, split in place.
struct StoreLine {
  bool IsSection;
  bool IsValue;
  const char* Text;    // section path, or value name
  size_t TextLength;
  const char* Data;    // value data (terminated)
};

// Reads the next line into `buffer` without its line end. Returns 1 for a line, 0 at the end,
// -1 for a line longer than any the store can hold (the file is not ours to rewrite).
int ReadLine(FILE* file, char* buffer, size_t size) {
  if (std::fgets(buffer, static_cast<int>(size), file) == nullptr) return 0;
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') {
    buffer[--length] = 0;
  } else if (!std::feof(file)) {
    return -1;
  }
  if (length > 0 && buffer[length - 1] == '\r') buffer[--length] = 0;
  return 1;
}

StoreLine SplitLine(const char* line) {
  StoreLine parsed = {false, false, nullptr, 0, nullptr};
  size_t length = std::strlen(line);
  if (length >= 2 && line[0] == '[' && line[length - 1] == ']') {
    parsed.IsSection = true;
    parsed.Text = line + 1;
    parsed.TextLength = length - 2;
    return parsed;
  }
  const char* equals = std::strchr(line, '=');
  if (equals != nullptr) {
    parsed.IsValue = true;
    parsed.Text = line;
    parsed.TextLength = static_cast<size_t>(equals - line);
    parsed.Data = equals + 1;
  }
  return parsed;
}

// True when section `section` (not terminated) is `keyPath` or a key below it.
bool SectionHoldsKey(const char* section, size_t length, const char* keyPath) {
  size_t keyLength = std::strlen(keyPath);
  if (length < keyLength) return false;
  char head[FW_REG_PATH_MAX];
  std::memcpy(head, section, keyLength);
  head[keyLength] = 0;
  if (!EqualsFolded(head, keyLength, keyPath)) return false;
  return length == keyLength || section[keyLength] == '\\';
}

bool KeyExists(const char* keyPath) {
  const char* path = StorePath();
  if (path == nullptr) return false;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[REG_LINE_MAX];
  bool found = false;
  int status;
  while (!found && (status = ReadLine(file, line, sizeof line)) > 0) {
    StoreLine parsed = SplitLine(line);
    found = parsed.IsSection && SectionHoldsKey(parsed.Text, parsed.TextLength, keyPath);
  }
  std::fclose(file);
  return found;
}

// Visits the values of `keyPath` in file order; stops when `visit` returns true.
template <typename Visit>
bool FindValue(const char* keyPath, Visit visit) {
  const char* path = StorePath();
  if (path == nullptr) return false;
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char line[REG_LINE_MAX];
  bool inKey = false;
  bool found = false;
  while (!found && ReadLine(file, line, sizeof line) > 0) {
    StoreLine parsed = SplitLine(line);
    if (parsed.IsSection) {
      inKey = EqualsFolded(parsed.Text, parsed.TextLength, keyPath);
    } else if (inKey && parsed.IsValue) {
      found = visit(parsed);
    }
  }
  std::fclose(file);
  return found;
}

bool CopyText(const char* text, size_t length, char* out, size_t outSize) {
  if (out == nullptr || length >= outSize) return false;
  std::memcpy(out, text, length);
  out[length] = 0;
  return true;
}

// Rewrites the store with key `keyPath` present and value `name` set to `data` (`data` null:
// removed; `name` null: only the key). The file is left untouched when nothing changes.
bool RewriteStore(const char* keyPath, const char* name, const char* data) {
  const char* path = StorePath();
  if (path == nullptr) return false;
  char newPath[4096];
  int written = std::snprintf(newPath, sizeof newPath, "%s.new", path);
  if (written <= 0 || static_cast<size_t>(written) >= sizeof newPath) return false;

  FILE* in = std::fopen(path, "r");  // absent: an empty store
  FILE* out = std::fopen(newPath, "w");
  if (out == nullptr) {
    if (in != nullptr) std::fclose(in);
    return false;
  }
  bool keyExists = false;  // a section names the key or a key below it
  bool inKey = false;
  bool valueDone = false;  // the value line is written (or, when removing, was never there)
  bool changed = false;
  bool ok = true;
  char line[REG_LINE_MAX];
  int status = 0;
  auto writeValue = [&]() {
    std::fprintf(out, "%s=%s\n", name, data);
    valueDone = true;
    changed = true;
  };
  while (in != nullptr && (status = ReadLine(in, line, sizeof line)) > 0) {
    StoreLine parsed = SplitLine(line);
    if (parsed.IsSection) {
      if (inKey && name != nullptr && data != nullptr && !valueDone) writeValue();
      inKey = EqualsFolded(parsed.Text, parsed.TextLength, keyPath);
      keyExists = keyExists || SectionHoldsKey(parsed.Text, parsed.TextLength, keyPath);
    } else if (inKey && name != nullptr && parsed.IsValue &&
               EqualsFolded(parsed.Text, parsed.TextLength, name)) {
      if (data == nullptr || valueDone) {
        changed = true;  // removed, or a duplicate of a value already written
        continue;
      }
      if (std::strcmp(parsed.Data, data) != 0) changed = true;
      std::fprintf(out, "%s=%s\n", name, data);
      valueDone = true;
      continue;
    }
    std::fprintf(out, "%s\n", line);
  }
  if (status < 0) ok = false;
  if (ok && inKey && name != nullptr && data != nullptr && !valueDone) writeValue();
  if (ok && !inKey && (data != nullptr || name == nullptr) && !valueDone) {
    bool needSection = name != nullptr ? true : !keyExists;
    if (needSection) {
      std::fprintf(out, "[%s]\n", keyPath);
      changed = true;
    }
    if (name != nullptr) writeValue();
  }
  if (in != nullptr) std::fclose(in);
  if (std::fflush(out) != 0 || std::ferror(out)) ok = false;
  if (std::fclose(out) != 0) ok = false;
  if (!ok || !changed) {
    std::remove(newPath);
    return ok;
  }
  if (std::rename(newPath, path) != 0) {
    std::remove(newPath);
    return false;
  }
  return true;
}

}  // namespace

CRegistry::CRegistry(HKEY root) : Root(root), Handle(nullptr), IsOpen(0), KeyPath() {}

CRegistry::~CRegistry() = default;

BOOL CRegistry::MoveTo(const char* keyPath, BOOL createIfAbsent) {
  IsOpen = 0;
  if (Root != HKEY_LOCAL_MACHINE || !ValidKeyPath(keyPath) || StorePath() == nullptr) return 0;
  if (!KeyExists(keyPath) && (!createIfAbsent || !RewriteStore(keyPath, nullptr, nullptr))) {
    return 0;
  }
  std::snprintf(KeyPath, sizeof KeyPath, "%s", keyPath);
  IsOpen = 1;
  return 1;
}

BOOL CRegistry::WriteValue(const char* name, const char* data) {
  if (!IsOpen || !ValidName(name) || !ValidData(data)) return 0;
  return RewriteStore(KeyPath, name, data) ? 1 : 0;
}

BOOL CRegistry::DeleteValue(const char* name) {
  if (!IsOpen || !ValidName(name)) return 0;
  return RewriteStore(KeyPath, name, nullptr) ? 1 : 0;
}

BOOL CRegistry::ReadValue(const char* name, char* data, size_t dataSize) const {
  if (!IsOpen || name == nullptr) return 0;
  bool copied = false;
  bool found = FindValue(KeyPath, [&](const StoreLine& value) {
    if (!EqualsFolded(value.Text, value.TextLength, name)) return false;
    copied = CopyText(value.Data, std::strlen(value.Data), data, dataSize);
    return true;
  });
  return found && copied;
}

BOOL CRegistry::EnumValue(int index, char* name, size_t nameSize, char* data,
                          size_t dataSize) const {
  if (!IsOpen || index < 0) return 0;
  int seen = 0;
  bool copied = false;
  bool found = FindValue(KeyPath, [&](const StoreLine& value) {
    if (seen++ != index) return false;
    copied = CopyText(value.Text, value.TextLength, name, nameSize) &&
             CopyText(value.Data, std::strlen(value.Data), data, dataSize);
    return true;
  });
  return found && copied;
}
