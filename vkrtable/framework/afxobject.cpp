// CObject: allocation through the framework allocator and the default object slots.
#include "framework/afxobject.h"

#include "framework/afxalloc.h"

const CRuntimeClass CObject::ClassCObject = {"CObject", nullptr};

void* CObject::operator new(size_t size) noexcept { return AfxAllocMemory(size); }

void CObject::operator delete(void* block) noexcept { AfxFreeMemory(block); }

const CRuntimeClass* CObject::GetRuntimeClass() const { return &ClassCObject; }

CObject::~CObject() = default;

void CObject::Serialize(CArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(CDumpContext&) const {}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  for (const CRuntimeClass* c = GetRuntimeClass(); c != nullptr; c = c->BaseClass) {
    if (c == runtimeClass) return true;
  }
  return false;
}
