#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/memory_block.hpp"

namespace brindle::walk_index {

// What the index knows of one directory.
struct DirMeta {
    std::int64_t mtime = 0;             // whole Unix seconds, 0 before 1970
    std::optional<std::uint64_t> size;  // bytes of the directory's tree, when recorded
    bool operator==(const DirMeta&) const = default;
};

// Directory records by key, searched with a `std::string_view`. Built for a million records
// loaded at once: one table of 8-byte slots (open addressing, linear probing) over a dense array
// of records whose keys' bytes lie in a few large blocks, so that the whole map takes a handful
// of allocations. Keys are any bytes (NUL included).
//
// Iterates in insertion order, except that an erase moves the last record into the erased one's
// place. Inserting or erasing invalidates iterators, references and the keys' views; assigning
// to a record's `second` does not. Equality does not depend on order.
class DirMap {
  public:
    using key_type = std::string_view;
    using mapped_type = DirMeta;
    using value_type = std::pair<const std::string_view, DirMeta>;
    using size_type = std::size_t;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    DirMap() = default;
    // The given records; of a key given twice the first is kept.
    DirMap(std::initializer_list<std::pair<std::string_view, DirMeta>> records);
    DirMap(const DirMap& other);
    DirMap& operator=(const DirMap& other);
    DirMap(DirMap&& other) noexcept;
    DirMap& operator=(DirMap&& other) noexcept;
    ~DirMap() = default;

    iterator begin() { return records(); }
    iterator end() { return records() + size_; }
    const_iterator begin() const { return records(); }
    const_iterator end() const { return records() + size_; }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator find(std::string_view key);
    const_iterator find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != end(); }
    std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // The record under `key`; throws std::out_of_range without one.
    DirMeta& at(std::string_view key);
    const DirMeta& at(std::string_view key) const;

    // Adds `meta` under `key` unless the key has a record; the record, and whether it was added.
    std::pair<iterator, bool> try_emplace(std::string_view key, const DirMeta& meta);
    // Stores `meta` under `key`, replacing any record; the record, and whether it was added.
    std::pair<iterator, bool> insert_or_assign(std::string_view key, const DirMeta& meta);
    // Removes the record under `key`; the number removed (0 or 1).
    std::size_t erase(std::string_view key);
    void clear();

    // Makes room for `records` records in all, so that adding that many allocates nothing more
    // than the keys' bytes beyond an estimate. Untouched room costs address space only.
    void reserve(std::size_t records);

    friend bool operator==(const DirMap& a, const DirMap& b);

  private:
    static constexpr std::uint64_t kEmpty = 0;

    void swap(DirMap& other) noexcept;

    value_type* records() const { return static_cast<value_type*>(records_.data()); }
    std::uint64_t* slots() const { return static_cast<std::uint64_t*>(slots_.data()); }
    // The slot holding `key` or, when it has no record, the empty slot where it belongs.
    std::size_t probe(std::string_view key, std::uint32_t hash) const;
    // Adds a record known to be absent, whose place `probe` gave.
    iterator add(std::size_t slot, std::uint32_t hash, std::string_view key, const DirMeta& meta);
    void grow_to(std::size_t slot_count);
    std::string_view keep_key(std::string_view key);
    void compact_keys();

    platform::MemoryBlock slots_;    // (hash << 32) | (record index + 1); kEmpty when free
    platform::MemoryBlock records_;  // `record_room_` records, `size_` of them live
    std::size_t slot_mask_ = 0;      // slot count - 1, slot count a power of two
    std::size_t record_room_ = 0;
    std::size_t size_ = 0;

    std::vector<platform::MemoryBlock> key_blocks_;
    char* key_next_ = nullptr;
    std::size_t key_left_ = 0;    // free bytes at `key_next_`
    std::size_t key_bytes_ = 0;   // bytes taken in all blocks, erased keys included
    std::size_t dead_bytes_ = 0;  // bytes of erased keys
};

}  // namespace brindle::walk_index
