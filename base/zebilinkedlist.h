#pragma once
// ZeBiLinkedList: the doubly linked list shared by the engine, the toolkit and every
// module. Callers walk it themselves: from GetHead() along next, or from GetTail()
// along previous, reading each node's item and links directly.
//
// Two node forms:
//   ZeBiLinkedList<T>        pointer or number items; node = {item, next, previous}.
//   ZeBiStructList<Record>   the node is the whole record followed by next and previous,
//                            so node->field reads the list's own copy of the record.
// Nodes are allocated with new and freed with delete by the list; a node handed to
// AddTail(Node*) must come from new as well.
//
// The optional release function receives the item (the record, in the struct form)
// before its node is freed. It may free what the item owns and must not touch the
// list. Without one, only the nodes are freed, never what items point to.

#include <cstdint>
#include <utility>

template <typename T> struct ZeBiItemNode {
    using Item = T;

    T item{};
    ZeBiItemNode* next = nullptr;
    ZeBiItemNode* previous = nullptr;

    ZeBiItemNode() = default;
    explicit ZeBiItemNode(const T& value) : item(value) {}
    explicit ZeBiItemNode(T&& value) : item(std::move(value)) {}

    T& ItemRef() { return item; }
};

template <typename Record> struct ZeBiRecordNode : Record {
    using Item = Record;

    ZeBiRecordNode* next = nullptr;
    ZeBiRecordNode* previous = nullptr;

    ZeBiRecordNode() = default;
    explicit ZeBiRecordNode(const Record& value) : Record(value) {}
    explicit ZeBiRecordNode(Record&& value) : Record(std::move(value)) {}

    Record& ItemRef() { return *this; }
};

template <typename T, typename Node = ZeBiItemNode<T>> class ZeBiLinkedList {
public:
    using NodeType = Node;
    using ReleaseFunction = void (*)(T& item);

    ZeBiLinkedList() = default;
    explicit ZeBiLinkedList(ReleaseFunction release) : release_(release) {}
    ~ZeBiLinkedList() { RemoveAll(); }

    ZeBiLinkedList(const ZeBiLinkedList&) = delete;
    ZeBiLinkedList& operator=(const ZeBiLinkedList&) = delete;

    // Moving hands every node over; the source is left empty with its release function.
    ZeBiLinkedList(ZeBiLinkedList&& other) noexcept
        : count_(other.count_), head_(other.head_), tail_(other.tail_), release_(other.release_) {
        other.count_ = 0;
        other.head_ = other.tail_ = nullptr;
    }
    ZeBiLinkedList& operator=(ZeBiLinkedList&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            count_ = std::exchange(other.count_, 0);
            head_ = std::exchange(other.head_, nullptr);
            tail_ = std::exchange(other.tail_, nullptr);
            release_ = other.release_;
        }
        return *this;
    }

    // Appends a node that is in no list; returns the new count.
    int32_t AddTail(Node* node) {
        if (!node) {
            return count_;
        }
        node->next = nullptr;
        node->previous = tail_;
        if (tail_) {
            tail_->next = node;
        } else {
            head_ = node;
        }
        tail_ = node;
        return ++count_;
    }

    // Appends a new node holding a copy of the item; returns the new count.
    int32_t AddTail(const T& item) { return AddTail(new Node(item)); }
    int32_t AddTail(T&& item) { return AddTail(new Node(std::move(item))); }

    Node* GetHead() const { return head_; }
    Node* GetTail() const { return tail_; }
    int32_t GetCount() const { return count_; }

    // The node at a zero-based index, walking from the nearer end; null when out of range.
    Node* GetAt(int32_t index) const {
        if (index < 0 || index >= count_) {
            return nullptr;
        }
        Node* node;
        if (index > count_ / 2) {
            node = tail_;
            for (int32_t i = count_ - 1; i > index; --i) {
                node = node->previous;
            }
        } else {
            node = head_;
            for (int32_t i = 0; i < index; ++i) {
                node = node->next;
            }
        }
        return node;
    }

    // Releases and frees every node from the first; returns 0.
    int32_t RemoveAll() {
        Node* node = head_;
        // Emptied first so that a release function that looks at the list sees no dangling ends.
        head_ = tail_ = nullptr;
        count_ = 0;
        while (node) {
            Node* next = node->next;
            FreeNode(node);
            node = next;
        }
        return 0;
    }

    // Unlinks a node of this list; with freeNode set also releases its item and frees it.
    // Returns the new count; a null node changes nothing.
    int32_t Remove(Node* node, bool freeNode) {
        if (!node) {
            return count_;
        }
        if (node->previous) {
            node->previous->next = node->next;
        } else {
            head_ = node->next;
        }
        if (node->next) {
            node->next->previous = node->previous;
        } else {
            tail_ = node->previous;
        }
        node->next = node->previous = nullptr;
        --count_;
        if (freeNode) {
            FreeNode(node);
        }
        return count_;
    }

private:
    void FreeNode(Node* node) {
        if (release_) {
            release_(node->ItemRef());
        }
        delete node;
    }

    int32_t count_ = 0;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    ReleaseFunction release_ = nullptr;
};

// The struct-item form: each node is a copy of the record with the links after it.
template <typename Record> using ZeBiStructList = ZeBiLinkedList<Record, ZeBiRecordNode<Record>>;
