#include "platform/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "paths/components.hpp"
#include "paths/text.hpp"
#include "platform/clock.hpp"
#include "platform/dir_listing.hpp"
#include "platform/file_stat.hpp"
#include "platform/files.hpp"
#include "platform/remove_tree.hpp"
#include "platform/trash_dir.hpp"
#include "text/lossy.hpp"

namespace brindle::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr int kMaxNameAttempts = 10000;

// Why a trash could not take the item: an errno, or a refusal in words.
struct TrashError {
    int error = 0;
    std::string text;  // set for a refusal
    // The refused folder in the trash ("files", "info"); empty for the trash folder itself.
    std::string folder;
    std::string message() const { return text.empty() ? os_error_text(error) : text; }
};

std::string refused_link_text(std::string_view folder) {
    return "Refused: the Trash folder's \"" + std::string(folder) + "\" is a symbolic link";
}

// Opens (making it with mode 0700 when missing) the folder `name` below `parent_fd` as a real
// directory, never through a link.
std::expected<int, TrashError> open_trash_folder(int parent_fd, const char* name,
                                                 std::string_view label) {
    if (::mkdirat(parent_fd, name, 0700) != 0 && errno != EEXIST) {
        return std::unexpected(TrashError{errno, {}, {}});
    }
    struct stat st {};
    if (::fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        return std::unexpected(TrashError{ELOOP, refused_link_text(label), std::string(label)});
    }
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(TrashError{errno, {}, {}});
    return fd;
}

