// The driver's error codes: internal result of every operation and id of its SQLSTATE/message string.
#ifndef QRN_ERRORS_H
#define QRN_ERRORS_H

enum {
    ERR_NONE = 0,                 // 00000
    ERR_MEMORY = 1,               // S1001 Memory allocation error
    ERR_TRUNCATED = 2,            // 01004 Data truncated (a warning)
    ERR_NOT_SUPPORTED = 3,        // IM001 Not supported
    ERR_INVALID_CURSOR_NAME = 4,  // 34000 Invalid cursor name
    ERR_CURSOR_NAME_IN_USE = 5,   // 3C000 Cursor name in use
    ERR_CONNECTION_IN_USE = 6,    // 08002 Connection in use
    ERR_CURSOR_STATE = 7,         // 24000 Invaid cursor state
    ERR_INVALID_COLUMN = 8,       // S1002 Invalid column id
    ERR_CONVERSION = 9,           // 07006 Conversion error
    ERR_NOT_CAPABLE = 10,         // S1C00 Driver not capable
    ERR_OUT_OF_RANGE = 11,        // 22003 Out of range
    ERR_ASSIGNMENT = 12,          // 22005 Assignment error
    ERR_SYNTAX = 13,              // 37000 Syntax error
    ERR_INTERNAL = 14,            // S0000 Internal error
    ERR_ISAM = 15,                // S0000 ISAM error
    ERR_SEMANTIC = 16,            // S0000 Semantic error
    ERR_NO_DATA = 17,             // S0000 No data found (end of rows)
    ERR_CONNECT_STRING = 18,      // S0000 Invalid connection string
    ERR_UNABLE_TO_CONNECT = 19,   // 08001 Unable to connect
    ERR_PARAM_MISSING = 20,       // 07001 Parameter missing
    ERR_DESCRIPTOR_TYPE = 21,     // S1091 Descriptor type out of range
    ERR_OPTION_TYPE = 22,         // S1092 Option type out of range
    ERR_INFO_TYPE = 23,           // S1096 Info type out of range
    ERR_CODE_PAGE = 24,           // 22005 Character not in the OEM code page
    ERR_PACK_OWED = 25            // 01000 General warning: a pack is owed (a warning)
};

#endif
