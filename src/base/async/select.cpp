/*
 * Supplies StartPicker's default draw: a uniformly random start position.
 */
#include "base/async/select.hpp"

#include <random>

namespace tavrin::async {

namespace {
std::size_t random_below(std::size_t n) {
  // One generator per thread, so draws need no lock.
  thread_local std::mt19937_64 gen{[] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }()};
  // The bounds are inclusive, and n must not be 0: StartPicker's call operator checks that first.
  return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen);
}
}  // namespace

StartPicker::StartPicker() : pick_(random_below) {}

}  // namespace tavrin::async
