// Vkr30TableFactory: creates Vkr30Table objects for the framework.
#pragma once

#include "framework/etable.h"

class Vkr30TableFactory : public EAttributeTableFactory {
 public:
  ~Vkr30TableFactory() override;

  // Null when `text4` or `text5` is empty (or null) or memory is short. `text5` is only checked.
  EAttributeTable* CreateTable(const char* text1, const void* reserved2, const void* reserved3,
                               const char* text4, const char* text5) override;
};
