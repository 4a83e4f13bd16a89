#include "support/threads.hpp"

#include <system_error>
#include <utility>

namespace brindle::testing {

platform::ThreadStarter JoinedThreads::starter() {
    return [this](platform::Task body) -> std::expected<void, std::string> {
        std::lock_guard lock(mutex_);
        try {
            threads_.emplace_back(std::move(body));
        } catch (const std::system_error& error) {
            return std::unexpected(error.code().message());
        }
        return {};
    };
}

void JoinedThreads::join() {
    for (;;) {
        std::vector<std::thread> started;
        {
            std::lock_guard lock(mutex_);
            started.swap(threads_);
        }
        if (started.empty()) return;
        for (std::thread& thread : started) thread.join();
    }
}

}  // namespace brindle::testing
