/*
 * Declares the negative result codes of the certificate reader, grouped by where they arise:
 * certificate files, the DER layer, the certificate's fields, extensions, requests, the signature
 * verifier, and revocation lists and OCSP. kReaderResultTexts pairs each code with the sentence
 * shown for it. The registration at the end hands that table to register_result_texts under the
 * key "x509/read". A new code needs a value of its own and a row in the table, or no text for it
 * is found here.
 */
#pragma once
// Result codes of the certificate reader: the viewer's loader, the record
// reader (one code per kind of fault, so that a refusal can say why), the
// certificate files and the signature verifier.

#include <cstdint>

#include "base/result_text.h"

// signature_verdict tests for this code alone, to tell an issuer file that cannot be opened
// (IssuerFileMissing) from one that opens but does not read (IssuerFileBad).
inline constexpr std::int32_t kCertFileCannotOpen = -1203;
// The file is too short or its armour lines are wrong.
inline constexpr std::int32_t kCertFileBadFormat = -1212;
inline constexpr std::int32_t kCertNotVersion3 = -1219;

// The record reader: the DER itself.
inline constexpr std::int32_t kRecordTruncated = -1220;
// The codes from kRecordTruncated to kRecordBadBitString describe faults in the DER encoding
// itself, not in any particular field.
inline constexpr std::int32_t kRecordBadLength = -1221;
// read_validity also returns this directly when a validity slot holds neither a UTCTime nor a
// GeneralizedTime.
inline constexpr std::int32_t kRecordWrongTag = -1222;
inline constexpr std::int32_t kRecordTrailingBytes = -1223;
inline constexpr std::int32_t kRecordBadInteger = -1224;
inline constexpr std::int32_t kRecordBadBoolean = -1225;
// read_name also returns this when an attribute type's content fails der::valid_oid.
inline constexpr std::int32_t kRecordBadOid = -1226;
inline constexpr std::int32_t kRecordBadBitString = -1227;
// The certificate's fields.
inline constexpr std::int32_t kRecordBadVersion = -1228;
inline constexpr std::int32_t kRecordBadSerial = -1229;
inline constexpr std::int32_t kRecordBadSignatureAlgorithm = -1230;
inline constexpr std::int32_t kRecordAlgorithmMismatch = -1231;
// read_name returns this for a RelativeDistinguishedName SET that holds no attributes.
inline constexpr std::int32_t kRecordBadName = -1232;
// read_name returns this when string_text refuses an attribute value for its string type.
inline constexpr std::int32_t kRecordBadString = -1233;
// read_validity returns this for a UTCTime or GeneralizedTime whose text time_seconds refuses.
inline constexpr std::int32_t kRecordBadTime = -1234;
inline constexpr std::int32_t kRecordBadKey = -1235;
inline constexpr std::int32_t kRecordBadRsaKey = -1236;
inline constexpr std::int32_t kRecordBadEcKey = -1237;
inline constexpr std::int32_t kRecordFieldNotInVersion = -1238;
// Extensions.
inline constexpr std::int32_t kRecordDuplicateExtension = -1239;
inline constexpr std::int32_t kRecordBadExtensions = -1240;
inline constexpr std::int32_t kRecordBadBasicConstraints = -1241;
inline constexpr std::int32_t kRecordBadKeyUsage = -1242;
inline constexpr std::int32_t kRecordBadExtKeyUsage = -1243;
inline constexpr std::int32_t kRecordBadSubjectAltName = -1244;
inline constexpr std::int32_t kRecordBadIssuerAltName = -1245;
inline constexpr std::int32_t kRecordBadSubjectKeyId = -1246;
inline constexpr std::int32_t kRecordBadAuthorityKeyId = -1247;
inline constexpr std::int32_t kRecordBadNameConstraints = -1248;
inline constexpr std::int32_t kRecordBadCertificatePolicies = -1249;
inline constexpr std::int32_t kRecordBadCrlDistributionPoints = -1250;
inline constexpr std::int32_t kRecordBadAuthorityInfoAccess = -1251;
// Requests.
inline constexpr std::int32_t kRecordBadRequest = -1252;
inline constexpr std::int32_t kRecordBadExtensionRequest = -1253;
inline constexpr std::int32_t kRecordTooLarge = -1254;
// Certificate and request files.
inline constexpr std::int32_t kCertFileNoCertificate = -1255;
inline constexpr std::int32_t kCertFileBadPem = -1256;
inline constexpr std::int32_t kCertFileNoRequest = -1257;
inline constexpr std::int32_t kCertFileTooLarge = -1258;
// The signature verifier.
inline constexpr std::int32_t kVerifyAlgorithmNotSupported = -1260;
// verdict_of_code turns this into SignatureVerdict::IssuerKeyNotRsa.
inline constexpr std::int32_t kVerifyKeyMismatch = -1261;
// verdict_of_code turns this into SignatureVerdict::IssuerKeyNotSupported.
inline constexpr std::int32_t kVerifyKeyNotSupported = -1262;
// verdict_of_code has no case of its own for this code, so, like every code it does not list, it
// gives SignatureVerdict::Invalid.
inline constexpr std::int32_t kVerifySignatureMismatch = -1263;
// Certificate revocation lists and OCSP.
inline constexpr std::int32_t kCrlMalformed = -1264;
inline constexpr std::int32_t kCrlBadEntry = -1265;
inline constexpr std::int32_t kCrlFileNoCrl = -1266;
inline constexpr std::int32_t kCrlIssuerMismatch = -1267;
inline constexpr std::int32_t kOcspMalformed = -1268;
inline constexpr std::int32_t kOcspTooManyRequests = -1269;

