#pragma once
// The DER identifier octets the reader and the writer use, under one name each.

#include <cstdint>

namespace der {

// Universal, primitive.
inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kEnumerated = 0x0A;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;

// Universal, constructed.
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;

// Context-specific tags: [n] primitive and [n] constructed.
constexpr std::uint8_t context_primitive(std::uint8_t n) {
    return static_cast<std::uint8_t>(0x80u | n);
}
constexpr std::uint8_t context_constructed(std::uint8_t n) {
    return static_cast<std::uint8_t>(0xA0u | n);
}

// TBSCertificate: version [0] EXPLICIT, issuerUniqueID [1], subjectUniqueID
// [2], extensions [3] EXPLICIT. CertificationRequestInfo: attributes [0].
inline constexpr std::uint8_t kVersionWrapper = context_constructed(0);
inline constexpr std::uint8_t kIssuerUniqueId = context_primitive(1);
inline constexpr std::uint8_t kSubjectUniqueId = context_primitive(2);
inline constexpr std::uint8_t kExtensionsWrapper = context_constructed(3);
inline constexpr std::uint8_t kRequestAttributes = context_constructed(0);

// GeneralName choices (IMPLICIT, primitive).
inline constexpr std::uint8_t kRfc822Name = context_primitive(1);
inline constexpr std::uint8_t kDnsName = context_primitive(2);
inline constexpr std::uint8_t kIpAddress = context_primitive(7);

// The unused-bits count that leads every BIT STRING content.
inline constexpr std::uint8_t kNoUnusedBits = 0x00;

} // namespace der
