#include "platform/cpu_ticks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>

namespace brindle::platform {

std::optional<CpuTicks> parse_proc_stat(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (!line.starts_with("cpu ")) return std::nullopt;
    // user nice system idle iowait irq softirq steal (guest time is already inside user).
    std::array<std::uint64_t, 8> v{};
    size_t count = 0;
    const char* p = line.data() + 3;
    const char* end = line.data() + line.size();
    while (count < v.size()) {
        while (p < end && *p == ' ') ++p;
        if (p == end) break;
        auto [next, ec] = std::from_chars(p, end, v[count]);
        if (ec != std::errc()) return std::nullopt;
        p = next;
        ++count;
    }
    if (count < 4) return std::nullopt;
    return CpuTicks{v[0], v[1], v[2] + v[5] + v[6] + v[7], v[3] + v[4]};
}

std::optional<CpuTicks> read_cpu_ticks() {
    int fd = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    // The first line is all that is needed and always fits.
    std::array<char, 512> buffer;
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (n <= 0) return std::nullopt;
    return parse_proc_stat(std::string_view(buffer.data(), static_cast<size_t>(n)));
}

}  // namespace brindle::platform
