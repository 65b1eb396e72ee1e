#pragma once
// Client text frames written by this program itself, so that many texts go to the socket in one
// write (the WebSocket library writes one frame per call): FIN set, opcode text, no extension bits,
// the payload's length in its shortest form (7, 16 or 64 bits), the mask bit set, a 4-byte mask
// and the payload masked with it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/common/result.hpp"

namespace tavrin::kavel_ws {

using FrameMask = std::array<std::uint8_t, 4>;

// The size of the frame append_client_text_frame writes for a payload of this size.
std::size_t client_text_frame_size(std::size_t payload_size);

// Appends one masked text frame carrying `payload` to `out`.
void append_client_text_frame(std::string& out, std::string_view payload, const FrameMask& mask);

// Appends the frames of `texts`, in order, each masked with a fresh mask from the operating
// system's secure random source. Error (nothing appended): "random generator failed".
Status append_client_text_frames(std::string& out, std::span<const std::string> texts);

}  // namespace tavrin::kavel_ws
