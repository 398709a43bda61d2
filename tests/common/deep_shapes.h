// Deeply nested statements at and past the driver's depth limit, shared by the Linux and Windows tests.
#ifndef QRN_TESTS_DEEP_SHAPES_H
#define QRN_TESTS_DEEP_SHAPES_H

#include <string>
#include <vector>

namespace deepshapes {

inline std::string Repeat(const std::string& piece, int count) {
    std::string out;
    out.reserve(piece.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// `levels` parentheses, each around the previous text followed by `tail`: (((x tail) tail) tail).
// With `tail` a chain of m operators, the tree is levels * m deep while the parser nests only
// levels + m deep.
inline std::string NestLeft(const std::string& inner, const std::string& tail, int levels) {
    return Repeat("(", levels) + inner + Repeat(tail + ")", levels);
}

// x op (x op (x op ... x)): right-nested chains, levels deep.
inline std::string NestRight(const std::string& head, const std::string& inner, int levels) {
    return Repeat(head + "(", levels) + inner + Repeat(")", levels);
}

struct Shape {
    std::string Name;
    std::string Sql;
    const char* State;  // "" = runs; else the SQLSTATE of its failure
};

// The shapes for a depth limit, over the table ROADS (NAME CHAR(8), LANES DOUBLE). Tree depth
// counts 1 for a leaf and 1 per operator above it, so m operators nested `levels` times around a
// leaf give levels * m + 1; the parser counts a parenthesis two levels, a chain's operator, a
// condition's AND and each rule it recurses through one.
inline std::vector<Shape> Shapes(int limit) {
    const int m = 100;
    const int atLevels = (limit - 1) / m;  // levels * m + 1 <= limit
    const int pastLevels = atLevels + 1;
    std::vector<Shape> shapes = {
        {"left chains, at the limit", "SELECT " + NestLeft("1", Repeat("+1", m), atLevels) + " FROM ROADS", ""},
        {"left chains, past the limit", "SELECT " + NestLeft("1", Repeat("+1", m), pastLevels) + " FROM ROADS",
         "S1001"},
        {"left chains, 75 of 900", "SELECT " + NestLeft("1", Repeat("+1", 900), 75) + " FROM ROADS", "S1001"},
        {"left chains, 9 of 985", "SELECT " + NestLeft("1", Repeat("+1", 985), 9) + " FROM ROADS", "S1001"},
        {"one flat chain, at the limit", "SELECT 1" + Repeat("+1", limit - 2) + " FROM ROADS", ""},
        {"one flat chain, past the limit", "SELECT 1" + Repeat("+1", limit + 1) + " FROM ROADS", "S1001"},
        {"products in sums, at the limit",
         "SELECT " + NestLeft("2", Repeat("*2", m / 2) + Repeat("+1", m / 2), atLevels) + " FROM ROADS", ""},
        {"products in sums, past the limit",
         "SELECT " + NestLeft("2", Repeat("*2", m / 2) + Repeat("+1", m / 2), pastLevels) + " FROM ROADS",
         "S1001"},
        {"right chains, at the limit", "SELECT " + NestRight("1+", "1", limit / 3 - 2) + " FROM ROADS", ""},
        {"right chains, past the limit", "SELECT " + NestRight("1+", "1", limit) + " FROM ROADS", "S1001"},
        {"parentheses, at the limit", "SELECT " + NestRight("", "LANES", (limit - 2) / 2) + " FROM ROADS", ""},
        {"parentheses, past the limit", "SELECT " + NestRight("", "LANES", 100 * limit) + " FROM ROADS", "S1001"},
        {"unary minus, at the limit", "SELECT " + NestRight("-", "LANES", (limit - 2) / 2) + " FROM ROADS", ""},
        {"unary minus, past the limit", "SELECT " + NestRight("-", "LANES", limit) + " FROM ROADS", "S1001"},
        {"select list of deep items, at the limit",
         "SELECT " + NestLeft("LANES", Repeat("+1", m), atLevels) + ", " +
             NestLeft("LANES", Repeat("*1", m), atLevels) + " FROM ROADS",
         ""},
        {"select list of deep items, past the limit",
         "SELECT LANES, " + NestLeft("LANES", Repeat("*1", m), pastLevels) + " FROM ROADS", "S1001"},
        {"WHERE with left chains, at the limit",
         "SELECT NAME FROM ROADS WHERE LANES = " + NestLeft("2", Repeat("+0", m), atLevels), ""},
        {"WHERE with left chains, past the limit",
         "SELECT NAME FROM ROADS WHERE LANES = " + NestLeft("2", Repeat("+0", m), pastLevels), "S1001"},
        {"WHERE with nested conditions, at the limit",
         "SELECT NAME FROM ROADS WHERE " + NestRight("LANES = 2 AND ", "LANES = 2", limit / 4 - 2), ""},
        {"WHERE with nested conditions, past the limit",
         "SELECT NAME FROM ROADS WHERE " + NestRight("LANES = 2 AND ", "LANES = 2", limit), "S1001"},
        {"WHERE with NOT chains, at the limit",
         "SELECT NAME FROM ROADS WHERE " + NestRight("NOT ", "LANES = 2", limit / 3 - 2), ""},
        {"WHERE with NOT chains, past the limit",
         "SELECT NAME FROM ROADS WHERE " + NestRight("NOT ", "LANES = 2", limit), "S1001"},
        {"INSERT of a negation chain, at the limit",
         "INSERT INTO ROADS (LANES) VALUES (" + NestRight("-", "7", (limit - 4) / 2) + ")", ""},
        {"INSERT of left chains, past the limit",
         "INSERT INTO ROADS (LANES) VALUES (" + NestLeft("1", Repeat("+1", m), pastLevels) + ")", "S1001"},
        {"DELETE with left chains, past the limit",
         "DELETE FROM ROADS WHERE LANES = " + NestLeft("2", Repeat("-0", m), pastLevels), "S1001"},
    };
    return shapes;
}

}  // namespace deepshapes

#endif
