#include "gtk/color_scheme.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gtk/gtk_support.hpp"

namespace brindle::gtk {
namespace {

using testing::gtk::SharedDesktop;
using testing::gtk::spin_until;

constexpr const char* kSettingsXml = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// The appearance portal's settings on the test's session bus, answering `color-scheme` with
// `scheme`; an old portal knows only `Read`, which wraps the value once more.
class FakePortal {
  public:
    FakePortal(std::uint32_t scheme, bool knows_read_one)
        : scheme_(scheme), read_one_(knows_read_one) {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kSettingsXml, nullptr);
        static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
        object_ =
            g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                              node->interfaces[0], &vtable, this, nullptr, nullptr);
        // A real portal may have been started on the test's bus already: it gives way.
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.portal.Desktop",
            static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_REPLACE |
                                            G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT),
            +[](GDBusConnection*, const gchar*, gpointer data) {
                static_cast<FakePortal*>(data)->owned_ = true;
            },
            nullptr, this, nullptr);
        EXPECT_TRUE(spin_until([&] { return owned_; })) << "the portal's name stays taken";
    }
    ~FakePortal() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_object_unref(bus_);
    }

    void change(std::uint32_t scheme) {
        scheme_ = scheme;
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                    "color-scheme", g_variant_new_uint32(scheme)),
                                      nullptr);
    }

  private:
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                        gpointer data) {
        auto& self = *static_cast<FakePortal*>(data);
        GVariant* value = g_variant_new_uint32(self.scheme_);
        if (g_strcmp0(method, "ReadOne") == 0) {
            if (!self.read_one_) {
                g_dbus_method_invocation_return_dbus_error(
                    invocation, "org.freedesktop.DBus.Error.UnknownMethod", "no ReadOne");
                return;
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            return;
        }
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(v)", g_variant_new_variant(value)));
    }

    GDBusConnection* bus_ = nullptr;
    guint object_ = 0;
    guint owner_ = 0;
    std::uint32_t scheme_;
    bool read_one_;
    bool owned_ = false;
};

void set_gtk_prefers_dark(bool dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 dark ? TRUE : FALSE, nullptr);
}

bool gtk_prefers_dark() {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
}

// What the page's stylesheet sees.
bool page_prefers_dark() {
    return SharedDesktop::get().eval(
               "return matchMedia('(prefers-color-scheme: dark)').matches;") == true;
}

TEST(ColorScheme, ThePortalLeadsThenGtksOwnSettingAndWebKitFollows) {
    for (bool read_one : {true, false}) {
        SCOPED_TRACE(read_one ? "ReadOne" : "Read");
        set_gtk_prefers_dark(false);
        std::vector<Appearance> told;
        ColorScheme scheme([&](Appearance appearance) { told.push_back(appearance); });
        EXPECT_EQ(scheme.current(), Appearance::Light);

        {
            FakePortal portal(1, read_one);
            ASSERT_TRUE(spin_until([&] { return scheme.current() == Appearance::Dark; }));
            EXPECT_TRUE(spin_until([] { return gtk_prefers_dark() && page_prefers_dark(); }));

            portal.change(2);
            ASSERT_TRUE(spin_until([&] { return scheme.current() == Appearance::Light; }));
            EXPECT_TRUE(spin_until([] { return !gtk_prefers_dark() && !page_prefers_dark(); }));

            // No preference from the portal: GTK's own setting, changed by the system.
            portal.change(0);
            set_gtk_prefers_dark(true);
            ASSERT_TRUE(spin_until([&] { return scheme.current() == Appearance::Dark; }));
            portal.change(2);
            ASSERT_TRUE(spin_until([&] { return scheme.current() == Appearance::Light; }));
        }
        // The portal has gone: GTK's own setting again, which the portal's choice did not
        // overwrite.
        ASSERT_TRUE(spin_until([&] { return scheme.current() == Appearance::Dark; }));
        EXPECT_EQ(told,
                  (std::vector<Appearance>{Appearance::Dark, Appearance::Light, Appearance::Dark,
                                           Appearance::Light, Appearance::Dark}));
    }
    set_gtk_prefers_dark(false);
}

}  // namespace
}  // namespace brindle::gtk
