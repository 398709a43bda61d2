// Table check tool: the names of a directory's tables and of the leftovers of interrupted packs and creates.
#ifndef QRN_TOOLS_TABLES_H
#define QRN_TOOLS_TABLES_H

#include <string>
#include <vector>

// Base names of every .QRN, .DBF, .QRX, pack leftover (.PKD, .PKQ, .PKX,
// .PKT, .PKM) and CREATE TABLE leftover (.NWD, .NWQ, .NWX) of directory, one
// per name without regard to case, sorted. False when
// the directory cannot be searched or a path would not fit.
bool CheckListTables(const char* directory, std::vector<std::string>* names);

// Builds directory/name + extension into out (outMax bytes); false when it does not fit.
bool CheckBuildPath(const char* directory, const char* name, const char* extension, char* out, size_t outMax);

#endif
