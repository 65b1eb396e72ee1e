#pragma once
// The JSON foundation of the native side.
//
//   Value          the one JSON value type of the code base (nlohmann's ordered_json: members keep
//                  their insertion order).
//   parse          strict RFC 8259 reading of a whole text into a Value.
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
#include "base/json/core.hpp"
#include "base/json/reader.hpp"
#include "base/json/decode.hpp"
