#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "models/scan.hpp"

namespace brindle::scan_cache {

// A value that is only reached through its own plain (non-recursive) mutex.
template <class T>
class Guarded {
  public:
    // Exclusive access to the value for the life of this handle.
    class Locked {
      public:
        explicit Locked(Guarded& owner) : lock_(owner.mutex_), value_(&owner.value_) {}
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

      private:
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Blocks until the mutex is free; the value is locked until the handle goes.
    Locked lock() { return Locked(*this); }

  private:
    std::mutex mutex_;
    T value_{};
};

// The one shared copy of the current scan results, created empty at start and shared through a
// std::shared_ptr for the life of the process.
//
// Lock order: a thread holding `items` may take `summary` or `scanned_at`; no thread takes
// `items` while holding either of the other two, and none holds `summary` and `scanned_at` at
// once. Every change of the results goes through the operations of scan_cache/scan_cache.hpp,
// which hold `items` for the whole change and its file write.
struct AppScanState {
    Guarded<std::vector<models::ScanItem>> items;
    Guarded<std::optional<models::ScanSummary>> summary;
    // Unix seconds of the stored results.
    Guarded<std::optional<std::int64_t>> scanned_at;
    // The running drain's cancel flag; the results operations never touch it.
    std::atomic<bool> cancel{false};
};

}  // namespace brindle::scan_cache
