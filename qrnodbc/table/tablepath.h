// Building the file paths of a table inside the database directory.
#ifndef QRN_TABLE_TABLEPATH_H
#define QRN_TABLE_TABLEPATH_H

#include <cstddef>

// Builds directory + separator + name + extension into out (TBL_MAX_PATH
// bytes), the name converted from the ANSI to the OEM code page: the form the
// engines hand to the file system. False when the name cannot be a table or
// the path does not fit.
bool TblBuildPath(const char* directory, const char* tableName, const char* extension, char* out);

#endif
