// SOCI's ODBC backend: writes through the session while a statement of it still has rows to give.
// Build: g++ -std=c++17 -o soci_odbc soci_odbc.cpp -I/usr/include/soci -lsoci_odbc -lsoci_core
#include <soci/odbc/soci-odbc.h>
#include <soci/soci.h>

#include <cstdlib>
#include <iostream>
#include <string>

// Steps through a SELECT one row at a time and changes the table in between: the first row is
// fetched before an UPDATE, a DELETE and an INSERT run on the same session, the others after them.
// A second SELECT then prints the table as the writes left it, with each line marked "after: ".
// Both statements fetch into the same two variables, and an exception ends the run with exit code
// 1.
int main() {
    try {
        soci::session db(soci::odbc, std::getenv("QRN_CONNECT"));
        db << "CREATE TABLE W (NAME CHAR(10), N DOUBLE)";
        db << "INSERT INTO W (NAME, N) VALUES ('a', 1)";
        db << "INSERT INTO W (NAME, N) VALUES ('b', 2)";
        db << "INSERT INTO W (NAME, N) VALUES ('c', 3)";
        std::string name;
        double n = 0;
        soci::statement rows = (db.prepare << "SELECT NAME, N FROM W", soci::into(name), soci::into(n));
        rows.execute();
        auto show = [&](const char* prefix) {
            while (!name.empty() && name.back() == ' ') name.pop_back();
            std::cout << prefix << name << ' ' << n << '\n';
        };
        if (rows.fetch()) show("");
        db << "UPDATE W SET N = 20 WHERE NAME = 'b'";
        db << "DELETE FROM W WHERE NAME = 'c'";
        db << "INSERT INTO W (NAME, N) VALUES ('d', 4)";
        while (rows.fetch()) show("");
        // Ends the first statement before the second one binds the same variables.
        rows.clean_up();
        soci::statement after = (db.prepare << "SELECT NAME, N FROM W", soci::into(name), soci::into(n));
        after.execute();
        while (after.fetch()) show("after: ");
    } catch (const std::exception& e) {
        std::cout << "error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
