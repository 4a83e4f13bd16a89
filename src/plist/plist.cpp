/*
 * Reads property lists through libplist, accepting only those whose top level is a dictionary, and
 * shields the library from hostile input before and after it builds the tree. A binary list is
 * first walked by `check_binary` over its own object table, which refuses cycles, depth beyond
 * `kMaxDepth` and sharing that would multiply the copied tree. An XML list is parsed, then
 * measured by `deeper_than_limit`, and freed by `free_without_recursion` when too deep. `Value`'s
 * accessors return none, or an empty `Value`, for a null node or a different type, so lookups
 * chain without checks.
 */
#include "plist/plist.hpp"

#include <plist/plist.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/files.hpp"
#include "text/lossy.hpp"

namespace brindle::plist {
namespace {

const std::string kNotAList = "not a property list";
const std::string kNotADictionary = "the top level is not a dictionary";
const std::string kTooDeep = "nested deeper than 512 levels";
const std::string kTooShared = "shared parts repeated beyond the input's size";

// Reads `width` bytes as a big-endian unsigned number; every caller passes at most 8. For example,
// bytes 0x01 0x02 give 258.
std::uint64_t read_be(const unsigned char* p, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | p[i];
    return value;
}

// The references a binary object holds: none for a scalar.
struct ObjectRefs {
    // For a dictionary this counts keys and values together, twice its entry count.
    std::uint64_t count = 0;
    std::size_t start = 0;  // offset of the first reference
};

// Walks the object graph of a binary list before the library does, since the library builds it
// recursively and copies a part once per reference: refuses cycles, more than `kMaxDepth`
// levels, and trees of more nodes than the budget. Memoised, so each object is visited once.
std::expected<void, std::string> check_binary(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kTrailer = 32;
    // The list needs room for the 8-byte magic header and the 32-byte trailer that holds the
    // widths, object count, top object and offset-table position.
    if (size < kHeader + kTrailer) return std::unexpected(kNotAList);
    const unsigned char* trailer = data + size - kTrailer;
    const std::size_t offset_width = trailer[6];
    const std::size_t ref_width = trailer[7];
    const std::uint64_t objects = read_be(trailer + 8, 8);
    const std::uint64_t top = read_be(trailer + 16, 8);
    const std::uint64_t table = read_be(trailer + 24, 8);
    const std::size_t end = size - kTrailer;
    // The offset table must lie between the header and the trailer and hold `objects` entries;
    // dividing rather than multiplying keeps the check from overflowing.
    if (offset_width < 1 || offset_width > 8 || ref_width < 1 || ref_width > 8 || objects == 0 ||
        top >= objects || table < kHeader || table > end || objects > (end - table) / offset_width)
        return std::unexpected(kNotAList);

    auto refs_of = [&](std::uint64_t index) -> std::expected<ObjectRefs, std::string> {
        const std::uint64_t offset = read_be(data + table + index * offset_width, offset_width);
        // An object must start after the header and before the offset table, so `data[offset]` is
        // always in range.
        if (offset < kHeader || offset >= table) return std::unexpected(kNotAList);
        const unsigned char marker = data[offset];
        const unsigned type = marker >> 4;
        // Arrays, the two kinds of set, and dictionaries (keys and values) hold references.
        const bool list = type == 0xA || type == 0xB || type == 0xC;
        // Any other marker is treated as a leaf whose contents are not inspected here.
        if (!list && type != 0xD) return ObjectRefs{};
        std::uint64_t count = marker & 0x0F;
        std::size_t at = offset + 1;
        // A low nibble of 0xF means the count follows as an integer object: a marker 0x1N, then
        // 2^N big-endian bytes with N ≤ 3 (0x11 means two bytes).
        if (count == 0x0F) {
            if (at >= table || (data[at] >> 4) != 0x1 || (data[at] & 0x0F) > 3)
                return std::unexpected(kNotAList);
            const std::size_t width = std::size_t{1} << (data[at] & 0x0F);
            if (width > table - at - 1) return std::unexpected(kNotAList);
            count = read_be(data + at + 1, width);
            at += 1 + width;
        }
        if (type == 0xD) {
            // Checked before doubling, so the product cannot wrap.
            if (count > std::numeric_limits<std::uint64_t>::max() / 2)
                return std::unexpected(kNotAList);
            count *= 2;
        }
        // All references must end before the offset table; division again avoids overflow.
        if (count > (table - at) / ref_width) return std::unexpected(kNotAList);
        return ObjectRefs{count, at};
    };

    // A legitimate list without shared containers has at most one node per reference, so one
    // per byte; twice that leaves room for honest sharing and none for exponential copies.
    const std::uint64_t budget = 2 * static_cast<std::uint64_t>(size) + 4096;
    // Per object, its walk state, and once it is done, its height and the node count of the tree
    // the library would build from it. These are memoised so a shared object is walked once but
    // counted at every reference.
    enum : std::uint8_t { kUnseen, kOpen, kDone };
    std::vector<std::uint8_t> state(objects, kUnseen);
    std::vector<std::uint16_t> height(objects, 0);
    std::vector<std::uint64_t> nodes(objects, 0);
    // One open container on the explicit stack: `next` indexes its next reference, and `height`
    // and `nodes` add up the children finished so far.
    struct Frame {
        std::uint64_t index;
        ObjectRefs refs;
        std::uint64_t next = 0;
        std::uint16_t height = 1;
        std::uint64_t nodes = 1;
    };
    std::vector<Frame> stack;
    auto open = [&](std::uint64_t index) -> std::expected<void, std::string> {
        // The stack is the current path, so its size is the depth reached; it is checked before
        // pushing.
        if (stack.size() >= kMaxDepth) return std::unexpected(kTooDeep);
        auto refs = refs_of(index);
        if (!refs) return std::unexpected(refs.error());
        state[index] = kOpen;
        stack.push_back(Frame{index, *refs});
        return {};
    };
    if (auto opened = open(top); !opened) return opened;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.refs.count) {
            const std::uint64_t child =
                read_be(data + frame.refs.start + frame.next * ref_width, ref_width);
            ++frame.next;
            if (child >= objects) return std::unexpected(kNotAList);
            // An open child is an ancestor on the current path, so this reference closes a cycle.
            if (state[child] == kOpen) return std::unexpected(kNotAList);  // a cycle
            // An unseen child is walked first; the loop returns to this frame after the child's
            // frame is popped, and the pop adds its totals here.
            if (state[child] == kUnseen) {
                if (auto opened = open(child); !opened) return opened;
                continue;
            }
            // A finished child, reached again through sharing, adds its memoised totals without a
            // second walk: a child of 3 nodes referenced twice adds 6.
            frame.height = std::max<std::uint16_t>(frame.height, height[child] + 1);
            frame.nodes += nodes[child];
            if (frame.height > kMaxDepth) return std::unexpected(kTooDeep);
            if (frame.nodes > budget) return std::unexpected(kTooShared);
            continue;
        }
        // Copied before `pop_back`, which leaves `frame` dangling.
        const Frame done = frame;
        stack.pop_back();
        state[done.index] = kDone;
        height[done.index] = done.height;
        nodes[done.index] = done.nodes;
        // The finished container's totals pass to its parent, the frame now on top.
        if (!stack.empty()) {
            Frame& parent = stack.back();
            parent.height = std::max<std::uint16_t>(parent.height, done.height + 1);
            parent.nodes += done.nodes;
            if (parent.height > kMaxDepth) return std::unexpected(kTooDeep);
            if (parent.nodes > budget) return std::unexpected(kTooShared);
        }
    }
    return {};
}

