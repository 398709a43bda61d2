// CObject, the root of the framework's classes, and its run-time class record.
#pragma once

#include "framework/fwdefs.h"

class ObjectArchive;
class ObjectDumpTarget;

struct ClassInfo {
  const char* ClassName;
  const ClassInfo* BaseClass;
};

class FW_API CObject {
 public:
  // Objects live in the framework allocator; a failed allocation yields null, not an exception.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  virtual const ClassInfo* GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(ObjectArchive& archive);
  virtual void AssertValid() const;
  virtual void Dump(ObjectDumpTarget& context) const;

  // True when this object's class is `runtimeClass` or derives from it.
  bool IsKindOf(const ClassInfo* runtimeClass) const;

  static const ClassInfo ObjectClass;

 protected:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};
