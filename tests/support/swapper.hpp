#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

namespace brindle::testing {

// A thread that swaps pairs of names atomically (renameat2 with RENAME_EXCHANGE), one pair after
// the other, as fast as it can until it is stopped: an attacker flipping a folder and a link
// while the code under test works on one of them. Stopping puts every pair back as it was.
class Swapper {
  public:
    using Pair = std::pair<std::filesystem::path, std::filesystem::path>;

    // Starts swapping and returns once the first swap is done.
    explicit Swapper(std::vector<Pair> pairs);
    ~Swapper();
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    // Stops the thread and swaps back what it left swapped; returns how many swaps it made
    // (those of the putting back not counted).
    std::uint64_t stop();

  private:
    std::vector<Pair> pairs_;
    std::vector<std::uint64_t> swaps_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};
    std::thread thread_;
    bool stopped_ = false;
};

}  // namespace brindle::testing
