#pragma once
// The outermost structure of every key and bundle: one SEQUENCE that fills
// the bytes exactly.

#include <cstdint>
#include <optional>
#include <span>

#include "der/der_reader.h"
#include "der/der_tags.h"

namespace keys {

// A reader over the content of that SEQUENCE; nothing when der is not one
// or has bytes after it.
inline std::optional<der::Reader> sole_sequence(std::span<const std::uint8_t> der) {
    der::Reader outer(der);
    der::Tlv sequence;
    if (outer.read(der::kSequence, &sequence) != der::Fault::none ||
        outer.finish() != der::Fault::none)
        return std::nullopt;
    return outer.inside(sequence);
}

} // namespace keys
