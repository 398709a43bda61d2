// The driver's fixed SQLGetInfo answers, by information type.
#ifndef QRN_INFO_GETINFO_H
#define QRN_INFO_GETINFO_H

#include <cstdint>

// How an information type is answered.
enum {
    INFO_TEXT = 1,           // a string
    INFO_SMALL = 2,          // a 16-bit number
    INFO_INTEGER = 3,        // a 32-bit number
    INFO_NOT_SUPPORTED = 4,  // error code 3
    INFO_OUT_OF_RANGE = 5    // error code 23
};

// Answers that come from the connection or the table layer rather than from the table itself.
enum {
    INFO_FIXED = 0,
    INFO_DATA_SOURCE_NAME = 1,   // the connection's data source name
    INFO_DATABASE_NAME = 2,      // the database's directory
    INFO_USER_NAME = 3,          // the database's user name
    INFO_DRIVER_NAME = 4,        // the driver's file name
    INFO_DBMS_NAME = 5,
    INFO_DBMS_VERSION = 6,
    INFO_IDENTIFIER_CASE = 7,    // by the table layer's case rule
    INFO_MAX_COLUMN_NAME = 8,
    INFO_MAX_TABLE_NAME = 9
};

struct InfoAnswer {
    int Form;          // INFO_TEXT .. INFO_OUT_OF_RANGE
    int Source;        // INFO_FIXED or where the answer comes from
    const char* Text;  // fixed string answer
    uint32_t Number;   // fixed numeric answer
};

// The answer to information type infoType.
InfoAnswer InfoAnswerOf(uint16_t infoType);

#endif
