// Parse tree storage: node and string allocation with in-place growth, closing the tree's tables, release.
#include "sql/tree.h"

#include <cstring>

#include "platform/platform.h"
#include "table/table.h"

// Keeps a statement's nodes in one array and its strings in one character block, and links both by
// number rather than by address, so a block can move as it grows without breaking the links. The
// root, node 0, holds each block's address, capacity and last used position; allocation advances
// that position, and single nodes or strings are not given back. Release first walks the links
// from the root to close tables, then frees the blocks.
ParseTree* TreeCreate(DatabaseInfo* database) {
    ParseTree* tree = static_cast<ParseTree*>(PlatAlloc(sizeof(ParseNode) * TREE_NODE_STEP));
    if (!tree) return nullptr;
    ParseNode* root = &tree->Root;
    TreeInitNode(root, NODE_ROOT);
    root->Root.Database = database;
    root->Root.NodeBlock = tree;
    root->Root.NodeCapacity = TREE_NODE_STEP;
    // The root itself fills slot 0, so the first node allocated gets index 1.
    root->Root.LastNode = 0;
    root->Root.StringBlock = nullptr;
    root->Root.Strings = nullptr;
    root->Root.StringCapacity = 0;
    // One before the first byte, so the first string starts at offset 0.
    root->Root.LastString = -1;
    root->Root.StatementNode = -1;
    root->Root.FirstParameter = -1;
    return tree;
}

int32_t TreeAllocNode(ParseTree** treeRef, int kind) {
    ParseTree* tree = *treeRef;
    // With capacity 16 and LastNode 15, the next index would be 16, so the block grows to 32 nodes
    // first.
    if (tree->Root.Root.LastNode + 1 >= tree->Root.Root.NodeCapacity) {
        int32_t capacity = tree->Root.Root.NodeCapacity + TREE_NODE_STEP;
        ParseTree* grown = static_cast<ParseTree*>(PlatRealloc(tree, sizeof(ParseNode) * capacity));
        // *treeRef and the recorded capacity are still unchanged here.
        if (!grown) return -1;
        tree = grown;
        *treeRef = tree;
        // The root moved along with the block, so its record of the block's address must be
        // renewed in the new copy.
        tree->Root.Root.NodeBlock = tree;
        tree->Root.Root.NodeCapacity = capacity;
    }
    int32_t index = ++tree->Root.Root.LastNode;
    TreeInitNode(TreeNode(tree, index), kind);
    return index;
}

// Sets only the common fields, with the value starting as NULL; the fields of the particular kind
// are left for the caller to fill.
void TreeInitNode(ParseNode* node, int kind) {
    node->Kind = static_cast<uint16_t>(kind);
    node->ValueType = 0;
    node->IsNull = 1;
    node->Value.Number = 0.0;
}

void TreeInitColumn(ParseNode* node, int32_t qualifier, int32_t name) {
    TreeInitNode(node, NODE_COLUMN);
    node->Column.Qualifier = qualifier;
    node->Column.ColumnName = name;
    node->Column.Table = nullptr;
    // 0 is a real column, FeatureId, so -1 has to mark an unresolved one.
    node->Column.ColumnIndex = -1;
    node->Column.Buffer = -1;
}

int32_t TreeAllocString(ParseTree** treeRef, int16_t size) {
    ParseTree* tree = *treeRef;
    ParseNode* root = &tree->Root;
    if (size < 0) return -1;
    if (!root->Root.StringBlock) {
        char* block = static_cast<char*>(PlatAlloc(TREE_STRING_STEP));
        if (!block) return -1;
        root->Root.StringBlock = block;
        root->Root.Strings = block;
        root->Root.StringCapacity = TREE_STRING_STEP;
        root->Root.LastString = -1;
    }
    // LastString + size is the last byte the request would use. With 100 bytes used (LastString
    // 99), 28 more end at 127 and fit in 128; 30 would end at 129, so capacity becomes 256.
    if (root->Root.LastString + size >= root->Root.StringCapacity) {
        int32_t capacity = root->Root.StringCapacity;
        while (root->Root.LastString + size >= capacity) capacity += TREE_STRING_STEP;
        char* grown = static_cast<char*>(PlatRealloc(root->Root.StringBlock, capacity));
        if (!grown) {
            // The tree's character values point into the old block; it cannot be kept half-grown.
            PlatFree(root->Root.StringBlock);
            // Back to the state before the first string, so TreeFree does not release the block
            // again. Offsets handed out earlier no longer lead to any text.
            root->Root.StringBlock = nullptr;
            root->Root.Strings = nullptr;
            root->Root.StringCapacity = 0;
            root->Root.LastString = -1;
            return -1;
        }
        root->Root.StringBlock = grown;
        // TreeText reads Strings, so it must change together with StringBlock.
        root->Root.Strings = grown;
        root->Root.StringCapacity = capacity;
    }
    int32_t start = root->Root.LastString + 1;
    root->Root.LastString += size;
    return start;
}

