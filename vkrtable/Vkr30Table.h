// Vkr30Table: the plug-in's attribute table, which keeps the texts it was created with.
#pragma once

#include "framework/etable.h"

class Vkr30Table : public EAttributeTable {
 public:
  // `text1` and `text4` are copied; check IsComplete() for a copy that failed for lack of memory.
  Vkr30Table(const char* text1, const char* text4);
  ~Vkr30Table() override;

  bool IsComplete() const { return Arg1Text.IsValid() && Arg4Text.IsValid(); }

  int CountMatchingRecords(const char* fieldName, const EDBValue* value) override;
  EDBValue GetFieldValue(int record, const char* fieldName) override;
  bool SetFieldValue(int record, const char* fieldName, const EDBValue* value) override;
  void Refresh() override;
  void Flush() override;
  bool IsReadOnly() override;
  bool IsFieldReadOnly(const char* fieldName) override;
  int GetStorageKind() override;

  CString SpareText;
  CString Arg1Text;
  CString Arg4Text;
};

// Storage kind answered by every Vkr30Table.
enum { VKR_STORAGE_KIND = -10 };
