#pragma once
// Tells the service manager how the service is doing, by its documented
// datagram protocol: under systemd (Type=notify) the unit counts as started
// only once "READY=1" arrives, and "STOPPING=1" says that it is going down.
// Outside a service manager there is no socket and nothing is sent.

#include <string>
#include <string_view>

namespace permitd {

// Sends `state` ("READY=1") to the socket `socket` names, as the service
// manager gives it: a path, or "@name" for an abstract socket. Does nothing
// when `socket` is empty; a notice that cannot be sent is not an error of
// the service.
void notify_service_manager(const std::string& socket, std::string_view state);

}  // namespace permitd
