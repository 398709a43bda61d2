// Vkr30Table: holds no records of its own, so every record operation gives the empty answer.
#include "Vkr30Table.h"

Vkr30Table::Vkr30Table(const char* text1, const char* text4)
    : SpareText(), Arg1Text(text1), Arg4Text(text4) {}

Vkr30Table::~Vkr30Table() = default;

int Vkr30Table::CountMatchingRecords(const char*, const EDBValue*) { return 0; }

EDBValue Vkr30Table::GetFieldValue(int, const char*) { return EDBValue(); }

bool Vkr30Table::SetFieldValue(int, const char*, const EDBValue*) { return false; }

void Vkr30Table::Refresh() {}

void Vkr30Table::Flush() {}

bool Vkr30Table::IsReadOnly() { return true; }

bool Vkr30Table::IsFieldReadOnly(const char*) { return true; }

int Vkr30Table::GetStorageKind() { return VKR_STORAGE_KIND; }
