#include "config/app_context.hpp"

namespace tavrin::config {

// Until the permission data lands, window "main" may call no framework command.
fw::Capability main_capability() { return fw::Capability{}; }

}  // namespace tavrin::config
