/*
 * Checks the custom scheme that feeds the embedded asset table into the shared test desktop's
 * view. The page's URL must be on the scheme, and a fetched asset must arrive with status 200, its
 * table MIME type, no content-security-policy header and exactly the table's bytes. A missing path
 * must give 404. Module scripts must run and the stylesheet must apply.
 */
#include "gtk/asset_scheme.hpp"

#include <gtest/gtest.h>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using testing::gtk::Json;
using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;
using namespace std::chrono_literals;

TEST(AssetScheme, ServesTheTableWithoutPolicy) {
    auto& shared = SharedDesktop::get();
    const Json page = shared.eval(
        "const r = await fetch('/index.html');"
        "return [r.status, r.headers.get('content-type'), r.headers.get('content-security-policy'),"
        "        await r.text()];");
    EXPECT_EQ(std::string(webkit_web_view_get_uri(shared.view())),
              "brindle://localhost/index.html");
    EXPECT_EQ(page[0], 200);
    EXPECT_EQ(page[1], "text/html");
    EXPECT_TRUE(page[2].is_null());
    // The body is compared with the table's own entry for the same key, not with a fixed text.
    EXPECT_EQ(page[3], *shared.desktop().options().context->assets.get("/index.html"));
    const Json missing =
        shared.eval("const r = await fetch('/assets/missing.js'); return [r.status, r.ok];");
    EXPECT_EQ(missing, Json::parse("[404, false]"));
}

TEST(AssetScheme, ModuleScriptsRunAndTheStylesheetApplies) {
    auto& shared = SharedDesktop::get();
    ASSERT_TRUE(testing::gtk::wait_loaded(shared.view()));
    // The module marks the document with `data-module` "ran". Polling for up to 20 s tolerates it
    // running after the load is reported.
    ASSERT_TRUE(spin_until(
        [&] {
            auto ran = testing::gtk::run_script(
                shared.view(), "return document.documentElement.dataset.module ?? null;");
            return ran && *ran == "\"ran\"";
        },
        20s));
    EXPECT_EQ(shared.eval("return getComputedStyle(document.getElementById('probe')).color;"),
              "rgb(1, 2, 3)");
}

}  // namespace
}  // namespace brindle::gtk
