// Parse tree of one SQL statement: one growing block of equal-sized nodes linked by index, plus a string area addressed by offset.
#ifndef QRN_SQL_TREE_H
#define QRN_SQL_TREE_H

#include <cstdint>

struct DatabaseInfo;
struct JoinIndex;
struct TableCursor;

// Node kinds.
enum {
    NODE_ROOT = 1,
    NODE_CREATE_TABLE = 2,
    NODE_DROP_TABLE = 3,
    NODE_SELECT = 4,
    NODE_INSERT = 5,
    NODE_DELETE = 6,
    NODE_UPDATE = 7,
    NODE_TABLE_LIST = 8,
    NODE_EXPR_LIST = 9,
    NODE_COLUMN_LIST = 10,
    NODE_SET_ITEM = 11,
    NODE_COLUMN_DEF = 12,
    NODE_BOOLEAN = 13,
    NODE_COMPARISON = 14,
    NODE_ARITHMETIC = 15,
    NODE_TABLE = 16,
    NODE_COLUMN = 17,
    NODE_STRING = 18,
    NODE_NUMBER = 19,
    NODE_PARAMETER = 20,
    NODE_USER = 21,
    NODE_NULL = 22
};

// Operator codes of comparison, arithmetic and boolean nodes.
enum {
    OP_EQ = 1,  // also IS NULL (right operand a NODE_NULL)
    OP_NE = 2,  // also IS NOT NULL
    OP_LE = 3,
    OP_LT = 4,
    OP_GE = 5,
    OP_GT = 6,
    OP_LIKE = 7,
    OP_NOT_LIKE = 8,
    OP_NEGATE = 9,
    OP_ADD = 10,
    OP_SUB = 11,
    OP_MUL = 12,
    OP_DIV = 13,
    OP_NOT = 14,
    OP_AND = 15,
    OP_OR = 16
};

// Growth steps of the two blocks.
enum {
    TREE_NODE_STEP = 16,
    TREE_STRING_STEP = 128
};

// Node references are indices (-1 = none); string references are offsets into the string area (-1 = none).
struct ParseNode {
    uint16_t Kind;
    int16_t ValueType;  // SQL type code of the node's value class; 0 = not yet determined
    int32_t IsNull;     // 1 = the current value is NULL
    union {
        double Number;     // SQL_NUMERIC values; truth values are 1.0 and 0.0
        const char* Text;  // SQL_CHAR values: a NUL-terminated string
    } Value;
    union {
        struct {
            DatabaseInfo* Database;
            void* NodeBlock;
            int32_t NodeCapacity;
            int32_t LastNode;
            void* StringBlock;
            char* Strings;
            int32_t StringCapacity;
            int32_t LastString;
            int32_t StatementNode;
            int32_t FirstParameter;
        } Root;
        struct {
            int32_t TableName;
            int32_t ColumnDefs;
        } CreateTable;
        struct {
            int32_t TableName;
        } DropTable;
        struct {
            int32_t Distinct;
            int32_t SelectList;  // -1 = '*'
            int32_t TableList;
            int32_t Where;
            int32_t OrderBy;
            int32_t Descending;
            int32_t* Items;     // the select list's expression nodes in order, set by analysis; own block
            int32_t ItemCount;
        } Select;
        struct {
            int32_t TableRef;
            int32_t ColumnList;
            int32_t ValueList;
        } Insert;
        struct {
            int32_t TableRef;
            int32_t Where;
        } Delete;
        struct {
            int32_t TableRef;
            int32_t SetList;
            int32_t Where;
        } Update;
        struct {  // NODE_TABLE_LIST, NODE_EXPR_LIST, NODE_COLUMN_LIST
            int32_t Item;
            int32_t Next;
            int32_t JoinEmpty;  // table lists: set by the scan when a table of the join from here on has no rows
            // Table lists, set by join planning (all 0 = the plain nested loop, condition at the first table):
            int32_t Planned;    // JOIN_WHOLE or JOIN_SPLIT (sql/join.h): the scan tests Terms here, may use Index
            int32_t Terms;      // NODE_EXPR_LIST chain of the condition's AND terms tested at this table
            int32_t KeyColumn;  // an equality term's column of this table, -1 = none
            int32_t KeyExpr;    // the term's other side, naming only later tables of the list
            int32_t OneKey;     // 1: the statement runs once: its index holds only the rows of its one key
            struct JoinIndex* Index;  // built by the scan for KeyColumn: one block, released with the tree
        } List;
        struct {
            int32_t Column;
            int32_t Expr;
            int32_t Next;
        } SetItem;
        struct {
            int32_t ColumnName;
            int32_t TypeName;
            int16_t ArgCount;
            uint32_t Length;
            uint32_t Scale;
            int32_t Next;
            int16_t SqlType;
        } ColumnDef;
        struct {  // NODE_BOOLEAN, NODE_COMPARISON, NODE_ARITHMETIC
            uint16_t Op;
            int32_t Left;
            int32_t Right;
            int32_t Depth;  // levels of the subtree: 1 + the deeper operand's (leaves count 1)
        } Operator;
        struct {
            int32_t TableName;
            int32_t Alias;
            TableCursor* Table;
        } Table;
        struct {
            int32_t Qualifier;
            int32_t ColumnName;
            TableCursor* Table;
            int16_t ColumnIndex;  // 0 = FeatureId
            int32_t Buffer;       // fetch buffer of a character column
        } Column;
        struct {
            int32_t Text;
        } String;
        struct {
            double Literal;
        } Number;
        struct {
            uint16_t ParamNumber;  // 1-based, in order of appearance
            int32_t NextParameter;
            int32_t ParamBuffer;  // 256-byte buffer of a character parameter
            int32_t AtExec;
        } Parameter;
    };
};

// A tree is its node block: the root is node 0, the other nodes follow it.
struct ParseTree {
    ParseNode Root;
};

// Address of node `index`. Fetch it again after any call that may allocate a node.
inline ParseNode* TreeNode(ParseTree* tree, int32_t index) {
    return reinterpret_cast<ParseNode*>(tree) + index;
}

// Address of the text at `offset` in the string area. Fetch it again after any string allocation.
inline char* TreeText(ParseTree* tree, int32_t offset) {
    return tree->Root.Root.Strings + offset;
}

// New tree with a root for `database`; null when memory is short.
ParseTree* TreeCreate(DatabaseInfo* database);
// A new node of `kind`; *tree follows the block when it moves. -1 when memory is short.
int32_t TreeAllocNode(ParseTree** tree, int kind);
// Turns `node` into a fresh node of `kind` (no value yet), as TreeAllocNode hands it out.
void TreeInitNode(ParseNode* node, int kind);
// Turns `node` into an unresolved column reference (`qualifier` -1 when none).
void TreeInitColumn(ParseNode* node, int32_t qualifier, int32_t name);
// Offset of `size` fresh bytes in the string area, or -1.
int32_t TreeAllocString(ParseTree** tree, int16_t size);
// Offset of a stored copy of `text` with its NUL, or -1.
int32_t TreeStoreString(ParseTree** tree, const char* text);
// Closes every table opened below `index`.
void TreeCloseTables(ParseTree* tree, int32_t index);
// Closes the tree's tables and releases both blocks. Null is ignored.
void TreeFree(ParseTree* tree);
// Number of '?' markers of the statement.
int TreeParamCount(ParseTree* tree);

#endif
