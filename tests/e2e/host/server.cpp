#include "e2e/host/server.hpp"

#include <httplib.h>
#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "json/strict.hpp"
#include "shell/tray.hpp"

namespace brindle::e2e {

namespace {

using httplib::Request;
using httplib::Response;
using namespace std::chrono_literals;

// How long a request waits for the main thread to take it up.
constexpr auto kMainThreadWait = 60s;
// How long a reply waits for the event streams to write what was emitted before it.
constexpr auto kEventsFirstWait = 5s;
// How long an event stream waits for an event before it writes a comment, which also finds a
// connection the browser has closed.
constexpr auto kStreamIdle = 10s;

bool same_token(const std::string& given, const std::string& token) {
    return given.size() == token.size() &&
           sodium_memcmp(given.data(), token.data(), token.size()) == 0;
}

std::string json_text(std::string_view text) {
    return json::dump(json::Value(json::writable_text(text)));
}

std::string reply_body(const platform::CommandResult& result) {
    return result ? "{\"ok\":" + *result + "}" : "{\"err\":" + json_text(result.error()) + "}";
}

void refuse(Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(why + "\n", "text/plain");
}

// One request's reply and the position of the event log when it was given.
struct PendingReply {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<platform::CommandResult> result;
    std::uint64_t events_before = 0;

    void answer(platform::CommandResult given, std::uint64_t seq) {
        {
            std::lock_guard lock(mutex);
            if (result) return;
            result.emplace(std::move(given));
            events_before = seq;
        }
        answered.notify_all();
    }
    platform::CommandResult wait() {
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return result.has_value(); });
        return *result;
    }
};

// The `CommandReply` of one request: answers once; dropped unanswered, it answers "command
// <name> gave no reply", as the window's bridge does.
class ReplyToRequest {
  public:
    ReplyToRequest(std::shared_ptr<PendingReply> pending, std::shared_ptr<EventLog> events,
                   std::string name)
        : pending_(std::move(pending)), events_(std::move(events)), name_(std::move(name)) {}
    ReplyToRequest(ReplyToRequest&& other) noexcept
        : pending_(std::exchange(other.pending_, nullptr)),
          events_(std::move(other.events_)),
          name_(std::move(other.name_)) {}
    ReplyToRequest& operator=(ReplyToRequest&&) = delete;
    ~ReplyToRequest() {
        if (pending_)
            pending_->answer(std::unexpected("command " + name_ + " gave no reply"),
                             events_->next_seq());
    }

    void operator()(platform::CommandResult result) {
        if (auto pending = std::exchange(pending_, nullptr))
            pending->answer(std::move(result), events_->next_seq());
    }

  private:
    std::shared_ptr<PendingReply> pending_;
    std::shared_ptr<EventLog> events_;
    std::string name_;
};

// One server-sent event: its name, and the payload as data lines (JSON text has none of its
// own, but a line break must never end the event early).
std::string frame(const EventLog::Event& event) {
    std::string text = "event: " + event.name + "\n";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = event.payload_json.find('\n', start);
        text += "data: " + event.payload_json.substr(start, end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return text + "\n";
}

}  // namespace

std::string make_token() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

LoopbackServer::LoopbackServer(platform::AppHandle app, app::CommandDispatcher dispatcher,
                               std::shared_ptr<LoopbackDesktop> desktop,
                               std::shared_ptr<EventLog> events,
                               std::shared_ptr<const manifest::AppContext> context,
                               std::string token)
    : app_(std::move(app)),
      dispatcher_(std::move(dispatcher)),
      desktop_(std::move(desktop)),
      events_(std::move(events)),
      context_(std::move(context)),
      token_(std::move(token)),
      server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::~LoopbackServer() = default;

