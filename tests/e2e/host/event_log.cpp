/*
 * Implements EventLog as a sequence-numbered buffer behind one mutex. append stamps each event
 * with next_seq_, and each stream keeps two marks: taken, where take resumes, and written, what it
 * has confirmed through wrote. trim drops events below the lowest written mark. Every change a
 * waiter may block on notifies changed_ after the lock is released.
 */
#include "e2e/host/event_log.hpp"

#include <algorithm>

namespace brindle::e2e {

void EventLog::append(std::string_view name, std::string_view payload_json) {
    {
        std::lock_guard lock(mutex_);
        // The number is taken under the lock, so sequence order is the order events entered the
        // log.
        events_.push_back(Event{next_seq_++, std::string(name), std::string(payload_json)});
        trim();
    }
    changed_.notify_all();
}

std::uint64_t EventLog::next_seq() const {
    std::lock_guard lock(mutex_);
    return next_seq_;
}

std::uint64_t EventLog::open_stream() {
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_stream_++;
    // Both marks start at next_seq_: the stream sees nothing older and holds back no older event
    // from trimming.
    streams_[id] = Stream{next_seq_, next_seq_};
    return id;
}

void EventLog::close_stream(std::uint64_t stream) {
    {
        std::lock_guard lock(mutex_);
        // Removing the stream lifts its hold on trimming, and the notify frees wait_written and
        // any take blocked on it.
        streams_.erase(stream);
        trim();
    }
    changed_.notify_all();
}

std::vector<EventLog::Event> EventLog::take(std::uint64_t stream,
                                            std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!streams_.contains(stream)) return {};
    // Wakes when an event at or past taken exists or the stream is gone; on timeout the loop below
    // returns an empty list.
    changed_.wait_for(lock, timeout, [&] {
        const auto open = streams_.find(stream);
        return open == streams_.end() || next_seq_ > open->second.taken;
    });
    // Looked up again: the stream may have been closed while the lock was let go.
    const auto found = streams_.find(stream);
    if (found == streams_.end()) return {};
    std::vector<Event> taken;
    for (const Event& event : events_)
        if (event.seq >= found->second.taken) taken.push_back(event);
    // For example, taken 3 with events 3 and 4 returns both and moves taken to 5; events between
    // written and taken stay stored but are not sent again.
    found->second.taken = next_seq_;
    return taken;
}

void EventLog::wrote(std::uint64_t stream) {
    {
        std::lock_guard lock(mutex_);
        const auto found = streams_.find(stream);
        if (found == streams_.end()) return;
        // Only events already handed out count as written; any appended since the last take stay
        // pending.
        found->second.written = found->second.taken;
        trim();
    }
    changed_.notify_all();
}

bool EventLog::wait_written(std::uint64_t seq, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // seq 5 needs every open stream to have written events 0–4; with no streams open it holds at
    // once.
    return changed_.wait_for(lock, timeout, [&] {
        return std::ranges::all_of(streams_,
                                   [&](const auto& entry) { return entry.second.written >= seq; });
    });
}

void EventLog::trim() {
    // Starting at next_seq_ means that with no open stream every event is dropped, so events
    // appended then are never seen.
    std::uint64_t oldest = next_seq_;
    for (const auto& [id, stream] : streams_) oldest = std::min(oldest, stream.written);
    while (!events_.empty() && events_.front().seq < oldest) events_.pop_front();
}

}  // namespace brindle::e2e