std::string deletion_date_text() {
    const std::time_t now = static_cast<std::time_t>(now_unix_seconds());
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

// The name to try at `attempt` (1 first): the item's name, with ".N" from the second attempt,
// cut so that NAME.trashinfo fits a file name: never inside a character of a name that is valid
// UTF-8; a name that is not has no characters to keep whole and is cut at the byte limit.
std::string candidate_name(std::string_view name, int attempt) {
    const std::string suffix = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    const std::size_t room = NAME_MAX - kInfoSuffix.size() - suffix.size();
    std::size_t keep = std::min(name.size(), room);
    if (keep < name.size() && text::is_valid_utf8(name)) {
        // A valid name starts with a lead byte, and no character is as long as `room`.
        while (keep > 1 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return std::string(name.substr(0, keep)) + suffix;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Moves `item` into the trash folder open at `trash_fd`, whose info file records `info_path`.
std::expected<TrashedEntry, TrashError> trash_into(int trash_fd, const TrashItem& item,
                                                   std::string_view info_path,
                                                   const TrashHooks& hooks) {
    struct stat st {};
    auto files_fd = open_trash_folder(trash_fd, "files", "files");
    if (!files_fd) return std::unexpected(files_fd.error());
    Fd files(*files_fd);
    auto info_fd = open_trash_folder(trash_fd, "info", "info");
    if (!info_fd) return std::unexpected(info_fd.error());
    const Fd info(*info_fd);

    const std::string content = "[Trash Info]\nPath=" + trash_info_path_text(info_path) +
                                "\nDeletionDate=" + deletion_date_text() + "\n";
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string candidate = candidate_name(item.name, attempt);
        const std::string info_name = candidate + std::string(kInfoSuffix);
        // The exclusive create is the reservation: two trashers never get the same name.
        const Fd reserved(::openat(info.get(), info_name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!reserved.ok()) {
            if (errno == EEXIST) continue;
            return std::unexpected(TrashError{errno, {}, {}});
        }
        if (!write_all(reserved.get(), content)) {
            const int error = errno;
            ::unlinkat(info.get(), info_name.c_str(), 0);
            return std::unexpected(TrashError{error, {}, {}});
        }
        if (hooks.between_steps) hooks.between_steps();
        const char* from = item.name.c_str();
        if (::renameat2(item.parent_fd, from, files.get(), candidate.c_str(), RENAME_NOREPLACE) ==
            0) {
            return TrashedEntry{std::move(files), candidate};
        }
        int error = errno;
        if (error == EINVAL) {
            // A file system without RENAME_NOREPLACE: look first, then rename.
            if (::fstatat(files.get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                error = EEXIST;
            } else if (::renameat(item.parent_fd, from, files.get(), candidate.c_str()) == 0) {
                return TrashedEntry{std::move(files), candidate};
            } else {
                error = errno;
            }
        }
        ::unlinkat(info.get(), info_name.c_str(), 0);
        if (error != EEXIST) return std::unexpected(TrashError{error, {}, {}});
    }
    return std::unexpected(TrashError{EEXIST, {}, {}});
}

// The top directory of the mount that holds `dir` (canonical): the highest ancestor on the same
// mount.
std::optional<fs::path> mount_top(const fs::path& dir) {
    const auto key = mount_key(AT_FDCWD, dir.c_str());
    if (!key) return std::nullopt;
    fs::path top = dir;
    while (top != top.root_path()) {
        const fs::path up = top.parent_path();
        const auto up_key = mount_key(AT_FDCWD, up.c_str());
        if (!up_key || *up_key != *key) break;
        top = up;
    }
    return top;
}

// A path as the texts give it.
std::string shown(const fs::path& path) { return text::lossy_utf8(path.native()); }

// The mount the folder `dir` is on, links followed, or would be on once made: that of its
// nearest existing ancestor. None when no ancestor can be looked at.
std::optional<std::uint64_t> volume_of(const fs::path& dir) {
    for (fs::path at = dir;; at = at.parent_path()) {
        if (auto real = real_path(at)) return mount_key(AT_FDCWD, real->c_str());
        if (at == at.parent_path()) return std::nullopt;
    }
}

// The user's Trash folder `trash` of `home` resolved once and opened as the Trash scan reaches
// it (`open_place`): from the home when it lies there, else from "/", a link on the way followed
// only where it leads to `reached`.
std::expected<OpenedPlace, PlaceFailure> reach_user_trash(const fs::path& trash,
                                                          const fs::path& home,
                                                          std::optional<PlaceIdentity> reached) {
    const std::string text = paths::with_single_separators(trash.native());
    const std::string home_text = paths::with_single_separators(home.native());
    const bool in_home = home_text != "/" && text != home_text && paths::is_within(text, home_text);
    const std::string base = in_home ? home_text : "/";
    return open_place(base, std::string_view(text).substr(base.size() + (in_home ? 1 : 0)),
                      reached);
}

// Why the user's Trash `trash` is not reached for a move: a link on the way that is not
// followed, or a way that leads elsewhere than the Trash scan reached or nowhere; none for
// another failure.
std::optional<std::string> user_trash_refusal(const fs::path& trash, const PlaceFailure& failure) {
    if (failure.elsewhere) return "Refused: " + std::string(kTrashElsewhereText);
    if (failure.nowhere)
        return "Refused: " +
               std::string(failure.error == ELOOP ? kTrashLoopText : kTrashNowhereText);
    if (!failure.link) return std::nullopt;
    if (*failure.link == paths::with_single_separators(trash.native()))
        return "Refused: the Trash folder is a symbolic link";
    return "Refused: the Trash folder goes through a symbolic link: " +
           text::lossy_utf8(*failure.link);
}

// The start of every text of a volume with no Trash this user can use.
std::string no_volume_trash_text(const fs::path& top) {
    return "cannot move to the Trash: no Trash on the volume of " + shown(top) + ": ";
}

// " (os error N)", after a cause said in words.
std::string os_error_suffix(int error) { return " (os error " + std::to_string(error) + ")"; }

// Why `dir` cannot be this user's trash folder on the volume mounted at `top`, in words; none
// when it can.
std::optional<std::string> unusable_trash_folder(const fs::path& dir, const fs::path& top) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return shown(dir) + ": " + os_error_text(errno);
    if (S_ISLNK(st.st_mode)) return shown(dir) + " is a symbolic link" + os_error_suffix(ELOOP);
    if (!S_ISDIR(st.st_mode)) return shown(dir) + " is not a folder" + os_error_suffix(ENOTDIR);
    if (st.st_uid != ::getuid())
        return shown(dir) + " belongs to another user" + os_error_suffix(EACCES);
    // A rename never crosses mounts: a trash mounted on its own takes nothing from this volume.
    const auto own = mount_key(AT_FDCWD, dir.c_str());
    const auto volume = mount_key(AT_FDCWD, top.c_str());
    if (!own || !volume || *own != *volume)
        return shown(dir) + " is on a volume of its own" + os_error_suffix(EXDEV);
    return std::nullopt;
}

// This user's trash folder on the volume mounted at `top`, made (mode 0700) when missing:
// `$topdir/.Trash/$uid` when `$topdir/.Trash` is a real folder with the sticky bit and that one
// is usable, else `$topdir/.Trash-$uid`; or, when neither is, why not (of the second) in words.
std::expected<fs::path, std::string> volume_trash(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    const fs::path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const fs::path mine = shared / uid;
        (void)::mkdir(mine.c_str(), 0700);
        if (!unusable_trash_folder(mine, top)) return mine;
    }
    const fs::path own = top / (".Trash-" + uid);
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected("cannot make " + shown(own) + ": " + os_error_text(errno));
    if (auto unusable = unusable_trash_folder(own, top)) return std::unexpected(*unusable);
    return own;
}

// What a failed move into the volume's trash folder `trash` says.
std::string volume_trash_failure(const fs::path& top, const fs::path& trash,
                                 const TrashError& error) {
    if (error.error == ELOOP) {
        const fs::path link = error.folder.empty() ? trash : trash / error.folder;
        return no_volume_trash_text(top) + shown(link) + " is a symbolic link" +
               os_error_suffix(ELOOP);
    }
    if (error.error == EXDEV)
        return no_volume_trash_text(top) + shown(trash / "files") + " is on a volume of its own" +
               os_error_suffix(EXDEV);
    return "cannot move to the Trash: " + shown(trash) + ": " + os_error_text(error.error);
}

}  // namespace

std::string trash_info_path_text(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            text += c;
        } else {
            text += '%';
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        }
    }
    return text;
}

