// EDBValue: one attribute value as the framework's tables hand it out.
#pragma once

#include "framework/fwdefs.h"

enum {
  EDBVALUE_EMPTY = 0,
  EDBVALUE_NUMBER = 1,
};

class FW_API EDBValue {
 public:
  EDBValue();
  EDBValue(const EDBValue& other);
  EDBValue& operator=(const EDBValue& other);
  ~EDBValue();

  void SetNumber(double number);
  bool IsEmpty() const { return Type == EDBVALUE_EMPTY; }
  int GetType() const { return Type; }
  double GetNumber() const { return Number; }

 private:
  int Type;
  double Number;
};
