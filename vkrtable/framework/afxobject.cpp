// CObject: allocation through the framework allocator and the default object slots.
#include "framework/afxobject.h"

#include "framework/afxalloc.h"

// Gives framework objects their storage and run-time type: new and delete go through the framework
// allocator, and IsKindOf follows ClassInfo records from the object's own class up to this root,
// whose null base ends the walk.
const ClassInfo CObject::ObjectClass = {"CObject", nullptr};

// Because this is noexcept, a new expression tests the result and skips the constructor on null.
void* CObject::operator new(size_t size) noexcept { return AfxAllocMemory(size); }

void CObject::operator delete(void* block) noexcept { AfxFreeMemory(block); }

const ClassInfo* CObject::GetRuntimeClass() const { return &ObjectClass; }

CObject::~CObject() = default;

void CObject::Serialize(ObjectArchive&) {}

void CObject::AssertValid() const {}

void CObject::Dump(ObjectDumpTarget&) const {}

bool CObject::IsKindOf(const ClassInfo* runtimeClass) const {
  // Records are compared by address, so two classes with equal names stay distinct.
  for (const ClassInfo* c = GetRuntimeClass(); c != nullptr; c = c->BaseClass) {
    if (c == runtimeClass) return true;
  }
  return false;
}
