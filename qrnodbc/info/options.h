// The connection and statement options: which values each set call accepts and what each get call answers.
#ifndef QRN_INFO_OPTIONS_H
#define QRN_INFO_OPTIONS_H

#include <cstdint>

// The four option calls.
enum {
    OPTION_SET_CONNECT = 0,
    OPTION_GET_CONNECT = 1,
    OPTION_SET_STMT = 2,
    OPTION_GET_STMT = 3
};

// How a call treats an option.
enum {
    OPTION_OUT_OF_RANGE = 0,  // error code 22
    OPTION_NOT_CAPABLE = 1,   // error code 10 whatever the value
    OPTION_ONLY = 2,          // set: the value in Number is accepted, any other is not capable
    OPTION_ANY = 3,           // set: every value accepted
    OPTION_NUMBER = 4,        // get: answers the 32-bit Number
    OPTION_TEXT = 5           // get: answers the empty string
};

struct OptionRule {
    int Rule;         // OPTION_OUT_OF_RANGE .. OPTION_TEXT
    uint32_t Number;  // the accepted or answered value
};

// The rule of option `option` for `call` (OPTION_SET_CONNECT .. OPTION_GET_STMT). Nothing is
// remembered: a set call only accepts the value that equals the driver's fixed behaviour.
OptionRule OptionRuleOf(int call, uint16_t option);

#endif
