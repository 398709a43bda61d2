// ETable and EAttributeTable: the framework's default answers for a table with no data.
#include "framework/etable.h"

// Supplies the answers a table gives where its plug-in overrides nothing: queries come back false,
// zero, empty or null, and edits of data, indexes or domains are refused. The state held here is
// two settings, the code page and the cache size. TableClass links to CObject's record, so
// IsKindOf accepts a table as either class; EAttributeTable adds no record, so its objects report
// ETable unless a subclass overrides GetRuntimeClass.
const ClassInfo ETable::TableClass = {"ETable", &CObject::ObjectClass};

ETable::ETable() : CodePage(0) {}

ETable::~ETable() = default;

const ClassInfo* ETable::GetRuntimeClass() const { return &TableClass; }

bool ETable::Exists() { return false; }
bool ETable::Create(const EFieldArray&) { return false; }
EFieldArray* ETable::GetFields() { return nullptr; }
bool ETable::ContainsField(const char*) { return false; }
EField* ETable::GetFieldDefinition(const char*) { return nullptr; }
bool ETable::SetKeyField(const char*) { return false; }
bool ETable::CanEdit() { return false; }
int ETable::GetNumRecords() { return 0; }
bool ETable::IsRandom() { return false; }
bool ETable::IsFieldIndexed(const char*) { return false; }
bool ETable::BuildIndex(const char*, bool) { return false; }
bool ETable::RemoveIndex(const char*) { return false; }
bool ETable::UpdateIndices() { return false; }
bool ETable::CanModifyIndex() { return false; }
bool ETable::Restructure(const EFieldPtrArray&) { return false; }
// CString cannot be copied, so the result is a temporary built directly in the caller's object,
// which needs C++17 rules.
CString ETable::GetWorkingDirectory() { return CString(); }
int ETable::GetCodePage() { return CodePage; }
void ETable::SetCodePage(int codePage) { CodePage = codePage; }
EShape* ETable::GetShape(int) { return nullptr; }
// A false answer leaves the output argument untouched, so callers must test the result before
// reading it; the domain queries below behave alike.
bool ETable::QueryShape(int, EPolygon&) { return false; }
bool ETable::QueryShape(int, ELine&) { return false; }
bool ETable::QueryShape(int, EPoint&) { return false; }
bool ETable::ComputeColumnStats(const char*, EColumnStats&, bool, bool, bool, bool, bool) {
  return false;
}
int ETable::GetAttributeDomainType(const char*) { return 0; }
bool ETable::SetAttributeDomainType(const char*, int) { return false; }
bool ETable::QueryDomainRange(const char*, EDBValue&, EDBValue&) { return false; }
bool ETable::SetDomainRange(const char*, const EDBValue&, const EDBValue&) { return false; }
bool ETable::QueryDomainIntervals(const char*, EDomainMap&) { return false; }
bool ETable::SetDomainIntervals(const char*, const EDomainMap&) { return false; }
bool ETable::QueryDomainValues(const char*, EDomainMap&) { return false; }
bool ETable::SetDomainValues(const char*, const EDomainMap&) { return false; }

EAttributeTable::EAttributeTable() : CacheSize(0) {}

EAttributeTable::~EAttributeTable() = default;

EFieldArray* EAttributeTable::GetFields() { return nullptr; }

// A negative size is stored as 0: -5 becomes 0, while 64 stays 64.
void EAttributeTable::SetCacheSize(int size) { CacheSize = size < 0 ? 0 : size; }
