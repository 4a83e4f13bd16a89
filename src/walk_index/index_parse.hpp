#pragma once

// The parse of a walk-index file, kept apart from the maps it fills: the parser is built once
// for the machine's vector instructions and once without, and only plain values cross between
// it and the rest of the system.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindle::walk_index::detail {

// Nesting deeper than this rejects the file before any recursion can matter.
inline constexpr std::size_t kMaxDepth = 512;

// The zero bytes the parser may read after the text.
extern const std::size_t kPadding;

// Which directory map a record belongs to.
enum class MapId : std::uint8_t { DevCache, LargeFiles };

// What the parse hands over. Any false return rejects the file.
class IndexSink {
  public:
    virtual ~IndexSink() = default;
    // A directory map starts.
    virtual void open_map(MapId map) = 0;
    // A record of the map; a key given twice keeps its last record.
    virtual void record(MapId map, std::string_view key, std::int64_t mtime, bool has_size,
                        std::uint64_t size) = 0;
    // An entry of `completedCategories`; false for a name that is not a category.
    virtual bool category(std::string_view name) = 0;
    // A key of an object at `depth` other than a directory map; false when that object has it
    // already. `close_object(depth)` forgets the keys of the object at that depth.
    virtual bool add_key(std::size_t depth, std::string_view key) = 0;
    virtual void close_object(std::size_t depth) = 0;
    // The text before `position` has been read and will not be looked at again.
    virtual void passed(const char* position) = 0;
};

// Parses the index text at `data` (`size` bytes, readable up to `capacity`) into `sink` under
// the strict rules every reader keeps; false when the text is not an index of version 1.
bool parse_index(const char* data, std::size_t size, std::size_t capacity, IndexSink& sink);

// The same with the vector instructions of x86-64 processors since 2013 (AVX2, BMI, PCLMUL,
// LZCNT); only called where the processor has them.
bool parse_index_avx2(const char* data, std::size_t size, std::size_t capacity, IndexSink& sink);
// The same without them.
bool parse_index_portable(const char* data, std::size_t size, std::size_t capacity,
                          IndexSink& sink);

}  // namespace brindle::walk_index::detail
