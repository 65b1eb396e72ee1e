#pragma once
// Everything of the asynchronous toolkit in one include.
#include "base/async/async_mutex.hpp"
#include "base/async/cancellation.hpp"
#include "base/async/channel.hpp"
#include "base/async/oneshot.hpp"
#include "base/async/poison_mutex.hpp"
#include "base/async/runtime.hpp"
#include "base/async/select.hpp"
#include "base/async/signal.hpp"