// The text must lie outside this tree's string area, because the allocation may move that area
// before the copy is made.
int32_t TreeStoreString(ParseTree** treeRef, const char* text) {
    size_t length = std::strlen(text);
    // The size is passed as int16_t, so 32766 characters plus the NUL is the longest text
    // accepted.
    if (length + 1 > 0x7fff) return -1;
    int32_t offset = TreeAllocString(treeRef, static_cast<int16_t>(length + 1));
    if (offset < 0) return -1;
    std::memcpy(TreeText(*treeRef, offset), text, length + 1);
    return offset;
}

// Recurses into side branches but loops along the last link of each node, so a long list adds no
// stack depth. Any index of 0 or more is followed, so an unused link must be -1; 0 would lead back
// to the root.
void TreeCloseTables(ParseTree* tree, int32_t index) {
    while (index >= 0) {
        ParseNode* node = TreeNode(tree, index);
        switch (node->Kind) {
        case NODE_ROOT:
            index = node->Root.StatementNode;
            break;
        case NODE_CREATE_TABLE:
            index = node->CreateTable.ColumnDefs;
            break;
        case NODE_COLUMN_DEF:
            index = node->ColumnDef.Next;
            break;
        case NODE_SELECT:
            TreeCloseTables(tree, node->Select.SelectList);
            TreeCloseTables(tree, node->Select.TableList);
            TreeCloseTables(tree, node->Select.Where);
            index = node->Select.OrderBy;
            break;
        case NODE_INSERT:
            TreeCloseTables(tree, node->Insert.TableRef);
            TreeCloseTables(tree, node->Insert.ColumnList);
            index = node->Insert.ValueList;
            break;
        case NODE_DELETE:
            TreeCloseTables(tree, node->Delete.TableRef);
            index = node->Delete.Where;
            break;
        case NODE_UPDATE:
            TreeCloseTables(tree, node->Update.TableRef);
            TreeCloseTables(tree, node->Update.SetList);
            index = node->Update.Where;
            break;
        case NODE_TABLE_LIST:
        case NODE_EXPR_LIST:
        case NODE_COLUMN_LIST:
            // The kind is tested first because only table lists are given an Index by join
            // planning. Terms is not walked: its terms belong to the condition, which is reached
            // through Where.
            if (node->Kind == NODE_TABLE_LIST && node->List.Index) {
                PlatFree(node->List.Index);
                node->List.Index = nullptr;
            }
            TreeCloseTables(tree, node->List.Item);
            index = node->List.Next;
            break;
        case NODE_SET_ITEM:
            TreeCloseTables(tree, node->SetItem.Column);
            TreeCloseTables(tree, node->SetItem.Expr);
            index = node->SetItem.Next;
            break;
        case NODE_BOOLEAN:
        case NODE_COMPARISON:
        case NODE_ARITHMETIC:
            TreeCloseTables(tree, node->Operator.Left);
            index = node->Operator.Right;
            break;
        case NODE_TABLE:
            if (node->Table.Table) {
                TblCloseTable(node->Table.Table);
                // Cleared so that a second walk over the same tree does not close the cursor
                // twice.
                node->Table.Table = nullptr;
            }
            index = -1;
            break;
        // Leaves and DROP TABLE have no links to follow. A column node also holds a cursor
        // pointer, but only table nodes close theirs.
        default:
            index = -1;
            break;
        }
    }
}

void TreeFree(ParseTree* tree) {
    if (!tree) return;
    TreeCloseTables(tree, 0);
    int32_t statement = tree->Root.Root.StatementNode;
    // Items exists only in the SELECT layout; for another kind the same bytes hold other fields.
    // It is a separate block whose pointer sits in a node, so it goes before the node block.
    if (statement >= 0 && TreeNode(tree, statement)->Kind == NODE_SELECT)
        PlatFree(TreeNode(tree, statement)->Select.Items);
    if (tree->Root.Root.StringBlock) PlatFree(tree->Root.Root.StringBlock);
    // Last, since the root inside this block holds the string block's address.
    PlatFree(tree);
}

int TreeParamCount(ParseTree* tree) {
    if (!tree) return 0;
    int count = 0;
    // Follows the chain of parameter nodes from the root; with no markers it starts at -1 and the
    // count stays 0.
    for (int32_t index = tree->Root.Root.FirstParameter; index >= 0;
         index = TreeNode(tree, index)->Parameter.NextParameter)
        ++count;
    return count;
}
