// EDBValue: an empty value or a number.
#include "framework/edbvalue.h"

EDBValue::EDBValue() : Type(EDBVALUE_EMPTY), Number(0) {}

EDBValue::EDBValue(const EDBValue& other) = default;

EDBValue& EDBValue::operator=(const EDBValue& other) = default;

EDBValue::~EDBValue() = default;

void EDBValue::SetNumber(double number) {
  Type = EDBVALUE_NUMBER;
  Number = number;
}
