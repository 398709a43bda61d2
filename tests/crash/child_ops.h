// The child's operations as the tests see them: which rows each may leave, and the checks that the
// table is sound and still works afterwards.
#ifndef QRN_TESTS_CRASH_CHILD_OPS_H
#define QRN_TESTS_CRASH_CHILD_OPS_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "crash_fixture.h"

namespace crashtest {

// The highest operation step the child acknowledged (steps 90 and up are its closing calls).
int Acked(const ChildRun& run);

// The table after a run of op (crash_child's operation) on the fixture of baseRows rows that
// acknowledged `acked` steps: "" when it
// opens, holds the rows it may hold (with inFlight, the next step may or may not have happened),
// has its files in step, and still takes an INSERT, a DELETE and the pack at close, leaving no
// temporary file in the directory or in the workspace's TMPDIR.
std::string CheckAfterRun(const std::string& op, int acked, bool inFlight, const Workspace& ws,
                          const Snapshot& pristine, long baseRows = BASE_ROWS);

// Problems grouped by kind (every word holding a digit blanked), each with its first example.
class FailureLog {
public:
    void Add(const std::string& where, const std::string& problem);
    int Count() const { return count_; }
    std::string Summary() const;

private:
    std::map<std::string, std::pair<int, std::string>> kinds_;
    int count_ = 0;
};

}  // namespace crashtest

#endif