// The first child of a container (the last item of an array), or null.
plist_t some_child(plist_t node) {
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY: {
            const std::uint32_t size = plist_array_get_size(node);
            return size == 0 ? nullptr : plist_array_get_item(node, size - 1);
        }
        case PLIST_DICT: {
            // Only the first entry's value is wanted; the key copy and the iterator are freed at
            // once.
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            std::free(key);
            std::free(iter);
            return value;
        }
        default:
            return nullptr;
    }
}

// Whether the tree holds a path longer than `kMaxDepth` levels, found without recursion.
bool deeper_than_limit(plist_t root) {
    struct Frame {
        plist_t node;
        std::uint32_t next = 0;
        plist_dict_iter iter = nullptr;
    };
    // The stack is the path from the root, so its size is the depth of the node on top.
    std::vector<Frame> stack{{root}};
    bool deep = false;
    while (!stack.empty() && !deep) {
        Frame& frame = stack.back();
        plist_t child = nullptr;
        const plist_type type = plist_get_node_type(frame.node);
        if (type == PLIST_ARRAY) {
            if (frame.next < plist_array_get_size(frame.node))
                child = plist_array_get_item(frame.node, frame.next++);
        } else if (type == PLIST_DICT) {
            // A dictionary's iterator is made on its first visit and kept in its frame while its
            // children are walked.
            if (frame.iter == nullptr) plist_dict_new_iter(frame.node, &frame.iter);
            char* key = nullptr;
            plist_dict_next_item(frame.node, frame.iter, &key, &child);
            std::free(key);
            // A null key marks the end of the dictionary's entries.
            if (key == nullptr) child = nullptr;
        }
        // The container is exhausted, or the node is a leaf: it is popped and its iterator, if
        // any, is freed.
        if (child == nullptr) {
            std::free(frame.iter);
            stack.pop_back();
            continue;
        }
        // Pushing this child would make the path longer than `kMaxDepth`.
        if (stack.size() >= kMaxDepth) {
            deep = true;
            break;
        }
        stack.push_back(Frame{child});
    }
    // After an early stop, the frames still on the stack own their iterators.
    for (Frame& frame : stack) std::free(frame.iter);
    return deep;
}

