// CObject, the root of the framework's classes, and its run-time class record.
#pragma once

#include "framework/fwdefs.h"

class CArchive;
class CDumpContext;

struct CRuntimeClass {
  const char* ClassName;
  const CRuntimeClass* BaseClass;
};

class FW_API CObject {
 public:
  // Objects live in the framework allocator; a failed allocation yields null, not an exception.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject();
  virtual void Serialize(CArchive& archive);
  virtual void AssertValid() const;
  virtual void Dump(CDumpContext& context) const;

  // True when this object's class is `runtimeClass` or derives from it.
  bool IsKindOf(const CRuntimeClass* runtimeClass) const;

  static const CRuntimeClass ClassCObject;

 protected:
  CObject() = default;
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};
