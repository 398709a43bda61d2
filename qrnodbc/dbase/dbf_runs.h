// Sorted runs of a sort that outgrows its memory: written to temporary files and merged.
#ifndef QRN_DBF_RUNS_H
#define QRN_DBF_RUNS_H

#include "dbase/dbf.h"

// Entries of a run are the bytes a format defines: a text key [record number: 4][length: 2][key],
// a number key [value: 8][record number: 4]. Record numbers and values are in host order; the
// files live as long as the sort.
enum {
    DBF_RUN_TEXT = 0,
    DBF_RUN_NUMBER = 1,
    DBF_RUN_BUFFER = 65536  // bytes each open run reads or writes at a time
};

// One run: a stretch of a spill file.
struct DbfRun {
    int64_t Offset;
    uint64_t Bytes;
};

// One of the two spill files: runs are written to one and merged into the other, in turns.
struct DbfSpillFile {
    PLAT_FILE File;
    int64_t End;  // bytes written
    char Name[300];
};

// The runs of one sort. Both files are deleted by DbfRunsEnd, whatever happened; files of a process
// that was killed while sorting are deleted by the next sort that spills (the files of a live sort
// are open without sharing, so their deletion fails and they stay).
struct DbfRunSet {
    int Format;
    int Descending;
    uint64_t Memory;  // budget of the merge's read buffers
    char Dir[300];
    DbfSpillFile Files[2];
    int Current;      // the file that holds Runs
    DbfRun* Runs;
    uint32_t Count;
    uint32_t Capacity;
    unsigned char* WriteBuffer;  // DBF_RUN_BUFFER bytes
    uint32_t WriteUsed;
};

void DbfRunsBegin(DbfRunSet* set, int format, int descending, uint64_t memory);
// Starts a new run at the end of the current file: DbfRunPut calls add to it until DbfRunFinish.
uint16_t DbfRunStart(DbfRunSet* set);
uint16_t DbfRunPut(DbfRunSet* set, const void* bytes, uint32_t length);
uint16_t DbfRunFinish(DbfRunSet* set);
// Merges every run into out (one record number each, in order), through as many passes as the
// read buffers' budget needs.
uint16_t DbfRunsMerge(DbfRunSet* set, int32_t* out);
// Closes and deletes every file left and releases the set.
void DbfRunsEnd(DbfRunSet* set);

#endif
