#pragma once
// Supervision of the computer-use driver process.
namespace tavrin::cua {
class CuaManager {};
}  // namespace tavrin::cua
