#pragma once

// Property lists (XML and binary) as other applications and the system store them, read through
// libplist. One owning type, `Dictionary`, for a list whose top level is a dictionary, and
// non-owning `Value` views into it that say what a member is only when it is of the asked kind.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brindle::plist {

// The kinds of value a property list holds.
enum class Kind : std::uint8_t { Boolean, Integer, Real, String, Array, Dictionary, Date, Data };

// Lists nested deeper than this are refused before they are built: the library recurses once per
// level, and a file of a million levels would overflow the stack.
inline constexpr std::size_t kMaxDepth = 512;

// One value inside a parsed list, or nothing (a missing key, a member of the wrong kind). Valid
// while the `Dictionary` it came from lives; copying it copies the view.
class Value {
  public:
    Value() = default;

    // Whether there is a value at all.
    bool present() const { return node_ != nullptr; }
    // Its kind; none when missing.
    std::optional<Kind> kind() const;

    // The text when this is a string, up to its first NUL, invalid UTF-8 replaced
    // (`text::lossy_utf8`). None for any other kind.
    std::optional<std::string> string() const;
    // The truth value when this is a boolean.
    std::optional<bool> boolean() const;
    // The number when this is an integer, as the list's 64 bits read as signed.
    std::optional<std::int64_t> integer() const;

    // The member `key` when this is a dictionary that has it; nothing otherwise (a key holding a
    // NUL is never found).
    Value at(std::string_view key) const;

  private:
    friend class Dictionary;
    explicit Value(void* node) : node_(node) {}
    void* node_ = nullptr;
};

// A parsed property list whose top level is a dictionary. Move-only; owns the library's tree.
class Dictionary {
  public:
    // Parses XML or binary bytes (told apart by the "bplist00" header). Fails with a short text
    // when the bytes are not a property list, its top level is not a dictionary, it nests deeper
    // than `kMaxDepth`, or a binary list's shared parts would be built into a tree of more nodes
    // than twice the input's bytes (each reference of a shared part is built as a copy).
    static std::expected<Dictionary, std::string> parse(std::string_view bytes);

    // Reads the file at `path` through `platform::read_file` (regular files only, links
    // followed) and parses it. Fails with the reader's text ("Not a regular file" for a pipe or
    // a device, "Is a directory") or with `parse`'s texts.
    static std::expected<Dictionary, std::string> read(const std::filesystem::path& path);

    // The top-level member `key`; see `Value::at`.
    Value at(std::string_view key) const { return root().at(key); }
    // The string under `key` when it is a string; none when it is missing or of another kind.
    std::optional<std::string> string_at(std::string_view key) const { return at(key).string(); }
    // The whole dictionary as a value, for helpers that take any `Value`.
    Value root() const { return Value(root_.get()); }

  private:
    struct Free {
        void operator()(void* node) const;
    };
    explicit Dictionary(void* root) : root_(root) {}
    std::unique_ptr<void, Free> root_;
};

}  // namespace brindle::plist
