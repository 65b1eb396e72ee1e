#pragma once
// The table of the program's own 17 commands: selects a command by name, reads its arguments,
// runs it on the main thread or as a task on the asynchronous runtime, and hands its result or
// its error text to the request's responder.
#include <boost/asio/awaitable.hpp>
#include <functional>
#include <span>
#include <string_view>

#include "base/async/now_or_later.hpp"
#include "base/common/result.hpp"
#include "framework/core/app.hpp"

namespace tavrin::lib {

enum class CommandKind { Main, Task };

using MainCommand = std::function<Result<json::Value>(fw::AppHandle& app, const json::Value& args)>;
// Called on the main thread when the request arrives (in the order the page sent it); the
// returned coroutine then runs on the runtime. Work done before the coroutine's body (in the
// function itself) is therefore ordered with the other requests. A command that could finish in
// that work gives its result at once instead, and the reply goes out without a task.
using TaskCommand =
    std::function<async::NowOrLater<Result<json::Value>>(fw::AppHandle app, json::Value args)>;

struct CommandEntry {
  std::string_view name;
  CommandKind kind;
  MainCommand main;
  TaskCommand task;
};

std::span<const CommandEntry> command_table();

// The command handler installed at start-up. Returns false for a name that is not in the table
// (the framework then answers "Command {} not found").
bool dispatch_command(fw::AppHandle& app, fw::InvokeRequest& request, fw::Responder& responder);

}  // namespace tavrin::lib
