/*
 * Tests a doubly linked list in two forms: one whose nodes hold an item, and one whose nodes are
 * the record itself with links added. Besides order and links, the tests settle who frees what. A
 * removed node is either destroyed, with its item passed to the release function, or unlinked and
 * given to the caller. Release functions write to global vectors, which are cleared before each
 * use so that the exact order can be compared.
 */
#include "base/zebilinkedlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> Forward(const ZeBiLinkedList<int>& list) {
    std::vector<int> items;
    for (auto* n = list.GetHead(); n; n = n->next) {
        items.push_back(n->item);
    }
    return items;
}

// Follows the previous links, which a forward walk would not notice if they were wrong.
std::vector<int> Backward(const ZeBiLinkedList<int>& list) {
    std::vector<int> items;
    for (auto* n = list.GetTail(); n; n = n->previous) {
        items.push_back(n->item);
    }
    return items;
}

TEST(ZeBiLinkedList, AppendsInOrderAndWalksBothWays) {
    ZeBiLinkedList<int> list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    for (int i = 1; i <= 4; ++i) {
        // AddTail returns the new count.
        EXPECT_EQ(list.AddTail(i * 10), i);
    }
    EXPECT_EQ(Forward(list), (std::vector<int>{10, 20, 30, 40}));
    EXPECT_EQ(Backward(list), (std::vector<int>{40, 30, 20, 10}));
    EXPECT_EQ(list.GetHead()->previous, nullptr);
    EXPECT_EQ(list.GetTail()->next, nullptr);
}

TEST(ZeBiLinkedList, GetAtFindsEveryIndexFromEitherEnd) {
    // Sizes 0 to 7 cover the empty list and both odd and even lengths, with every index near
    // either end or the middle.
    for (int size = 0; size <= 7; ++size) {
        ZeBiLinkedList<int> list;
        for (int i = 0; i < size; ++i) {
            list.AddTail(i);
        }
        for (int i = 0; i < size; ++i) {
            ASSERT_NE(list.GetAt(i), nullptr);
            EXPECT_EQ(list.GetAt(i)->item, i) << "size " << size;
        }
        EXPECT_EQ(list.GetAt(size), nullptr);
        EXPECT_EQ(list.GetAt(-1), nullptr);
    }
}

