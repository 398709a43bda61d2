// Vkr30TableFactory: checks the create texts and builds a complete table or none.
#include "Vkr30TableFactory.h"

#include "Vkr30Table.h"

Vkr30TableFactory::~Vkr30TableFactory() = default;

EAttributeTable* Vkr30TableFactory::CreateTable(const char* text1, const void*, const void*,
                                                const char* text4, const char* text5) {
  if (text5 == nullptr || *text5 == 0 || text4 == nullptr || *text4 == 0) return nullptr;
  Vkr30Table* table = new Vkr30Table(text1, text4);
  if (table == nullptr) return nullptr;
  if (!table->IsComplete()) {
    delete table;  // destroys the strings and the framework part, frees the block
    return nullptr;
  }
  return table;
}
