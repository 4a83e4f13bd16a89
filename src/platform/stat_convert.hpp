#pragma once

#include <sys/stat.h>

#include "platform/file_stat.hpp"

namespace brindle::platform {

// `FileType` of a `st_mode`.
inline FileType file_type_of(mode_t mode) {
    if (S_ISREG(mode)) return FileType::Regular;
    if (S_ISDIR(mode)) return FileType::Directory;
    if (S_ISLNK(mode)) return FileType::Symlink;
    return FileType::Other;
}

// `FileStat` of a `struct stat`.
inline FileStat to_file_stat(const struct stat& st) {
    FileStat out;
    out.type = file_type_of(st.st_mode);
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    out.mtime_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    out.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 +
                   static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    return out;
}

}  // namespace brindle::platform
