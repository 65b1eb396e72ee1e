#pragma once
// Small text helpers shared by the native parts.
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::text {

// ASCII-only helpers.
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
std::string_view trim_ascii_ws(std::string_view s);  // space, \t, \n, \r, \f, \v

// Trims every Unicode White_Space code point at both ends. Invalid UTF-8 is left as is.
std::string_view trim_unicode_ws(std::string_view s);

bool is_valid_utf8(std::string_view s);

// Whether the text holds a control character (C0, DEL or C1) or a Unicode White_Space code point
// anywhere. Bytes that are not valid UTF-8 count as neither.
bool has_control_or_white_space(std::string_view s);

// Remove every trailing occurrence of ch.
std::string_view strip_trailing(std::string_view s, char ch);

// std::format-free "{}" substitution: each "{}" takes the next argument in order.
std::string format(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace tavrin::text

namespace tavrin::env {

// The raw value of a variable, or nothing when absent.
std::optional<std::string> raw(const char* name);

// A variable counts as set when it is present, valid UTF-8 and not empty after trimming Unicode
// white space at both ends; the trimmed value is returned.
std::optional<std::string> set_value(const char* name);

}  // namespace tavrin::env