std::expected<int, std::string> LoopbackServer::bind() {
    // A stream holds a worker for its life: room for a few pages and their commands.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_->set_payload_max_length(64 * 1024 * 1024);
    const int port = server_->bind_to_any_port("127.0.0.1");
    if (port <= 0) return std::unexpected(std::string("cannot bind 127.0.0.1"));
    host_ = "127.0.0.1:" + std::to_string(port);
    origin_ = "http://" + host_;
    install_routes();
    return port;
}

void LoopbackServer::start() {
    std::thread([server = server_.get()] { server->listen_after_bind(); }).detach();
}

void LoopbackServer::install_routes() {
    // A page of another origin, or one reached through another name (DNS rebinding), gets
    // nothing; a preflight is refused, so no other origin can send a command.
    server_->set_pre_routing_handler([this](const Request& req, Response& res) {
        if (req.get_header_value("Host") != host_) {
            refuse(res, 421, "wrong host");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.has_header("Origin") && req.get_header_value("Origin") != origin_) {
            refuse(res, 403, "wrong origin");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "OPTIONS") {
            refuse(res, 403, "no cross-origin requests");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto authorised = [this](const Request& req) {
        return same_token(req.get_header_value(kTokenHeader), token_);
    };

    server_->Post(R"(/ipc/([^/]+))", [this, authorised](const Request& req, Response& res) {
        if (!authorised(req)) return refuse(res, 403, "no token");
        const std::string name = req.matches[1];
        std::string args = req.body.empty() ? std::string("{}") : req.body;
        auto pending = std::make_shared<PendingReply>();
        auto started = app_.run_on_main_sync(
            [&] {
                ReplyToRequest reply(pending, events_, name);
                // The host has no updater, no process image and no window to drag: what the
                // window's layer answers when it has none of them.
                if (name.starts_with("platform.")) {
                    reply(std::unexpected(std::string("not supported")));
                    return;
                }
                dispatcher_(app_, name, std::move(args), std::move(reply));
            },
            kMainThreadWait);
        if (!started) return refuse(res, 503, started.error());
        const platform::CommandResult result = pending->wait();
        (void)events_->wait_written(pending->events_before, kEventsFirstWait);
        res.set_content(reply_body(result), "application/json");
    });

    server_->Get("/events", [this](const Request& req, Response& res) {
        if (!same_token(req.get_param_value("token"), token_)) return refuse(res, 403, "no token");
        const std::uint64_t stream = events_->open_stream();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [events = events_, stream](std::size_t, httplib::DataSink& sink) {
                const auto batch = events->take(stream, kStreamIdle);
                std::string text;
                for (const auto& event : batch) text += frame(event);
                if (text.empty()) text = ": idle\n\n";
                if (!sink.write(text.data(), text.size())) return false;
                events->wrote(stream);
                return true;
            },
            [events = events_, stream](bool) { events->close_stream(stream); });
    });

    // The test routes answer once what they started has been carried out on the main thread,
    // and after the events it emitted.
    const auto on_main = [this](Response& res, const std::function<platform::CommandResult()>& fn) {
        auto outcome = app_.run_on_main_sync(fn, kMainThreadWait);
        const platform::CommandResult result =
            outcome ? std::move(*outcome)
                    : platform::CommandResult(std::unexpected(outcome.error()));
        (void)events_->wait_written(events_->next_seq(), kEventsFirstWait);
        res.set_content(reply_body(result), "application/json");
    };
    server_->Post("/test/window-shown",
                  [this, authorised, on_main](const Request& req, Response& res) {
                      if (!authorised(req)) return refuse(res, 403, "no token");
                      on_main(res, [this]() -> platform::CommandResult {
                          auto tray = desktop_->tray();
                          if (!tray) return std::unexpected(std::string("no status item"));
                          tray->choose(app_, std::string(shell::kMenuOpenId));
                          return std::string("null");
                      });
                  });
    server_->Post("/test/calls", [this, authorised, on_main](const Request& req, Response& res) {
        if (!authorised(req)) return refuse(res, 403, "no token");
        on_main(res, [this]() -> platform::CommandResult {
            json::Value calls = json::Value::object();
            const auto window = desktop_->main_window();
            calls["window"] = json::Value::array();
            for (const std::string& call : window->calls()) calls["window"].push_back(call);
            calls["windowVisible"] = window->visible();
            calls["statusItem"] = json::Value::array();
            calls["tooltip"] = nullptr;
            if (auto tray = desktop_->tray()) {
                for (const std::string& call : tray->calls()) calls["statusItem"].push_back(call);
                if (auto tooltip = tray->tooltip())
                    calls["tooltip"] = json::writable_text(*tooltip);
            }
            return json::dump(calls);
        });
    });
    // Events sent through the application's own sink as the back end's threads send them, for
    // the interface's figures: {"events":[{"name":N,"payload":P}...],"intervalMs":I}; the n-th
    // `scan_item_found` leaves I × n milliseconds after the first, the others right after the
    // event before them. Answers once the last has been emitted.
    server_->Post("/test/emit", [this, authorised](const Request& req, Response& res) {
        if (!authorised(req)) return refuse(res, 403, "no token");
        auto body = json::parse(req.body);
        if (!body || !body->is_object()) return refuse(res, 400, "not a JSON object");
        const auto member = [](const json::Value& object,
                               std::string_view key) -> const json::Value* {
            auto found = json::record_member(object, key);
            return found ? *found : nullptr;
        };
        const json::Value* list = member(*body, "events");
        const json::Value* interval = member(*body, "intervalMs");
        if (list == nullptr || !list->is_array() || interval == nullptr ||
            !interval->is_number_unsigned())
            return refuse(res, 400, "events and intervalMs expected");
        std::vector<std::pair<std::string, std::string>> texts;
        for (const json::Value& event : *list) {
            const json::Value* name = event.is_object() ? member(event, "name") : nullptr;
            const json::Value* payload = event.is_object() ? member(event, "payload") : nullptr;
            if (name == nullptr || !name->is_string() || payload == nullptr)
                return refuse(res, 400, "each event needs a name and a payload");
            texts.emplace_back(name->get<std::string>(), json::dump(*payload));
        }
        const auto step = std::chrono::milliseconds(interval->get<std::uint64_t>());
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t found = 0;
        for (const auto& [name, payload] : texts) {
            if (name == "scan_item_found" && found++ > 0)
                std::this_thread::sleep_until(start + step * (found - 1));
            app_.emit(name, payload);
        }
        res.set_content("{\"ok\":null}", "application/json");
    });
    server_->Post("/test/quit", [this, authorised](const Request& req, Response& res) {
        if (!authorised(req)) return refuse(res, 403, "no token");
        // Late enough for this answer to leave; the process ends on the main thread as the
        // menu's "Quit" ends it.
        (void)app_.run_on_main_after(200ms, [this] {
            if (auto tray = desktop_->tray()) tray->choose(app_, std::string(shell::kMenuQuitId));
        });
        res.set_content("{\"ok\":null}", "application/json");
    });

    server_->Get(R"(/.*)", [this](const Request& req, Response& res) {
        const std::string key = req.path == "/" ? std::string("/index.html") : req.path;
        struct Found {
            std::string mime_type;
            std::string bytes;
        };
        auto found = app_.run_on_main_sync(
            [&]() -> std::optional<Found> {
                const manifest::AssetEntry* entry = context_->assets.find(key);
                if (entry == nullptr) return std::nullopt;
                auto bytes = context_->assets.get(key);
                if (!bytes) return std::nullopt;
                return Found{std::string(entry->mime_type), std::move(*bytes)};
            },
            kMainThreadWait);
        if (!found) return refuse(res, 503, found.error());
        if (!*found) return refuse(res, 404, "not found");
        res.set_header("Cache-Control", "no-store");
        res.set_content(std::move((*found)->bytes), (*found)->mime_type);
    });
}

}  // namespace brindle::e2e
