/*
 * Drives the page's `window.__ipc` shim and the native message handler through the shared
 * desktop's view. The tests cover invoke replies and error texts, listeners and event order
 * relative to replies, what the handler refuses before dispatch, lossy text that is not UTF-8, and
 * event names and payloads passed as data rather than script. Each check evaluates a script in the
 * page and compares its JSON result.
 */
#include "gtk/bridge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using testing::gtk::Json;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

TEST(Bridge, InvokeRoundTripAndErrorText) {
    auto& shared = SharedDesktop::get();
    EXPECT_EQ(shared.eval("return window.__ipc.label + ' ' + window.__ipc.inApp;"), "main true");
    EXPECT_EQ(shared.eval("return await window.__ipc.invoke('echo', {a: [1, 'x']});"),
              Json::parse(R"({"a":[1,"x"]})"));
    // An invoke without arguments sends an empty object, which echo returns unchanged.
    EXPECT_EQ(shared.eval("return await window.__ipc.invoke('echo');"), Json::object());
    // A failed command rejects with an Error whose message keeps quotes and angle brackets exactly
    // as given.
    EXPECT_EQ(shared.eval("try { await window.__ipc.invoke('fail', {}); return 'resolved'; }"
                          "catch (e) { return [e instanceof Error, e.message]; }"),
              Json::parse(R"([true, "it failed: \"quoted\" <b>"])"));
    EXPECT_EQ(shared.eval("try { await window.__ipc.invoke('dropped', {}); return 'resolved'; }"
                          "catch (e) { return e.message; }"),
              "command dropped gave no reply");
}

// Two listeners on one event each see every event, in the order they were added, and all three
// events arrive before the reply resolves. Calling `stop` twice must not throw, or the script
// would fail.
TEST(Bridge, EventsFromAnotherThreadArriveInOrderBeforeTheReply) {
    auto& shared = SharedDesktop::get();
    const Json seen = shared.eval(
        "const log = [];"
        "const stop = await window.__ipc.listen('tick', (p) => log.push(p.n));"
        "const second = await window.__ipc.listen('tick', (p) => log.push(p.n * 10));"
        "const reply = await window.__ipc.invoke('three_events', {});"
        "const atReply = log.slice();"
        "stop(); stop(); second();"
        "return [atReply, reply];");
    EXPECT_EQ(seen, Json::parse(R"([[1, 10, 2, 20, 3, 30], {"done": true}])"));
}

// Events queued on the main thread leave before a reply given there at once.
TEST(Bridge, AnInlineReplyWaitsBehindQueuedEvents) {
    auto& shared = SharedDesktop::get();
    const Json seen = shared.eval(
        "const log = [];"
        "const stop = await window.__ipc.listen('tick', (p) => log.push(p.n));"
        "const reply = await window.__ipc.invoke('events_then_reply', {});"
        "const atReply = log.slice(); stop();"
        "return [atReply, reply];");
    EXPECT_EQ(seen, Json::parse(R"([[1, 2, 3], {"done": true}])"));
}

// What the page posts straight to the handler, past the shim: what cannot be dispatched as it
// is, is refused with its reason and never dispatched ("echo" would answer).
TEST(Bridge, TheMessageBoundaryRefusesWhatCannotBeDispatched) {
    auto& shared = SharedDesktop::get();
    struct Case {
        const char* body;
        const char* error;
    };
    // The cases cover bodies that are not objects (including an array shaped like a command), a
    // name that is missing, not a string or holding NUL, arguments that form a cycle, and a body
    // over the size limit.
    const std::vector<Case> cases = {
        {"42", "the message is not an object"},
        {"'echo'", "the message is not an object"},
        {"null", "the message is not an object"},
        {"['echo', {}]", "the message is not an object"},
        {"{args: {}}", "the command name is not a string without NUL"},
        {"{cmd: 7, args: {}}", "the command name is not a string without NUL"},
        {"{cmd: 'echo\\u0000x', args: {}}", "the command name is not a string without NUL"},
        {"(() => { const a = {}; a.a = a; return {cmd: 'echo', args: a}; })()",
         "the arguments of echo cannot be serialised as JSON"},
        {"{cmd: 'echo', args: {t: 'x'.repeat(16 * 1024 * 1024)}}", "the message is over 16 MiB"},
    };
    // Posting straight to the handler skips the shim. Getting 'dispatched' back would mean a
    // malformed message was accepted.
    for (const auto& c : cases) {
        EXPECT_EQ(shared.eval(std::string("try { await window.webkit.messageHandlers.brindle"
                                          ".postMessage(") +
                              c.body + "); return 'dispatched'; } catch (e) { return e.message; }"),
                  c.error)
            << c.body;
    }
    // A BigInt reaches the native side as nothing at all (WebKit's own conversion drops it), so
    // the page's end refuses it before it is posted.
    EXPECT_EQ(shared.eval("try { await window.__ipc.invoke('echo', {n: 1n}); return 'dispatched'; }"
                          "catch (e) { return e.message; }"),
              "the arguments of echo cannot be serialised as JSON");
    // At the limit it still goes.
    EXPECT_EQ(shared.eval("const t = 'x'.repeat(16 * 1024 * 1024 - 12);"
                          "const r = await window.__ipc.invoke('echo', {t});"
                          "return r.t.length === t.length;"),
              true);
}

// Texts that are not UTF-8 reach the page made lossy, never empty or dropped.
TEST(Bridge, RepliesAndEventsThatAreNotUtf8ArriveLossy) {
    auto& shared = SharedDesktop::get();
    // Invalid bytes in a reply become U+FFFD instead of failing or emptying the reply.
    EXPECT_EQ(shared.eval("return await window.__ipc.invoke('bad_text', {});"), "a\uFFFD\uFFFDb");
    EXPECT_EQ(shared.eval("try { await window.__ipc.invoke('bad_error', {}); return null; }"
                          "catch (e) { return e.message; }"),
              "bad \uFFFD text");
    shared.eval(
        "window.__bad = []; await window.__ipc.listen('bad', (p) => window.__bad.push(p.t));"
        "return null;");
    // The payload is emitted from the native side with a raw byte that is not UTF-8. Delivery is
    // asynchronous, hence the polling for the listener's count.
    shared.desktop().handle().emit("bad", "{\"t\":\"x\xffy\"}");
    ASSERT_TRUE(spin_until([&] {
        auto got = testing::gtk::run_script(shared.view(), "return window.__bad.length;");
        return got && *got == "1";
    }));
    EXPECT_EQ(shared.eval("return window.__bad[0];"), "x\uFFFDy");
}

TEST(Bridge, EventTextsAreArgumentsNotScript) {
    auto& shared = SharedDesktop::get();
    shared.eval(
        "window.__got = []; await window.__ipc.listen(\"it's\", (p) => window.__got.push(p));"
        "return null;");
    // The name contains a quote, and the payload holds text that would close a string and start a
    // statement, plus U+2028. Arriving verbatim, with nothing run, shows both are passed as
    // arguments.
    shared.desktop().handle().emit("it's", R"({"t":"');alert(1);//\u2028"})");
    ASSERT_TRUE(spin_until([&] {
        auto got = testing::gtk::run_script(shared.view(), "return window.__got.length;");
        return got && *got == "1";
    }));
    EXPECT_EQ(shared.eval("return window.__got[0].t;"), "');alert(1);//\u2028");
}

}  // namespace
}  // namespace brindle::gtk
