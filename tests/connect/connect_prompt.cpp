// Test program: one SQLDriverConnect with a window, so the driver prompts on the terminal; writes the outcome to a file.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>

// Usage: connect_prompt CONNECTION-STRING COMPLETION RESULT-FILE
int main(int argc, char** argv) {
    if (argc != 4) return 2;
    SQLHENV henv = nullptr;
    SQLHDBC hdbc = nullptr;
    if (SQLAllocEnv(&henv) != SQL_SUCCESS || SQLAllocConnect(henv, &hdbc) != SQL_SUCCESS) return 1;
    SQLCHAR out[512] = {0};
    SQLSMALLINT length = 0;
    // Any non-null window lets the driver show its dialog.
    SQLHWND window = reinterpret_cast<SQLHWND>(0x1);
    SQLRETURN rc = SQLDriverConnect(hdbc, window, (SQLCHAR*)argv[1], SQL_NTS, out, sizeof out, &length,
                                    SQLUSMALLINT(std::atoi(argv[2])));
    FILE* result = std::fopen(argv[3], "w");
    if (!result) return 1;
    std::fprintf(result, "rc=%d\nout=%s\n", int(rc), reinterpret_cast<char*>(out));
    std::fclose(result);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) SQLDisconnect(hdbc);
    SQLFreeConnect(hdbc);
    SQLFreeEnv(henv);
    return 0;
}
