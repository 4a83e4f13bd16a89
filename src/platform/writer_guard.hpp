#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace brindle::platform {

// Keeps the end of the process away from stored files being written. Every write of a stored
// file holds the guard shared (a `WriteHold`); ending the process takes it exclusively, so the
// process ends between writes, never inside one, and no write starts once the end has begun.
class WriterGuard {
  public:
    WriterGuard() = default;
    WriterGuard(const WriterGuard&) = delete;
    WriterGuard& operator=(const WriterGuard&) = delete;

    // Marks one write in progress on this thread. Once `close` has begun, a new write waits for
    // the process to end and never starts; a thread that already holds the guard may take it
    // again (nested writes) without waiting.
    void acquire();
    void release();

    // Stops new writes and waits for those in progress (other than the calling thread's own) to
    // finish. The guard stays closed: the caller is expected to end the process.
    void close();

    // Lets writes start again after a `close` whose end never came (a restart whose exec
    // failed).
    void reopen();

    // Whether `close` has begun.
    bool closed() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t active_ = 0;
    bool closed_ = false;
};

// The process-wide guard that the atomic writer and every appender hold.
WriterGuard& writer_guard();

// Holds a guard shared for its lifetime; movable, so it can live inside a write in progress.
class WriteHold {
  public:
    explicit WriteHold(WriterGuard& guard = writer_guard());
    WriteHold(WriteHold&& other) noexcept;
    WriteHold& operator=(WriteHold&&) = delete;
    WriteHold(const WriteHold&) = delete;
    WriteHold& operator=(const WriteHold&) = delete;
    ~WriteHold();

    // Lets go before the object ends (after a write has committed).
    void release();

  private:
    WriterGuard* guard_;
};

// Ends the process with `code`: closes `guard` (waiting for writes in progress), ends the
// application's child process groups (`child_groups()`: SIGTERM, then SIGKILL after
// `kChildGroupGrace` for what is left), flushes the standard streams and calls `_exit`, so no
// static destructor runs under a detached thread.
[[noreturn]] void end_process(int code, WriterGuard& guard = writer_guard());

}  // namespace brindle::platform