TEST(ZeBiLinkedList, RemoveRelinksEndsAndNeighbours) {
    ZeBiLinkedList<int> list;
    for (int i = 0; i < 5; ++i) {
        list.AddTail(i);
    }
    // A null node removes nothing and returns the count as it is.
    EXPECT_EQ(list.Remove(nullptr, true), 5);
    // From 0 1 2 3 4 this takes out 2, then the head 0 and the tail 4, leaving 1 and 3. Both walks
    // below confirm that neighbours were joined in each direction.
    EXPECT_EQ(list.Remove(list.GetAt(2), true), 4); // middle
    EXPECT_EQ(list.Remove(list.GetHead(), true), 3);
    EXPECT_EQ(list.Remove(list.GetTail(), true), 2);
    EXPECT_EQ(Forward(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(Backward(list), (std::vector<int>{3, 1}));

    // Kept node: unlinked with cleared links, then appended again.
    auto* kept = list.GetHead();
    EXPECT_EQ(list.Remove(kept, false), 1);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(kept->previous, nullptr);
    // This overload takes a node instead of an item and links that very node, so the list owns it
    // again.
    EXPECT_EQ(list.AddTail(kept), 2);
    EXPECT_EQ(Forward(list), (std::vector<int>{3, 1}));

    // Removing the last nodes must clear both ends, or the list would keep pointing at freed
    // memory.
    list.Remove(list.GetHead(), true);
    list.Remove(list.GetHead(), true);
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
}

struct Owned {
    std::string* name;
};

std::vector<std::string> gReleased;

// The name is recorded before it is deleted, and the reference lets the caller's pointer be set to
// null.
void ReleaseOwned(Owned*& item) {
    gReleased.push_back(*item->name);
    delete item->name;
    delete item;
    item = nullptr;
}

TEST(ZeBiLinkedList, ReleaseFunctionGetsEachItemOnce) {
    gReleased.clear();
    {
        ZeBiLinkedList<Owned*> list(ReleaseOwned);
        for (const char* n : {"a", "b", "c", "d"}) {
            list.AddTail(new Owned{new std::string(n)});
        }
        // Unlinked but kept: not released; the caller owns it now.
        auto* kept = list.GetAt(1);
        list.Remove(kept, false);
        EXPECT_TRUE(gReleased.empty());
        list.Remove(list.GetHead(), true);
        EXPECT_EQ(gReleased, std::vector<std::string>{"a"});
        // The list no longer knows this node, so its item and the node itself are freed
        // separately.
        ReleaseOwned(kept->item);
        delete kept;
        gReleased.clear();
        EXPECT_EQ(list.RemoveAll(), 0);
        // What is left is released from head to tail.
        EXPECT_EQ(gReleased, (std::vector<std::string>{"c", "d"}));
        EXPECT_EQ(list.GetCount(), 0);
        list.AddTail(new Owned{new std::string("e")});
        // Cleared after adding "e", so the check below the block sees what the destructor alone
        // released.
        gReleased.clear();
    } // the destructor releases what is left
    EXPECT_EQ(gReleased, std::vector<std::string>{"e"});
}

TEST(ZeBiLinkedList, WithoutReleaseFunctionItemsAreNotFreed) {
    int a = 1, b = 2; // on the stack: freeing them would be caught by the sanitizer
    {
        ZeBiLinkedList<int*> list;
        list.AddTail(&a);
        list.AddTail(&b);
    }
    EXPECT_EQ(a + b, 3);
}

struct Row {
    int32_t value;
    char16_t text[8];
};

std::vector<int32_t> gReleasedRows;

TEST(ZeBiStructList, NodeIsACopyOfTheRecordFollowedByLinks) {
    gReleasedRows.clear();
    // The lambda captures nothing, so the values go to a global.
    ZeBiStructList<Row> list([](Row& row) { gReleasedRows.push_back(row.value); });
    Row row{7, u"seven"};
    EXPECT_EQ(list.AddTail(row), 1);
    row.value = 8; // the list keeps its own copy
    list.AddTail(Row{9, u"nine"});
    auto* head = list.GetHead();
    EXPECT_EQ(head->value, 7);
    EXPECT_EQ(std::u16string(head->text), u"seven");
    EXPECT_EQ(head->next->value, 9);
    EXPECT_EQ(list.GetTail()->previous, head);
    // The node derives from the record, which is why head->value works without an item member in
    // between.
    static_assert(std::is_base_of_v<Row, ZeBiStructList<Row>::NodeType>);

    list.Remove(head, true);
    // Just the removed row has been released; the row with 9 is still in the list.
    EXPECT_EQ(gReleasedRows, std::vector<int32_t>{7});
}

// A record that owns a child list, as an element tree does: moved in, never copied.
struct Element {
    int id = 0;
    // Element is still incomplete here, so the list type must be usable without knowing its size.
    ZeBiStructList<Element> children;
};

TEST(ZeBiStructList, RecordsOwningListsAreMovedIn) {
    ZeBiStructList<Element> root;
    Element parent;
    parent.id = 1;
    parent.children.AddTail(Element{2, {}});
    parent.children.AddTail(Element{3, {}});
    root.AddTail(std::move(parent));
    // The source has to be left empty: if both lists kept the same nodes, each destructor would
    // free them.
    EXPECT_EQ(parent.children.GetCount(), 0);
    auto* node = root.GetHead();
    ASSERT_EQ(node->children.GetCount(), 2);
    EXPECT_EQ(node->children.GetTail()->id, 3);
}

} // namespace
