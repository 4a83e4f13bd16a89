#include "scanner/walk_roots.hpp"

#include <optional>
#include <utility>

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/file_stat.hpp"
#include "scanner/util.hpp"

namespace brindle::scanner {
namespace {

// `path` relative to `base` when it lies strictly under it (both with single separators).
std::optional<std::string_view> strictly_below(std::string_view path, std::string_view base) {
    if (path == base || !paths::is_within(path, base)) return std::nullopt;
    return path.substr(base == "/" ? 1 : base.size() + 1);
}

}  // namespace

WalkRoots::WalkRoots(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
    canonical_.reserve(roots_.size());
    for (const std::filesystem::path& root : roots_) {
        // A root that is not a folder is an item of its own, a link as much as a file: only its
        // folder is resolved, so a link to a file stays apart from the file it names.
        const auto st = platform::file_stat(root, true);
        std::filesystem::path canonical;
        if ((st && st->type == platform::FileType::Directory) || !root.has_filename())
            canonical = util::canonical_or_same(root);
        else
            canonical = util::canonical_or_same(root.parent_path()) / root.filename();
        canonical_.push_back(paths::with_single_separators(canonical.native()));
    }
}

std::string WalkRoots::canonical_path(std::size_t i, std::string_view rel) const {
    std::string path = canonical_[i];
    if (rel.empty()) return path;
    if (path != "/") path.push_back('/');
    path.append(rel);
    return path;
}

bool WalkRoots::begin(std::size_t i) {
    current_ = i;
    later_below_.clear();
    dealt_below_.clear();
    const std::string& base = canonical_[i];
    if (dealt_.contains(base)) return false;
    bool under_later = false;
    for (std::size_t j = i + 1; j < canonical_.size(); ++j) {
        if (auto rel = strictly_below(canonical_[j], base)) later_below_.emplace_back(*rel);
        under_later = under_later || paths::is_within(base, canonical_[j]);
    }
    for (const std::string& dealt : dealt_)
        if (auto rel = strictly_below(dealt, base)) dealt_below_.emplace_back(*rel);
    if (under_later) dealt_.insert(base);
    return true;
}

bool WalkRoots::is_dealt_below(std::string_view rel) const {
    for (const std::string& dealt : dealt_below_)
        if (dealt == rel) return true;
    return false;
}

void WalkRoots::note_later(std::string_view rel) {
    for (const std::string& later : later_below_) {
        if (later == rel) {
            dealt_.insert(canonical_path(current_, rel));
            return;
        }
    }
}

std::vector<std::size_t> WalkRoots::owners(std::span<const models::ScanItem> items,
                                           const Reaches& reaches) const {
    std::vector<std::string> texts;
    std::vector<std::size_t> depths;
    for (const std::filesystem::path& root : roots_) {
        texts.push_back(paths::path_text(root.native()));
        depths.push_back(paths::components(texts.back()).size());
    }
    std::vector<std::size_t> owner(items.size(), roots_.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::string& path = items[k].path;
        std::vector<std::string_view> parts;
        for (std::size_t i = 0; i < roots_.size(); ++i) {
            if (!paths::is_within(path, texts[i])) continue;
            // The first root it lies under owns it unless a later one's walk alone reaches it.
            if (roots_.size() == 1) {
                owner[k] = i;
                break;
            }
            if (parts.empty()) parts = paths::components(path);
            if (reaches(std::span<const std::string_view>(parts).subspan(depths[i]))) {
                owner[k] = i;
                break;
            }
            if (owner[k] == roots_.size()) owner[k] = i;
        }
    }
    return owner;
}

bool ReportedPaths::add_native(std::string_view native) {
    // NUL never stands in a path, so the raw form cannot meet a text form.
    if (!paths::text_is_exact(native))
        return paths_.insert(std::string(1, '\0') + paths::with_single_separators(native)).second;
    return paths_.insert(paths::with_single_separators(native)).second;
}

bool ReportedPaths::add(const models::ScanItem& item) {
    if (!item.is_deletable) return true;
    return paths_.insert(paths::with_single_separators(item.path)).second;
}

}  // namespace brindle::scanner
