// The framework's table classes: ETable, EAttributeTable and the factory that plug-ins hand out.
#pragma once

#include "framework/afxobject.h"
#include "framework/afxstring.h"
#include "framework/edbvalue.h"

// Types that only pass through the table interface here.
class EField;
class EFieldArray;
class EFieldPtrArray;
class EShape;
class EPolygon;
class ELine;
class EPoint;
class EColumnStats;
class EDomainMap;

// A table of records with attribute fields and shapes. The virtual operations are declared in
// slot order; the defaults describe a table with no data that supports nothing. A plug-in
// supplies the record-access operations left pure.
class FW_API ETable : public CObject {
 public:
  const ClassInfo* GetRuntimeClass() const override;
  ~ETable() override;

  virtual bool Exists();
  virtual bool Create(const EFieldArray& fields);
  virtual EFieldArray* GetFields();
  virtual bool ContainsField(const char* name);
  virtual EField* GetFieldDefinition(const char* name);
  virtual bool SetKeyField(const char* name);
  virtual bool CanEdit();
  virtual int GetNumRecords();
  virtual bool IsRandom();
  virtual bool IsFieldIndexed(const char* name);
  virtual bool BuildIndex(const char* name, bool unique);
  virtual bool RemoveIndex(const char* name);
  virtual bool UpdateIndices();
  virtual bool CanModifyIndex();
  virtual bool Restructure(const EFieldPtrArray& fields);
  virtual CString GetWorkingDirectory();
  virtual int GetCodePage();
  virtual void SetCodePage(int codePage);

  // Number of records whose field `fieldName` holds `value`.
  virtual int CountMatchingRecords(const char* fieldName, const EDBValue* value) = 0;
  // The value of field `fieldName` in record `record`; empty when there is none.
  virtual EDBValue GetFieldValue(int record, const char* fieldName) = 0;
  // Stores `value` into field `fieldName` of record `record`; false when the table refuses it.
  virtual bool SetFieldValue(int record, const char* fieldName, const EDBValue* value) = 0;

  virtual EShape* GetShape(int record);
  virtual bool QueryShape(int record, EPolygon& polygon);
  virtual bool QueryShape(int record, ELine& line);
  virtual bool QueryShape(int record, EPoint& point);
  virtual bool ComputeColumnStats(const char* name, EColumnStats& statistics, bool wantCount,
                                  bool wantSum, bool wantMean, bool wantRange, bool wantDeviation);
  virtual int GetAttributeDomainType(const char* name);
  virtual bool SetAttributeDomainType(const char* name, int domainType);
  virtual bool QueryDomainRange(const char* name, EDBValue& minimum, EDBValue& maximum);
  virtual bool SetDomainRange(const char* name, const EDBValue& minimum, const EDBValue& maximum);
  virtual bool QueryDomainIntervals(const char* name, EDomainMap& map);
  virtual bool SetDomainIntervals(const char* name, const EDomainMap& map);
  virtual bool QueryDomainValues(const char* name, EDomainMap& map);
  virtual bool SetDomainValues(const char* name, const EDomainMap& map);

  static const ClassInfo TableClass;

 protected:
  ETable();

 private:
  int CodePage;
};

// A table that holds only attribute data.
class FW_API EAttributeTable : public ETable {
 public:
  ~EAttributeTable() override;

  EFieldArray* GetFields() override;

  // Re-reads the table from its source.
  virtual void Refresh() = 0;
  // Writes pending changes to the table's source.
  virtual void Flush() = 0;
  // True when no record of the table can be changed.
  virtual bool IsReadOnly() = 0;
  // True when field `fieldName` cannot be changed.
  virtual bool IsFieldReadOnly(const char* fieldName) = 0;
  // The kind of storage behind the table, a code of the table's type.
  virtual int GetStorageKind() = 0;

  virtual void SetCacheSize(int size);

  int GetCacheSize() const { return CacheSize; }

 protected:
  EAttributeTable();

 private:
  int CacheSize;
};

// What a plug-in's DllLoadFactory hands out: it creates the plug-in's tables. The framework owns
// and destroys the factory and every table it creates, through their virtual destructors.
class FW_API EAttributeTableFactory : public CObject {
 public:
  // Creates a table from `text1`, `text4` and `text5` (the two middle arguments are reserved);
  // null when the texts are refused or memory is short.
  virtual EAttributeTable* CreateTable(const char* text1, const void* reserved2,
                                       const void* reserved3, const char* text4,
                                       const char* text5) = 0;

 protected:
  EAttributeTableFactory() = default;
};
