// Test helper: a key=value list in the installer's form, a NUL after each string and an empty string at the end.
#ifndef QRN_TESTS_ATTRIBUTE_LIST_H
#define QRN_TESTS_ATTRIBUTE_LIST_H

#include <string>
#include <vector>

namespace qrntest {

inline std::string Attributes(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) {
        list += item;
        list.push_back('\0');
    }
    list.push_back('\0');
    return list;
}

}  // namespace qrntest

#endif
