#pragma once
// The JSON foundation of the native side.
//
//   Value          the one JSON value type of the code base (nlohmann's ordered_json: members keep
//                  their insertion order).
//   parse          strict RFC 8259 reading of a whole text into a Value (ReadOptions: lone
//                  surrogate escapes as U+FFFD, for texts written by JSON.stringify).
//   dump...        writers: compact, byte-ordered keys, indented ("identity.json").
//   describe       how a found value is named in "invalid type: ..., expected ..." texts.
//   Failure        a reading failure: the message and, when known, where reading stopped.
//
// Typed decoding of records (from text with positions, or from a Value without) lives in
// decode.hpp; the pull reader it is built on lives in reader.hpp. Include "base/json/json.hpp"
// for everything.
//
// Reading texts follow one fixed set of conventions, which the page and the pairing peer see:
//   syntax faults      "EOF while parsing a value", "expected `,` or `}`", "trailing comma",
//                      "control character (\u0000-\u001F) found while parsing a string", ...
//   type faults        "invalid type: integer `5`, expected a string"
//   range faults       "invalid value: integer `70000`, expected u16"
//   records            "missing field `kind`", "duplicate field `kind`",
//                      "invalid length 1, expected struct X with 2 elements"
//   enumerations       "unknown variant `x`, expected one of `a`, `b`, `c`"
//   outer value        "trailing characters", "recursion limit exceeded"
// When read from text the message is followed by " at line L column C": the line counted from
// 1, the column being the number of bytes read on that line when reading stopped.
//
// API at a glance (details in the headers):
//   core.hpp    Value; Position; Failure{message, at, text()}; Outcome<T> (.result() -> Result<T>);
//               invalid_type / invalid_value / invalid_length / missing_field / duplicate_field /
//               unknown_variant / one_of / elements_in_sequence;
//               parse(text, ReadOptions) -> Result<Value>, parse_outcome(text, ReadOptions);
//               describe(Value), describe_string/unsigned/signed/float, format_float(double);
//               dump, dump_sorted, dump_pretty, dump_size, dump_into(out, v, Style), quote,
//               append_quoted, wipe_strings.
//   reader.hpp  TextReader (pull reader: read_value, skip_value, read_string, read_bool,
//               read_number, read_variant, read_null_if_next, invalid_type_next,
//               read_container(expected, on_object, on_array), end, fix, position);
//               ObjectAccess (next_key, begin_value, value<T>, value_any, skip_value,
//               value_variant); ArrayAccess (next, element<T>); Number; refuse; syntax::k* texts.
//   decode.hpp  Decode<T>{from_text, from_value}; decode_text<T>(text), decode_value<T>(v);
//               record<R>(what, field(...), field_or(...), field_or_default(...), ...) ->
//               Record (from_text, from_value, from_members, from_elements, decode_text,
//               decode_value); number_of, integer_from<Int>, variant_from_value,
//               unit_variant_from_value, ExtraElements.
#include "base/json/core.hpp"
#include "base/json/reader.hpp"
#include "base/json/decode.hpp"