// The text of each code above.
inline constexpr ResultText kReaderResultTexts[] = {
    {kCertFileCannotOpen, "the certificate file cannot be opened"},
    {kCertFileBadFormat, "the certificate file is too short or its armour lines are wrong"},
    {kCertNotVersion3, "the certificate is not version 3"},
    {kRecordTruncated, "an element runs past the end of its parent or of the bytes"},
    {kRecordBadLength, "a length that is indefinite or not in its shortest form"},
    {kRecordWrongTag, "an element with another tag than its place in the structure has"},
    {kRecordTrailingBytes, "trailing bytes after the last field"},
    {kRecordBadInteger, "an INTEGER that is empty, not in its shortest form or out of range"},
    {kRecordBadBoolean, "a BOOLEAN other than 00 or FF, or a default FALSE written out"},
    {kRecordBadOid, "an OBJECT IDENTIFIER that is empty or not in its shortest form"},
    {kRecordBadBitString, "a BIT STRING with unused bits where none may be"},
    {kRecordBadVersion, "a version other than 1, 2 or 3, or version 1 written out"},
    {kRecordBadSerial, "a serial number that is empty or not in its shortest form"},
    {kRecordBadSignatureAlgorithm,
     "a malformed signature algorithm, or parameters its algorithm does not allow"},
    {kRecordAlgorithmMismatch, "signature algorithm differs between body and outer field"},
    {kRecordBadName, "a malformed name"},
    {kRecordBadString, "a name text that is not valid for its string type"},
    {kRecordBadTime, "bad time: not YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ, or not a calendar date"},
    {kRecordBadKey, "a malformed public key"},
    {kRecordBadRsaKey, "a malformed RSA public key"},
    {kRecordBadEcKey, "a malformed elliptic-curve public key"},
    {kRecordFieldNotInVersion,
     "extensions or unique identifiers in a certificate whose version has none"},
    {kRecordDuplicateExtension, "duplicate extension"},
    {kRecordBadExtensions, "a malformed extension list"},
    {kRecordBadBasicConstraints, "malformed extension basicConstraints"},
    {kRecordBadKeyUsage, "malformed extension keyUsage"},
    {kRecordBadExtKeyUsage, "malformed extension extendedKeyUsage"},
    {kRecordBadSubjectAltName, "malformed extension subjectAltName"},
    {kRecordBadIssuerAltName, "malformed extension issuerAltName"},
    {kRecordBadSubjectKeyId, "malformed extension subjectKeyIdentifier"},
    {kRecordBadAuthorityKeyId, "malformed extension authorityKeyIdentifier"},
    {kRecordBadNameConstraints, "malformed extension nameConstraints"},
    {kRecordBadCertificatePolicies, "malformed extension certificatePolicies"},
    {kRecordBadCrlDistributionPoints, "malformed extension cRLDistributionPoints"},
    {kRecordBadAuthorityInfoAccess, "malformed extension authorityInfoAccess"},
    {kRecordBadRequest, "a malformed request: version other than 1 or malformed attributes"},
    {kRecordBadExtensionRequest, "a malformed extensionRequest attribute"},
    {kRecordTooLarge, "the certificate is larger than any certificate can be"},
    {kCertFileNoCertificate, "the file holds no certificate"},
    {kCertFileBadPem, "a PEM block whose Base64 text is broken"},
    {kCertFileNoRequest, "the file holds no certificate request"},
    {kCertFileTooLarge, "the file is larger than 16 MiB"},
    {kVerifyAlgorithmNotSupported, "signature algorithm not supported"},
    {kVerifyKeyMismatch, "the signer's key does not fit the signature algorithm"},
    {kVerifyKeyNotSupported, "the signer's key size is not supported"},
    {kVerifySignatureMismatch, "the signature does not match"},
    {kCrlMalformed, "a malformed certificate revocation list"},
    {kCrlBadEntry, "a malformed entry of a certificate revocation list"},
    {kCrlFileNoCrl, "the file holds no certificate revocation list"},
    {kCrlIssuerMismatch, "the revocation list is not issued by this certificate's issuer"},
    {kOcspMalformed, "a malformed OCSP message"},
    {kOcspTooManyRequests, "an OCSP request asks about too many certificates"},
};
// Calls register_result_texts during dynamic initialization. As an inline variable this has one
// definition in the whole program, so the table is registered once however many files include the
// header. Its order relative to static initializers in other files is not fixed, so code that runs
// before main cannot count on these texts being registered yet.
inline const bool kReaderResultTextsRegistered =
    register_result_texts("x509/read", kReaderResultTexts);
