#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::e2e {

// The events the back end has emitted, in emission order, for the page's event streams. Each
// open stream reads from the position it opened at (events emitted before it are not seen, as
// in the window) and reports how far it has written, so that a command's reply can leave after
// every event emitted before it. Events every stream has written are dropped. Safe on any
// thread.
class EventLog {
  public:
    struct Event {
        std::uint64_t seq = 0;
        std::string name;
        std::string payload_json;
    };

    void append(std::string_view name, std::string_view payload_json);

    // The number the next event will get: every event emitted so far is below it.
    std::uint64_t next_seq() const;

    // Opens a stream at `next_seq`; its id.
    std::uint64_t open_stream();
    void close_stream(std::uint64_t stream);

    // The stream's unwritten events, waiting up to `timeout` for one when there are none; the
    // stream's position moves past those returned.
    std::vector<Event> take(std::uint64_t stream, std::chrono::milliseconds timeout);
    // Records that the stream has written everything `take` gave it.
    void wrote(std::uint64_t stream);

    // Waits until every open stream has written the events below `seq`, or `timeout` has
    // passed; whether they had.
    bool wait_written(std::uint64_t seq, std::chrono::milliseconds timeout);

  private:
    struct Stream {
        std::uint64_t taken = 0;
        std::uint64_t written = 0;
    };
    void trim();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Event> events_;
    std::uint64_t next_seq_ = 0;
    std::uint64_t next_stream_ = 0;
    std::map<std::uint64_t, Stream> streams_;
};

}  // namespace brindle::e2e
