#pragma once
// Validity times: calendar arithmetic on UTC fields and their DER text.
// Instants before 2050 are written as UTCTime (two year digits), from 2050
// on as GeneralizedTime, since a UTCTime "50..." reads as 1950.

#include <cstdint>
#include <ctime>
#include <string>

#include "der/der_builder.h"

struct utc_instant {
    std::int32_t year = 1970;
    std::int32_t month = 1; // 1-12
    std::int32_t day = 1;   // 1-31
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

// The calendar fields of seconds since 1970, in UTC.
utc_instant utc_instant_from(std::time_t seconds);

// The same date and time `years` calendar years later; 29 February becomes
// 28 February in a year without it.
utc_instant add_calendar_years(const utc_instant& from, std::int32_t years);

// The same time of day `days` days later.
utc_instant add_days(const utc_instant& from, std::int32_t days);

// The end of a validity starting at `from`: one calendar year for days 0,
// else that many days. False when days is negative or the end lies after 9999.
bool validity_end(const utc_instant& from, std::int32_t days, utc_instant* end);

// "YYMMDDHHMMSSZ" before 2050, "YYYYMMDDHHMMSSZ" from 2050 on.
std::string der_time_text(const utc_instant& at);

// The text as an element: tag 17 (UTCTime) or 18 (GeneralizedTime).
der_builder der_time(const utc_instant& at);

// "YYYYMMDDHHMMSSZ" whatever the year: the GeneralizedTime that CRL entry
// extensions and OCSP always use.
std::string der_generalized_time_text(const utc_instant& at);
der_builder der_generalized_time(const utc_instant& at);

// Seconds since 1970 of UTC fields.
std::int64_t utc_seconds(const utc_instant& at);

// Replaces *buf with the time text of now plus `years` calendar years and
// returns its length (13, or 15 from 2050 on).
std::uint64_t time_text_in_years(std::uint8_t** buf, std::int32_t years);

// Name kept for compatibility (see the README).
inline std::uint64_t UTCTime(std::uint8_t** buf, std::int32_t years) {
    return time_text_in_years(buf, years);
}
