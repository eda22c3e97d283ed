#pragma once
// The Name of a certificate's issuer and subject and of a request's subject:
// one RDN per non-empty attribute, in the order C, ST, L, O, OU, CN. A text
// inside the PrintableString set is written as PrintableString, any other as
// UTF8String.

#include <cstdint>
#include <string_view>

#include "codec/utf8.h"
#include "der/der_builder.h"
#include "x509/write/subject.h"

// Letters, digits, space and ' ( ) + , - . / : = ?
bool is_printable_string(std::string_view text);

// The Name SEQUENCE of the subject's non-empty attributes. 0, or
// kNameNotUtf8 when a text is not UTF-8.
std::int32_t build_name_der(const x509::Subject& subject, der_builder* out);
