#include "walk_index/walk_index.hpp"

#include <algorithm>
#include <charconv>
#include <ranges>

#include "dev_stores/entry_path.hpp"
#include "json/stream.hpp"
#include "json/strict.hpp"
#include "json/table.hpp"
#include "models/tables.hpp"
#include "paths/app_data_dir.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_buffer.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "walk_index/index_parse.hpp"

namespace brindle::walk_index {

// The parser keeps its own copy of the limit so that its vector build includes no JSON headers.
static_assert(detail::kMaxDepth == json::kMaxDepth);

namespace {

std::optional<std::int64_t> dir_mtime(std::string_view native_path) {
    auto st = platform::file_stat(std::string(native_path).c_str(), true);
    if (!st) return std::nullopt;
    return st->mtime_sec;
}

std::int64_t stored_mtime(std::int64_t mtime_sec) { return mtime_sec < 0 ? 0 : mtime_sec; }

// The record of a path, looked up without building its key in the common case.
const DirMeta* find_record(const DirMap& map, std::string_view native_path) {
    std::string storage;
    auto it = map.find(dev_stores::entry_path_view(native_path, storage));
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::string WalkIndex::key(std::string_view native_path) {
    return dev_stores::entry_path_string(native_path);
}

void WalkIndex::store(Walk walk, std::string_view key, DirMeta meta) {
    DirMap& map = dirs_of(walk);
    auto it = map.find(key);
    // Re-recording what is there changes nothing, and a checkpoint has nothing to undo for it.
    if (it != map.end() && it->second == meta) return;
    if (journaling_) {
        journal_.push_back(Change{walk, std::string(key),
                                  it == map.end() ? std::nullopt : std::optional(it->second)});
    }
    if (it == map.end())
        map.try_emplace(key, meta);
    else
        it->second = meta;
}

void WalkIndex::record_dir(Walk walk, std::string_view native_path,
                           std::optional<std::uint64_t> size) {
    if (const auto mtime = dir_mtime(native_path))
        record_dir_mtime(walk, native_path, *mtime, size);
}

bool WalkIndex::dir_unchanged(Walk walk, std::string_view native_path) const {
    // The record is looked up first: a path without one costs no metadata read.
    const DirMeta* record = find_record(dirs(walk), native_path);
    if (record == nullptr) return false;
    const auto mtime = dir_mtime(native_path);
    return mtime && stored_mtime(*mtime) == record->mtime;
}

std::optional<std::uint64_t> WalkIndex::cached_size(Walk walk, std::string_view native_path) const {
    const DirMeta* record = find_record(dirs(walk), native_path);
    if (record == nullptr) return std::nullopt;
    return record->size;
}

void WalkIndex::start_walk(std::optional<std::int64_t> unix_seconds) {
    walk_start_sec_ = unix_seconds.value_or(platform::file_clock_unix_seconds());
}

void WalkIndex::record_dir_mtime(Walk walk, std::string_view native_path, std::int64_t mtime_sec,
                                 std::optional<std::uint64_t> size) {
    if (mtime_sec >= std::min(walk_start_sec_, platform::file_clock_unix_seconds())) {
        forget_dir(walk, native_path);
        return;
    }
    const std::int64_t mtime = stored_mtime(mtime_sec);
    std::string storage;
    const std::string_view k = dev_stores::entry_path_view(native_path, storage);
    // One look-up: walks record every directory they enter.
    const auto [it, added] = dirs_of(walk).try_emplace(k, DirMeta{mtime, size});
    if (added) {
        if (journaling_) journal_.push_back(Change{walk, std::string(k), std::nullopt});
        return;
    }
    // A size measured before the directory changed no longer describes it.
    if (!size && it->second.mtime == mtime) size = it->second.size;
    const DirMeta meta{mtime, size};
    if (it->second == meta) return;
    if (journaling_) journal_.push_back(Change{walk, std::string(k), it->second});
    it->second = meta;
}

bool WalkIndex::dir_unchanged_mtime(Walk walk, std::string_view native_path,
                                    std::int64_t mtime_sec) const {
    const DirMeta* record = find_record(dirs(walk), native_path);
    return record != nullptr && record->mtime == stored_mtime(mtime_sec);
}

void WalkIndex::forget_dir(Walk walk, std::string_view native_path) {
    std::string storage;
    const std::string_view key = dev_stores::entry_path_view(native_path, storage);
    DirMap& map = dirs_of(walk);
    const auto it = map.find(key);
    if (it == map.end()) return;
    if (journaling_) journal_.push_back(Change{walk, std::string(key), it->second});
    map.erase(key);
}

void WalkIndex::set_record(Walk walk, std::string_view key, DirMeta meta) {
    store(walk, key, meta);
}

void WalkIndex::checkpoint() {
    journal_.clear();
    journaling_ = true;
    completed_at_checkpoint_ = completed_.size();
}

void WalkIndex::rollback() {
    if (!journaling_) return;
    for (Change& change : journal_ | std::views::reverse) {
        DirMap& map = dirs_of(change.walk);
        if (change.before)
            map.insert_or_assign(change.key, *change.before);
        else
            map.erase(change.key);
    }
    completed_.resize(std::min(completed_.size(), completed_at_checkpoint_));
    commit();
}

void WalkIndex::commit() {
    journal_.clear();
    journal_.shrink_to_fit();
    journaling_ = false;
}

void WalkIndex::add_completed_category(models::Category category) {
    if (std::find(completed_.begin(), completed_.end(), category) == completed_.end())
        completed_.push_back(category);
}

namespace {

constexpr std::string_view kFileName = "walk-index.json";
constexpr std::string_view kDevCacheMember = "dirs";
constexpr std::string_view kLargeFilesMember = "largeFilesDirs";
constexpr std::size_t kFlushAt = 1 << 20;

// Records take about 90 bytes of text; the estimate only sizes the maps, and never beyond this
// many records, so that a damaged file cannot reserve memory it holds no records for.
constexpr std::size_t kBytesPerRecord = 90;
constexpr std::size_t kMaxReserved = std::size_t{1} << 20;
// A file beyond this (about ten million directories) is damaged; it is not read at all.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 30;

// Collects what the parse reads into the index's maps.
class IndexReader final : public detail::IndexSink {
  public:
    DirMap dirs;
    DirMap large_dirs;
    std::vector<models::Category> completed;

    IndexReader(platform::FileBuffer& buffer, std::size_t expected_records)
        : buffer_(buffer), expected_records_(expected_records) {}

    void open_map(detail::MapId map) override {
        const std::size_t loaded = dirs.size() + large_dirs.size();
        const std::size_t left = expected_records_ > loaded ? expected_records_ - loaded : 0;
        map_of(map).reserve(std::min(left, kMaxReserved));
    }

    void record(detail::MapId map, std::string_view key, std::int64_t mtime, bool has_size,
                std::uint64_t size) override {
        map_of(map).insert_or_assign(key,
                                     DirMeta{mtime, has_size ? std::optional(size) : std::nullopt});
    }

    bool category(std::string_view name) override {
        models::Category category{};
        if (!json::Codec<models::Category>::read(json::Value(std::string(name)), category))
            return false;
        completed.push_back(category);
        return true;
    }

    bool add_key(std::size_t depth, std::string_view key) override {
        if (keys_.size() < depth) keys_.resize(depth);
        auto& seen = keys_[depth - 1];
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) return false;
        seen.emplace_back(key);
        return true;
    }

    void close_object(std::size_t depth) override {
        if (depth <= keys_.size()) keys_[depth - 1].clear();
    }

    void passed(const char* position) override { buffer_.release_before(position); }

  private:
    DirMap& map_of(detail::MapId map) { return map == detail::MapId::DevCache ? dirs : large_dirs; }

    platform::FileBuffer& buffer_;
    std::size_t expected_records_;
    std::vector<std::vector<std::string>> keys_;  // by depth, for the objects open there
};

// Appends compact JSON to a buffer and hands it to the file in large pieces.
class IndexWriter {
  public:
    // `records` sizes the buffer: a small index is not given the megabytes a large one fills
    // between two writes.
    IndexWriter(platform::AtomicFile& file, std::size_t records) : file_(file) {
        buffer_.reserve(std::min(kFlushAt * 2, 256 + records * kBytesPerRecord));
    }

    void raw(std::string_view text) { buffer_ += text; }
    void text(std::string_view text) { json::append_string(buffer_, text); }
    template <typename Number>
    void number(Number value) {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
        buffer_.append(digits, end);
    }

    void dir_map(const DirMap& map) {
        raw("{");
        bool first = true;
        for (const auto& [key, meta] : map) {
            if (!first) raw(",");
            first = false;
            text(key);
            raw(":{\"mtime\":");
            number(meta.mtime);
            if (meta.size) {
                raw(",\"size\":");
                number(*meta.size);
            }
            raw("}");
            if (buffer_.size() >= kFlushAt && !flush()) return;
        }
        raw("}");
    }

    bool flush() {
        if (failed_) return false;
        if (auto written = file_.write(buffer_); !written) {
            failed_ = true;
            failure_ = written.error();
            return false;
        }
        buffer_.clear();
        return true;
    }

    std::expected<void, platform::WriteFailure> finish() {
        if (!flush()) return std::unexpected(failure_);
        return file_.commit();
    }

  private:
    platform::AtomicFile& file_;
    std::string buffer_;
    bool failed_ = false;
    platform::WriteFailure failure_{platform::WriteFailure::Step::Write, ""};
};

std::string write_error(const platform::WriteFailure& failure) {
    return (failure.step == platform::WriteFailure::Step::Open ? "open walk-index: "
                                                               : "write walk-index: ") +
           failure.cause;
}

}  // namespace

std::expected<std::filesystem::path, std::string> index_path() {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    return *dir / kFileName;
}

std::expected<void, std::string> WalkIndex::save() const {
    auto dir = paths::app_data_dir();
    if (!dir) return std::unexpected(dir.error());
    auto folder = paths::make_data_folder(*dir);
    if (!folder) return std::unexpected("create walk-index dir: " + folder.error());
    auto file = platform::AtomicFile::create(*folder, std::string(kFileName));
    if (!file) return std::unexpected(write_error(file.error()));
    return write_to(*file);
}

std::expected<void, std::string> WalkIndex::save_to(const std::filesystem::path& path) const {
    auto file = platform::AtomicFile::create(path);
    if (!file) return std::unexpected(write_error(file.error()));
    return write_to(*file);
}

std::expected<void, std::string> WalkIndex::write_to(platform::AtomicFile& file) const {
    IndexWriter out(file, dirs_.size() + large_dirs_.size());
    out.raw("{\"version\":1,\"dirs\":");
    out.dir_map(dirs_);
    out.raw(",\"completedCategories\":[");
    for (std::size_t i = 0; i < completed_.size(); ++i) {
        if (i > 0) out.raw(",");
        out.text(models::name(completed_[i]));
    }
    out.raw("],\"largeFilesDirs\":");
    out.dir_map(large_dirs_);
    out.raw("}");
    if (auto done = out.finish(); !done) return std::unexpected(write_error(done.error()));
    return {};
}

WalkIndex load_from(const std::filesystem::path& path) {
    auto buffer = platform::read_file_padded(path, detail::kPadding, kMaxFileBytes);
    if (!buffer) return {};
    IndexReader reader(*buffer, buffer->text().size() / kBytesPerRecord);
    const std::string_view text = buffer->text();
    if (!detail::parse_index(text.data(), text.size(), buffer->capacity(), reader)) return {};
    WalkIndex index;
    index.dirs_ = std::move(reader.dirs);
    index.large_dirs_ = std::move(reader.large_dirs);
    index.completed_ = std::move(reader.completed);
    return index;
}

WalkIndex load() {
    auto path = index_path();
    if (!path) return {};
    return load_from(*path);
}

}  // namespace brindle::walk_index
