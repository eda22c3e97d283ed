/*
 * Maps a result code to its text by scanning every room's table in a fixed order, and hands that
 * same list of tables to callers that walk them all.
 */
#include "jobs/result_text.h"

#include "bignum/result_codes.h"
#include "ca/result_codes.h"
#include "cipher/result_codes.h"
#include "codec/result_codes.h"
#include "ec/result_codes.h"
#include "hash/result_codes.h"
#include "jobs/result_codes.h"
#include "keys/result_codes.h"
#include "pathval/result_codes.h"
#include "rsa/result_codes.h"
#include "x509/read/result_codes.h"
#include "x509/write/result_codes.h"

namespace {

// Searched front to back, so if two tables held one code, the earlier table's text would win.
constexpr std::span<const ResultText> kTables[] = {
    kCodecResultTexts,  kHashResultTexts, kCipherResultTexts, kBignumResultTexts,
    kEcResultTexts,     kRsaResultTexts,  kKeyResultTexts,    kReaderResultTexts,
    kWriterResultTexts, kJobsResultTexts, kPathResultTexts,   kStoreResultTexts,
};

} // namespace

std::span<const std::span<const ResultText>> result_text_tables() {
    return kTables;
}

std::string_view result_text(std::int32_t code) {
    // Zero is in no table, so it is answered before the scan.
    if (code == 0)
        return "success";
    for (const std::span<const ResultText> table : kTables)
        for (const ResultText& row : table)
            if (row.code == code)
                return row.text;
    return "unknown error";
}
