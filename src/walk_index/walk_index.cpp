#include "walk_index/walk_index.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ranges>
#include <unordered_set>

#include "dev_stores/entry_path.hpp"
#include "json/stream.hpp"
#include "json/strict.hpp"
#include "json/table.hpp"
#include "models/tables.hpp"
#include "paths/app_data_dir.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"

namespace brindle::walk_index {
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

void WalkIndex::store(Walk walk, std::string key, DirMeta meta) {
    DirMap& map = dirs_of(walk);
    auto it = map.find(key);
    if (journaling_) {
        journal_.push_back(
            Change{walk, key, it == map.end() ? std::nullopt : std::optional(it->second)});
    }
    if (it == map.end())
        map.emplace(std::move(key), meta);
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

void WalkIndex::record_dir_mtime(Walk walk, std::string_view native_path, std::int64_t mtime_sec,
                                 std::optional<std::uint64_t> size) {
    const std::int64_t mtime = stored_mtime(mtime_sec);
    std::string storage;
    const std::string_view k = dev_stores::entry_path_view(native_path, storage);
    DirMap& map = dirs_of(walk);
    auto it = map.find(k);
    // A size measured before the directory changed no longer describes it.
    if (!size && it != map.end() && it->second.mtime == mtime) size = it->second.size;
    if (it != map.end() && !journaling_) {
        it->second = DirMeta{mtime, size};
        return;
    }
    store(walk, std::string(k), DirMeta{mtime, size});
}

bool WalkIndex::dir_unchanged_mtime(Walk walk, std::string_view native_path,
                                    std::int64_t mtime_sec) const {
    const DirMeta* record = find_record(dirs(walk), native_path);
    return record != nullptr && record->mtime == stored_mtime(mtime_sec);
}

void WalkIndex::set_record(Walk walk, std::string_view key, DirMeta meta) {
    store(walk, std::string(key), meta);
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
            map.insert_or_assign(std::move(change.key), *change.before);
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

// Streams an index file into maps under the strict rules every reader keeps: a declared field
// given twice rejected, whole numbers within each field's width, required keys present,
// undeclared keys skipped whatever their value and however often they occur, and a repeated key
// of a directory map keeping its last value. Any failure rejects the whole file.
class IndexReader final : public nlohmann::json_sax<json::Value> {
  public:
    DirMap dirs;
    DirMap large_dirs;
    std::vector<models::Category> completed;
    std::string error;

    // Sizes the maps for about `records` entries at once, sparing the rehashes of a growing map.
    explicit IndexReader(std::size_t records) : expected_records_(records) {}

    bool complete() const { return done_ && error.empty(); }

    bool null() override { return scalar(std::nullopt, Scalar::Null); }
    bool boolean(bool) override { return scalar(std::nullopt, Scalar::Other); }
    bool number_integer(number_integer_t value) override {
        return scalar(json::RawNumber::of_negative(value), Scalar::Number);
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar(json::RawNumber::of_non_negative(value), Scalar::Number);
    }
    bool number_float(number_float_t, const string_t& text) override {
        return scalar(json::RawNumber::of_not_whole(text), Scalar::Number);
    }
    bool string(string_t& value) override {
        text_ = &value;
        return scalar(std::nullopt, Scalar::String);
    }
    bool binary(binary_t&) override { return fail("invalid type: binary"); }

    bool start_object(std::size_t) override {
        if (auto deep = nesting_.open()) return fail(std::move(*deep));
        if (skip_depth_ > 0 || take_skip()) {
            ++skip_depth_;
            return true;
        }
        if (stack_.empty()) {
            if (done_) return fail("trailing characters");
            keys_.open_object();
            stack_.push_back(Container::Top);
            return true;
        }
        if (pending_ == Slot::DevCache || pending_ == Slot::LargeFiles) {
            map_ = pending_ == Slot::DevCache ? &dirs : &large_dirs;
            map_->reserve(expected_records_);
            (pending_ == Slot::DevCache ? seen_dirs_ : seen_large_) = true;
            pending_ = Slot::None;
            stack_.push_back(Container::DirMap);
            return true;
        }
        if (pending_ == Slot::Record) {
            pending_ = Slot::None;
            meta_ = DirMeta{};
            if (!record_extra_.empty()) record_extra_.clear();
            seen_mtime_ = false;
            seen_size_ = false;
            stack_.push_back(Container::Record);
            return true;
        }
        return fail("invalid type: map");
    }

    bool end_object() override {
        nesting_.close();
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        const Container closing = stack_.back();
        stack_.pop_back();
        if (closing == Container::Record) {
            if (!seen_mtime_) return fail("missing field `mtime`");
            // A map: a key given twice keeps its last value.
            map_->insert_or_assign(record_key_, meta_);
        } else if (closing == Container::Top) {
            keys_.close_object();
            if (!seen_version_) return fail("missing field `version`");
            if (!seen_dirs_) return fail("missing field `dirs`");
            done_ = true;
        }
        return true;
    }

    bool start_array(std::size_t) override {
        if (auto deep = nesting_.open()) return fail(std::move(*deep));
        if (skip_depth_ > 0 || take_skip()) {
            ++skip_depth_;
            return true;
        }
        if (!stack_.empty() && pending_ == Slot::Completed) {
            pending_ = Slot::None;
            stack_.push_back(Container::Completed);
            return true;
        }
        return fail("invalid type: sequence");
    }

    bool end_array() override {
        nesting_.close();
        if (skip_depth_ > 0) {
            --skip_depth_;
            return true;
        }
        stack_.pop_back();
        return true;
    }

    bool key(string_t& key) override {
        if (skip_depth_ > 0) return true;
        switch (stack_.back()) {
            case Container::Top:
                pending_ = key == "version"               ? Slot::Version
                           : key == kDevCacheMember       ? Slot::DevCache
                           : key == kLargeFilesMember     ? Slot::LargeFiles
                           : key == "completedCategories" ? Slot::Completed
                                                          : Slot::Skip;
                // A key given twice is an error, declared or not.
                return check_key(key);
            case Container::DirMap:
                // Copied, not moved: the parser keeps its grown token buffer for the next key.
                record_key_.assign(key);
                pending_ = Slot::Record;
                return true;
            case Container::Record:
                if (key == "mtime" || key == "size") {
                    bool& seen = key == "mtime" ? seen_mtime_ : seen_size_;
                    if (seen) return fail("duplicate field `" + key + "`");
                    seen = true;
                    pending_ = key == "mtime" ? Slot::Mtime : Slot::Size;
                    return true;
                }
                pending_ = Slot::Skip;
                // Keys a record does not declare are rare: only they are remembered.
                if (!record_extra_.insert(key).second) return fail("duplicate field `" + key + "`");
                return true;
            case Container::Completed:
                break;
        }
        return fail("unexpected key");
    }

    bool parse_error(std::size_t, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        return fail(json::syntax_error(token, e));
    }

  private:
    enum class Container : std::uint8_t { Top, DirMap, Record, Completed };
    enum class Slot : std::uint8_t {
        None,
        Skip,
        Version,
        DevCache,
        LargeFiles,
        Completed,
        Record,
        Mtime,
        Size
    };
    enum class Scalar : std::uint8_t { Null, Number, String, Other };

    bool fail(std::string text) {
        if (error.empty()) error = std::move(text);
        return false;
    }

    bool check_key(std::string_view key) {
        if (auto duplicate = keys_.add_key(key)) return fail(std::move(*duplicate));
        return true;
    }

    // Whether the value now starting belongs to an undeclared key.
    bool take_skip() {
        if (pending_ != Slot::Skip) return false;
        pending_ = Slot::None;
        return true;
    }

    bool scalar(std::optional<json::RawNumber> number, Scalar kind) {
        if (skip_depth_ > 0 || take_skip()) return true;
        if (stack_.empty()) return fail("invalid type: expected struct WalkIndex");
        if (stack_.back() == Container::Completed) {
            if (kind != Scalar::String) return fail("invalid type: expected enum Category");
            models::Category category{};
            if (auto read = json::Codec<models::Category>::read(json::Value(*text_), category);
                !read)
                return fail(read.error());
            completed.push_back(category);
            return true;
        }
        const Slot slot = pending_;
        pending_ = Slot::None;
        switch (slot) {
            case Slot::Version: {
                if (kind != Scalar::Number) return fail("invalid type: expected u32");
                auto version = json::whole_number<std::uint32_t>(*number);
                if (!version) return fail(version.error());
                if (*version != 1) return fail("unsupported version");
                seen_version_ = true;
                return true;
            }
            case Slot::Mtime: {
                if (kind != Scalar::Number) return fail("invalid type: expected i64");
                auto mtime = json::whole_number<std::int64_t>(*number);
                if (!mtime) return fail(mtime.error());
                meta_.mtime = *mtime;
                return true;
            }
            case Slot::Size: {
                if (kind == Scalar::Null) {
                    meta_.size.reset();
                    return true;
                }
                if (kind != Scalar::Number) return fail("invalid type: expected u64");
                auto size = json::whole_number<std::uint64_t>(*number);
                if (!size) return fail(size.error());
                meta_.size = *size;
                return true;
            }
            default:
                return fail("invalid type: unexpected value");
        }
    }

    json::KeyTracker keys_;
    json::Nesting nesting_;
    std::unordered_set<std::string> record_extra_;
    std::vector<Container> stack_;
    Slot pending_ = Slot::None;
    std::size_t skip_depth_ = 0;
    DirMap* map_ = nullptr;
    std::string record_key_;
    DirMeta meta_;
    string_t* text_ = nullptr;
    bool seen_mtime_ = false;
    bool seen_size_ = false;
    bool seen_version_ = false;
    bool seen_dirs_ = false;
    bool seen_large_ = false;
    bool done_ = false;
    std::size_t expected_records_ = 0;
};

// Appends compact JSON to a buffer and hands it to the file in large pieces.
class IndexWriter {
  public:
    explicit IndexWriter(platform::AtomicFile& file) : file_(file) {
        buffer_.reserve(kFlushAt * 2);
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
    if (auto made = platform::create_directories(*dir); !made)
        return std::unexpected("create walk-index dir: " + made.error());
    return save_to(*dir / kFileName);
}

std::expected<void, std::string> WalkIndex::save_to(const std::filesystem::path& path) const {
    auto file = platform::AtomicFile::create(path);
    if (!file) return std::unexpected(write_error(file.error()));
    IndexWriter out(*file);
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
    auto st = platform::file_stat(path, true);
    // A FIFO or a device in place of the file would block the load or never end.
    if (!st || st->type != platform::FileType::Regular) return {};
    std::ifstream in;
    std::vector<char> buffer(kFlushAt);
    in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    in.open(path, std::ios::binary);
    if (!in) return {};
    // Records take about 90 bytes of text; the estimate only sizes the maps.
    IndexReader reader(static_cast<std::size_t>(st->size / 90));
    const bool parsed = json::sax_parse(in, reader).has_value();
    if (in.bad()) return {};
    if (!parsed || !reader.complete()) return {};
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