std::expected<TrashedEntry, std::string> move_to_trash(const TrashItem& item, const fs::path& home,
                                                       std::optional<PlaceIdentity> trash_reached,
                                                       const TrashHooks& hooks) {
    if (system_path(item.name) == nullptr || item.name.empty() || item.name == "." ||
        item.name == ".." || item.name.find('/') != std::string::npos)
        return std::unexpected(os_error_text(EINVAL));
    struct stat st {};
    if (::fstatat(item.parent_fd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(os_error_text(errno));
    // A mount point cannot be moved; asked first, so no trash folder is made for it anywhere.
    if (is_mount_point(item.parent_fd, item.name)) return std::unexpected(os_error_text(EBUSY));

    // The user's Trash is reached as the Trash scan reached it: a link on the way that leads
    // elsewhere refuses the move, whichever Trash would take it.
    const fs::path user_trash = user_trash_dir(home);
    auto reached = reach_user_trash(user_trash, home, trash_reached);
    if (!reached)
        if (auto refusal = user_trash_refusal(user_trash, reached.error()))
            return std::unexpected(std::move(*refusal));
    // The Trash of the item's own volume first: a rename never crosses mounts, and the user's
    // Trash on another one (its disk full, say) is then never touched.
    const auto item_volume = mount_key(item.parent_fd, "");
    const auto user_volume = reached ? mount_key(reached->fd.get(), "") : volume_of(user_trash);
    if (!item_volume || !user_volume || *item_volume == *user_volume) {
        if (!reached) {
            if (platform::create_directories(user_trash.parent_path()))
                (void)::mkdir(user_trash.c_str(), 0700);
            reached = reach_user_trash(user_trash, home, trash_reached);
        }
        if (!reached)
            if (auto refusal = user_trash_refusal(user_trash, reached.error()))
                return std::unexpected(std::move(*refusal));
        if (!reached) return std::unexpected(os_error_text(reached.error().error));
        auto moved =
            trash_into(reached->fd.get(), item, paths::with_single_separators(item.path), hooks);
        if (moved) return std::move(*moved);
        if (moved.error().error != EXDEV) return std::unexpected(moved.error().message());
    }

    // Another mount: that volume's own trash, or nothing.
    const auto top = mount_top(item.real_parent);
    if (!top) {
        return std::unexpected(no_volume_trash_text(item.real_parent) +
                               "its volume cannot be looked at" + os_error_suffix(EXDEV));
    }
    // A trash at the top of the system's own volume would be a folder in "/", which a link
    // planted there could send anywhere; that volume's trash is the user's.
    if (*top == top->root_path()) {
        return std::unexpected(no_volume_trash_text(*top) +
                               "a Trash is never made at the top of the system's volume" +
                               os_error_suffix(EXDEV));
    }
    const auto trash = volume_trash(*top);
    if (!trash) return std::unexpected(no_volume_trash_text(*top) + trash.error());
    const std::string relative = (item.real_parent / item.name).lexically_relative(*top).native();
    auto opened = open_directory_without_links(*trash);
    if (!opened)
        return std::unexpected(
            volume_trash_failure(*top, *trash, TrashError{opened.error(), {}, {}}));
    auto moved = trash_into(opened->get(), item, relative, hooks);
    if (moved) return std::move(*moved);
    return std::unexpected(volume_trash_failure(*top, *trash, moved.error()));
}

std::expected<TrashedEntry, std::string> move_to_trash(const fs::path& path, const fs::path& home,
                                                       std::optional<PlaceIdentity> trash_reached,
                                                       const TrashHooks& hooks) {
    const std::string item(paths::without_trailing_separators(path.native()));
    if (system_path(item) == nullptr) return std::unexpected(os_error_text(EINVAL));
    const auto name = paths::last_component(item);
    const auto parent = paths::parent(item);
    if (!name || *name == ".." || !parent) return std::unexpected(os_error_text(EBUSY));
    const auto real_parent = real_path(*parent);
    if (!real_parent) return std::unexpected(os_error_text(errno));
    auto folder = open_directory_without_links(*real_parent);
    if (!folder) return std::unexpected(os_error_text(folder.error()));
    return move_to_trash(TrashItem{folder->get(), std::string(*name), item, *real_parent}, home,
                         trash_reached, hooks);
}

std::expected<OpenTrash, std::string> OpenTrash::open(const fs::path& trash, const fs::path& home,
                                                      std::optional<PlaceIdentity> reached) {
    if (system_path(trash) == nullptr) return std::unexpected(error_text(EINVAL));
    // Resolved once, a link the user made at the Trash or above it followed as the Trash scan
    // followed it; below it nothing is.
    auto folder = reach_user_trash(trash, home, reached);
    if (!folder && folder.error().elsewhere)
        return std::unexpected(std::string(kTrashElsewhereText));
    if (!folder && folder.error().nowhere)
        return std::unexpected(
            std::string(folder.error().error == ELOOP ? kTrashLoopText : kTrashNowhereText));
    if (!folder) return std::unexpected(error_text(folder.error().error));
    OpenTrash opened;
    opened.trash_ = std::move(folder->fd);
    for (auto [name, fd] : {std::pair{"files", &opened.files_}, std::pair{"info", &opened.info_}}) {
        *fd = Fd(
            ::openat(opened.trash_.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd->ok() && errno != ENOENT)
            return std::unexpected(error_text(folder_open_error(opened.trash_.get(), name)));
    }
    return opened;
}

std::expected<std::vector<std::string>, std::string> OpenTrash::entry_names() const {
    return platform::entry_names(files_.get());
}

void OpenTrash::remove_info(std::string_view name) const {
    if (!info_.ok()) return;
    const std::string info = std::string(name) + std::string(kInfoSuffix);
    (void)::unlinkat(info_.get(), info.c_str(), 0);
}

void OpenTrash::remove_leftovers(std::int64_t now) const {
    if (auto infos = platform::entry_names(info_.get())) {
        for (const std::string& name : *infos) {
            std::string_view entry = name;
            struct stat st {};
            if (entry.ends_with(kInfoSuffix) && entry.size() > kInfoSuffix.size() && files_.ok()) {
                entry.remove_suffix(kInfoSuffix.size());
                const std::string partner(entry);
                if (::fstatat(files_.get(), partner.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    continue;
            }
            // A move to the Trash reserves its name here first and brings its file a moment
            // later. A stamp far ahead of the clock is no move under way.
            if (::fstatat(info_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                std::abs(now - static_cast<std::int64_t>(st.st_mtim.tv_sec)) < kReservationSeconds)
                continue;
            (void)remove_tree(info_.get(), name);
        }
    }
    const Fd expunged(
        ::openat(trash_.get(), "expunged", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!expunged.ok()) return;
    if (auto names = platform::entry_names(expunged.get())) {
        for (const std::string& name : *names) (void)remove_tree(expunged.get(), name);
    }
}

}  // namespace brindle::platform
