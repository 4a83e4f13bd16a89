#pragma once

#include <gio/gio.h>

#include <sys/types.h>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_home.hpp"

namespace brindle::testing {

// A message bus of its own for one test: a `dbus-daemon` of the session type that any local
// client may use and on which any name may be owned, stopped when the object goes. It knows no
// activatable services, so a call to a name nobody owns fails at once and never starts a
// program installed on this machine.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address to connect to; empty when the daemon could not be started.
    const std::string& address() const { return address_; }

  private:
    TempDir config_;
    std::string address_;
    pid_t pid_ = -1;
};

// One object of a fake service on a bus, owning `bus_name` and answering on a thread of its own
// until the object goes. `method` answers a call with its reply tuple, or null to leave the
// call unanswered; `property` gives a property's value. Both run on the service's thread, and
// `method` may be given the call's parameters (borrowed for the call) as well.
class FakeDbusService {
  public:
    using MethodReply = std::function<GVariant*(const std::string& method)>;
    using MethodCall = std::function<GVariant*(const std::string& method, GVariant* parameters)>;
    using PropertyValue = std::function<GVariant*(const std::string& property)>;

    // `interface_xml` is one <interface> element of introspection data.
    FakeDbusService(const std::string& address, const std::string& bus_name,
                    const std::string& object_path, const std::string& interface_xml,
                    MethodReply method, PropertyValue property = {});
    FakeDbusService(const std::string& address, const std::string& bus_name,
                    const std::string& object_path, const std::string& interface_xml,
                    MethodCall method);
    ~FakeDbusService();
    FakeDbusService(const FakeDbusService&) = delete;
    FakeDbusService& operator=(const FakeDbusService&) = delete;

    // Whether the service owns its name and serves its object.
    bool ready() const { return ready_; }

    MethodCall method;
    PropertyValue property;

  private:
    struct Start {};
    FakeDbusService(Start, const std::string& address, const std::string& bus_name,
                    const std::string& object_path, const std::string& interface_xml,
                    MethodCall method, PropertyValue property);

    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool ready_ = false;
    std::thread thread_;
};

}  // namespace brindle::testing
