#include "support/swapper.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <numeric>

namespace brindle::testing {
namespace {

bool exchange(const Swapper::Pair& pair) {
    return ::renameat2(AT_FDCWD, pair.first.c_str(), AT_FDCWD, pair.second.c_str(),
                       RENAME_EXCHANGE) == 0;
}

}  // namespace

Swapper::Swapper(std::vector<Pair> pairs) : pairs_(std::move(pairs)), swaps_(pairs_.size(), 0) {
    thread_ = std::thread([this] {
        while (!stop_.load(std::memory_order_relaxed)) {
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                if (exchange(pairs_[i])) ++swaps_[i];
            }
            started_.store(true, std::memory_order_release);
            // Lets the code under test take the folders' locks between two swaps.
            std::this_thread::yield();
        }
    });
    while (!started_.load(std::memory_order_acquire)) std::this_thread::yield();
}

Swapper::~Swapper() { stop(); }

std::uint64_t Swapper::stop() {
    if (!stopped_) {
        stopped_ = true;
        stop_.store(true, std::memory_order_relaxed);
        thread_.join();
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            if (swaps_[i] % 2 == 1) (void)exchange(pairs_[i]);
        }
    }
    return std::accumulate(swaps_.begin(), swaps_.end(), std::uint64_t{0});
}

}  // namespace brindle::testing
