#pragma once

#include <gio/gio.h>

#include <sys/types.h>
#include <functional>
#include <string>
#include <thread>

namespace brindle::testing {

// A message bus of its own for one test: a `dbus-daemon` with the session configuration,
// stopped when the object goes.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address to connect to; empty when the daemon could not be started.
    const std::string& address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};

// One object of a fake service on a bus, owning `bus_name` and answering on a thread of its own
// until the object goes. `method` answers a call with its reply tuple, or null to leave the
// call unanswered; `property` gives a property's value. Both run on the service's thread.
class FakeDbusService {
  public:
    using MethodReply = std::function<GVariant*(const std::string& method)>;
    using PropertyValue = std::function<GVariant*(const std::string& property)>;

    // `interface_xml` is one <interface> element of introspection data.
    FakeDbusService(const std::string& address, const std::string& bus_name,
                    const std::string& object_path, const std::string& interface_xml,
                    MethodReply method, PropertyValue property = {});
    ~FakeDbusService();
    FakeDbusService(const FakeDbusService&) = delete;
    FakeDbusService& operator=(const FakeDbusService&) = delete;

    // Whether the service owns its name and serves its object.
    bool ready() const { return ready_; }

    MethodReply method;
    PropertyValue property;

  private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    bool ready_ = false;
    std::thread thread_;
};

}  // namespace brindle::testing