// Frees a tree of any depth leaf by leaf: the library's own free recurses once per level.
void free_without_recursion(plist_t node) {
    // Descends to a leaf, removes it from its parent, then moves up to the parent and repeats, so
    // no step recurses however deep the tree.
    while (node != nullptr) {
        if (plist_t child = some_child(node)) {
            node = child;
            continue;
        }
        plist_t parent = plist_get_parent(node);
        // Only the root has no parent, and by now it has no children, so `plist_free` has nothing
        // to descend into.
        if (parent == nullptr) {
            plist_free(node);
            return;
        }
        if (plist_get_node_type(parent) == PLIST_ARRAY) {
            plist_array_item_remove(node);
        } else {
            char* key = nullptr;
            // A dictionary member is removed by key, read from the key node paired with this
            // value.
            plist_get_key_val(plist_dict_item_get_key(node), &key);
            if (key == nullptr) return;  // cannot happen for a dictionary member; leak, never loop
            plist_dict_remove_item(parent, key);
            std::free(key);
        }
        node = parent;
    }
}

}  // namespace

// A null node, and any node type not listed, yields none.
std::optional<Kind> Value::kind() const {
    if (node_ == nullptr) return std::nullopt;
    switch (plist_get_node_type(node_)) {
        case PLIST_BOOLEAN:
            return Kind::Boolean;
        case PLIST_UINT:
            return Kind::Integer;
        case PLIST_REAL:
            return Kind::Real;
        case PLIST_STRING:
            return Kind::String;
        case PLIST_ARRAY:
            return Kind::Array;
        case PLIST_DICT:
            return Kind::Dictionary;
        case PLIST_DATE:
            return Kind::Date;
        case PLIST_DATA:
            return Kind::Data;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> Value::string() const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node_, &length);
    // A string node without text reads as empty.
    if (text == nullptr) return std::string();
    // The XML reader keeps a string only up to a NUL (given as "&#0;" or raw), whatever length
    // it reports; both forms end the text there.
    return text::lossy_utf8(std::string_view(text, strnlen(text, length)));
}

std::optional<bool> Value::boolean() const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_BOOLEAN) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node_, &value);
    return value != 0;
}

std::optional<std::int64_t> Value::integer() const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_UINT) return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node_, &value);
    // The value is read unsigned and cast, so one above 2^63−1 comes out negative.
    return static_cast<std::int64_t>(value);
}

Value Value::at(std::string_view key) const {
    if (node_ == nullptr || plist_get_node_type(node_) != PLIST_DICT) return Value();
    // A key holding a NUL would be cut short as a C string, so it matches nothing.
    if (key.find('\0') != std::string_view::npos) return Value();
    return Value(plist_dict_get_item(node_, std::string(key).c_str()));
}

void Dictionary::Free::operator()(void* node) const { plist_free(node); }

std::expected<Dictionary, std::string> Dictionary::parse(std::string_view bytes) {
    // An empty input is refused, and so is one too long for the library's 32-bit length.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(kNotAList);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const bool binary = plist_is_binary(bytes.data(), length) != 0;
    if (binary) {
        // The binary graph is checked before the library builds and copies it.
        if (auto shape = check_binary(bytes); !shape) return std::unexpected(shape.error());
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), length, &root);
    // A null root means the library could not parse the bytes.
    if (root == nullptr) return std::unexpected(kNotAList);
    // The XML reader is not recursive, but whatever it built is freed recursively later.
    if (!binary && deeper_than_limit(root)) {
        free_without_recursion(root);
        return std::unexpected(kTooDeep);
    }
    // Wrapped before the type check, so a root that is not a dictionary is still freed through
    // `Free` when `list` goes out of scope.
    Dictionary list(root);
    if (plist_get_node_type(root) != PLIST_DICT) return std::unexpected(kNotADictionary);
    return list;
}

std::expected<Dictionary, std::string> Dictionary::read(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    // The reader's error is returned unchanged.
    if (!bytes) return std::unexpected(bytes.error());
    return parse(*bytes);
}

}  // namespace brindle::plist
