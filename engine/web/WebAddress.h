// Address rules of the web layer: which hosts count as loopback (the only
// ones plain http may reach), which names are never resolved, and the part
// of an address that may appear in a log line.
#pragma once

#include <string>
#include <string_view>

struct sockaddr;

namespace engine::web {

// "localhost", 127.0.0.0/8 and ::1 (brackets allowed), as literal host parts.
bool IsLoopbackHost(std::string_view host);
// An IPv4 or IPv6 socket address on the loopback network (IPv4-mapped
// IPv6 loopback included).
bool IsLoopbackAddress(const sockaddr* address);
// "invalid" and names under it are reserved never to resolve; the layer
// answers them itself, so no query leaves the machine.
bool IsReservedInvalidName(std::string_view host);
// The path of an address without scheme, credentials, host, query or
// fragment ("/" when it has none): what log lines may show of it.
std::string PathForLog(std::string_view url);
// Text from outside made safe for one log line: control characters become
// '?', and it is cut at 200 characters.
std::string ForLog(std::string_view text);

}  // namespace engine::web
