#pragma once
// The registry of server-sent-event streams.
namespace tavrin::host_http {
class HostSseHandle {};
}  // namespace tavrin::host_http
