#include "walk_index/dir_map.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace brindle::walk_index {
namespace {

constexpr std::size_t kMinSlots = 16;
// Record indices live in 32 bits of a slot, with 0 meaning free.
constexpr std::size_t kMaxRecords = 0xFFFF'FFFEu;
// Directory keys run to about this many bytes; reserving records reserves their keys' room.
constexpr std::size_t kKeyBytesPerRecord = 64;
constexpr std::size_t kFirstKeyBlock = 1024;
constexpr std::size_t kMaxKeyBlock = std::size_t{64} << 20;
// Erased keys' bytes are reclaimed once they are this many and half of all bytes taken.
constexpr std::size_t kCompactFrom = 4096;

std::uint32_t hash_of(std::string_view key) {
    const std::size_t hash = std::hash<std::string_view>{}(key);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::uint32_t slot_hash(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
std::size_t slot_record(std::uint64_t slot) {
    return static_cast<std::size_t>(slot & 0xFFFF'FFFF) - 1;
}
std::uint64_t make_slot(std::uint32_t hash, std::size_t record) {
    return (std::uint64_t{hash} << 32) | (record + 1);
}

// A table of `slots` slots holds this many records before it grows.
std::size_t room_for(std::size_t slots) { return slots / 4 * 3; }

}  // namespace

DirMap::DirMap(std::initializer_list<std::pair<std::string_view, DirMeta>> records) {
    reserve(records.size());
    for (const auto& [key, meta] : records) try_emplace(key, meta);
}

DirMap::DirMap(const DirMap& other) {
    reserve(other.size_);
    for (const auto& [key, meta] : other) try_emplace(key, meta);
}

DirMap& DirMap::operator=(const DirMap& other) {
    if (this != &other) *this = DirMap(other);
    return *this;
}

DirMap::DirMap(DirMap&& other) noexcept { swap(other); }

DirMap& DirMap::operator=(DirMap&& other) noexcept {
    DirMap gone(std::move(other));
    swap(gone);
    return *this;
}

void DirMap::swap(DirMap& other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(records_, other.records_);
    std::swap(slot_mask_, other.slot_mask_);
    std::swap(record_room_, other.record_room_);
    std::swap(size_, other.size_);
    std::swap(key_blocks_, other.key_blocks_);
    std::swap(key_next_, other.key_next_);
    std::swap(key_left_, other.key_left_);
    std::swap(key_bytes_, other.key_bytes_);
    std::swap(dead_bytes_, other.dead_bytes_);
}

std::size_t DirMap::probe(std::string_view key, std::uint32_t hash) const {
    const std::uint64_t* table = slots();
    for (std::size_t at = hash & slot_mask_;; at = (at + 1) & slot_mask_) {
        const std::uint64_t slot = table[at];
        if (slot == kEmpty) return at;
        if (slot_hash(slot) == hash && records()[slot_record(slot)].first == key) return at;
    }
}

DirMap::iterator DirMap::find(std::string_view key) {
    if (size_ == 0) return end();
    const std::uint64_t slot = slots()[probe(key, hash_of(key))];
    return slot == kEmpty ? end() : records() + slot_record(slot);
}

DirMap::const_iterator DirMap::find(std::string_view key) const {
    return const_cast<DirMap*>(this)->find(key);
}

DirMeta& DirMap::at(std::string_view key) {
    const iterator it = find(key);
    if (it == end()) throw std::out_of_range("DirMap::at: no record");
    return it->second;
}

const DirMeta& DirMap::at(std::string_view key) const { return const_cast<DirMap*>(this)->at(key); }

std::pair<DirMap::iterator, bool> DirMap::try_emplace(std::string_view key, const DirMeta& meta) {
    if (size_ == record_room_) reserve(size_ + 1);
    const std::uint32_t hash = hash_of(key);
    const std::size_t at = probe(key, hash);
    if (slots()[at] != kEmpty) return {records() + slot_record(slots()[at]), false};
    return {add(at, hash, key, meta), true};
}

std::pair<DirMap::iterator, bool> DirMap::insert_or_assign(std::string_view key,
                                                           const DirMeta& meta) {
    auto [it, added] = try_emplace(key, meta);
    if (!added) it->second = meta;
    return {it, added};
}

DirMap::iterator DirMap::add(std::size_t slot, std::uint32_t hash, std::string_view key,
                             const DirMeta& meta) {
    const std::string_view kept = keep_key(key);
    value_type* record = std::construct_at(records() + size_, kept, meta);
    slots()[slot] = make_slot(hash, size_);
    ++size_;
    return record;
}

std::size_t DirMap::erase(std::string_view key) {
    if (size_ == 0) return 0;
    std::uint64_t* table = slots();
    std::size_t hole = probe(key, hash_of(key));
    if (table[hole] == kEmpty) return 0;
    const std::size_t erased = slot_record(table[hole]);
    // Later slots of the run move back over the hole unless that would put them before the
    // slot they hash to; the table then needs no markers for erased slots.
    for (std::size_t next = (hole + 1) & slot_mask_; table[next] != kEmpty;
         next = (next + 1) & slot_mask_) {
        const std::size_t home = slot_hash(table[next]) & slot_mask_;
        if (((next - home) & slot_mask_) >= ((next - hole) & slot_mask_)) {
            table[hole] = table[next];
            hole = next;
        }
    }
    table[hole] = kEmpty;

    value_type* records_at = records();
    dead_bytes_ += records_at[erased].first.size();
    const std::size_t last = size_ - 1;
    if (erased != last) {
        // The last record takes the erased one's place, and its slot follows it.
        const std::string_view moved = records_at[last].first;
        for (std::size_t at = hash_of(moved) & slot_mask_;; at = (at + 1) & slot_mask_) {
            if (table[at] != kEmpty && slot_record(table[at]) == last) {
                table[at] = make_slot(slot_hash(table[at]), erased);
                break;
            }
        }
        std::destroy_at(records_at + erased);
        std::construct_at(records_at + erased, records_at[last]);
    }
    std::destroy_at(records_at + last);
    --size_;
    if (dead_bytes_ >= kCompactFrom && dead_bytes_ * 2 > key_bytes_) compact_keys();
    return 1;
}

void DirMap::clear() { *this = DirMap(); }

void DirMap::reserve(std::size_t records) {
    if (records > kMaxRecords) throw std::length_error("DirMap: too many records");
    if (records > record_room_) {
        std::size_t slot_count = std::max(kMinSlots, (slot_mask_ + 1) * 2);
        while (room_for(slot_count) < records) slot_count *= 2;
        grow_to(slot_count);
    }
    // Room for the coming keys in one block, where the estimate says the free room is short.
    const std::size_t want = (records > size_ ? records - size_ : 0) * kKeyBytesPerRecord;
    if (want > key_left_ && want > kFirstKeyBlock) {
        key_blocks_.emplace_back(want);
        key_next_ = static_cast<char*>(key_blocks_.back().data());
        key_left_ = key_blocks_.back().size();
    }
}

void DirMap::grow_to(std::size_t slot_count) {
    platform::MemoryBlock slots_now(slot_count * sizeof(std::uint64_t));
    const std::size_t room = std::min(room_for(slot_count), kMaxRecords);
    platform::MemoryBlock records_now(room * sizeof(value_type));
    auto* table = static_cast<std::uint64_t*>(slots_now.data());
    const std::size_t mask = slot_count - 1;
    const std::uint64_t* old = slots();
    for (std::size_t i = 0; old != nullptr && i <= slot_mask_; ++i) {
        if (old[i] == kEmpty) continue;
        std::size_t at = slot_hash(old[i]) & mask;
        while (table[at] != kEmpty) at = (at + 1) & mask;
        table[at] = old[i];
    }
    auto* moved = static_cast<value_type*>(records_now.data());
    for (std::size_t i = 0; i < size_; ++i) std::construct_at(moved + i, records()[i]);
    slots_ = std::move(slots_now);
    records_ = std::move(records_now);
    slot_mask_ = mask;
    record_room_ = room;
}

std::string_view DirMap::keep_key(std::string_view key) {
    if (key.empty()) return {};
    if (key.size() > key_left_) {
        const std::size_t last = key_blocks_.empty() ? 0 : key_blocks_.back().size();
        const std::size_t block =
            std::max(key.size(), std::clamp(last * 2, kFirstKeyBlock, kMaxKeyBlock));
        key_blocks_.emplace_back(block);
        key_next_ = static_cast<char*>(key_blocks_.back().data());
        key_left_ = key_blocks_.back().size();
    }
    char* kept = key_next_;
    std::memcpy(kept, key.data(), key.size());
    key_next_ += key.size();
    key_left_ -= key.size();
    key_bytes_ += key.size();
    return {kept, key.size()};
}

void DirMap::compact_keys() {
    std::vector<platform::MemoryBlock> old = std::move(key_blocks_);
    key_blocks_.clear();
    const std::size_t live = key_bytes_ - dead_bytes_;
    key_next_ = nullptr;
    key_left_ = 0;
    key_bytes_ = 0;
    dead_bytes_ = 0;
    if (live > 0) {
        key_blocks_.emplace_back(std::max(live * 2, kFirstKeyBlock));
        key_next_ = static_cast<char*>(key_blocks_.back().data());
        key_left_ = key_blocks_.back().size();
    }
    value_type* records_at = records();
    for (std::size_t i = 0; i < size_; ++i) {
        const std::string_view kept = keep_key(records_at[i].first);
        const DirMeta meta = records_at[i].second;
        std::destroy_at(records_at + i);
        std::construct_at(records_at + i, kept, meta);
    }
}

bool operator==(const DirMap& a, const DirMap& b) {
    if (a.size_ != b.size_) return false;
    for (const auto& [key, meta] : a) {
        const auto it = b.find(key);
        if (it == b.end() || it->second != meta) return false;
    }
    return true;
}

}  // namespace brindle::walk_index
