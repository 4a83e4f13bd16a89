#include "gtk/bridge.hpp"

#include <gtest/gtest.h>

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
    EXPECT_EQ(shared.eval("return await window.__ipc.invoke('echo');"), Json::object());
    EXPECT_EQ(shared.eval("try { await window.__ipc.invoke('fail', {}); return 'resolved'; }"
                          "catch (e) { return [e instanceof Error, e.message]; }"),
              Json::parse(R"([true, "it failed: \"quoted\" <b>"])"));
    EXPECT_EQ(shared.eval("try { await window.__ipc.invoke('dropped', {}); return 'resolved'; }"
                          "catch (e) { return e.message; }"),
              "command dropped gave no reply");
}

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

TEST(Bridge, EventTextsAreArgumentsNotScript) {
    auto& shared = SharedDesktop::get();
    shared.eval(
        "window.__got = []; await window.__ipc.listen(\"it's\", (p) => window.__got.push(p));"
        "return null;");
    shared.desktop().handle().emit("it's", R"({"t":"');alert(1);//\u2028"})");
    ASSERT_TRUE(spin_until([&] {
        auto got = testing::gtk::run_script(shared.view(), "return window.__got.length;");
        return got && *got == "1";
    }));
    EXPECT_EQ(shared.eval("return window.__got[0].t;"), "');alert(1);//\u2028");
}

}  // namespace
}  // namespace brindle::gtk
