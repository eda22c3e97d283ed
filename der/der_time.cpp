/*
 * Works on utc_instant fields through std::chrono calendar types: date_of and with_date convert
 * the date part and carry the time of day over unchanged. validity_end computes a certificate's
 * end date. der_time picks UTCTime or GeneralizedTime by year, and time_text_in_years writes the
 * text for a date some years from now into a writer buffer.
 */
#include "der/der_time.h"

#include <chrono>

namespace {

constexpr std::int32_t kFirstGeneralizedYear = 2050;
constexpr std::int32_t kLastYear = 9999;

std::chrono::year_month_day date_of(const utc_instant& at) {
    return std::chrono::year_month_day{std::chrono::year{at.year},
                                       std::chrono::month{static_cast<unsigned>(at.month)},
                                       std::chrono::day{static_cast<unsigned>(at.day)}};
}

utc_instant with_date(const utc_instant& at, std::chrono::year_month_day date) {
    utc_instant out = at;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<std::int32_t>(static_cast<unsigned>(date.month()));
    out.day = static_cast<std::int32_t>(static_cast<unsigned>(date.day()));
    return out;
}

void put_digits(std::string& text, std::int32_t value, int digits) {
    // Writes exactly `digits` characters, padding with zeros and dropping higher digits: 7 with 2
    // digits gives 07, and year 2049 with 2 gives 49.
    std::string part(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        part[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    text += part;
}

// "YYMMDDHHMMSSZ", or with four year digits "YYYYMMDDHHMMSSZ".
std::string time_digits(const utc_instant& at, bool four_digit_year) {
    std::string text;
    if (four_digit_year)
        put_digits(text, at.year, 4);
    else
        put_digits(text, at.year % 100, 2);
    put_digits(text, at.month, 2);
    put_digits(text, at.day, 2);
    put_digits(text, at.hour, 2);
    put_digits(text, at.minute, 2);
    put_digits(text, at.second, 2);
    text += 'Z';
    return text;
}

} // namespace

utc_instant utc_instant_from(std::time_t seconds) {
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    return utc_instant{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                       fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

utc_instant add_calendar_years(const utc_instant& from, std::int32_t years) {
    std::chrono::year_month_day date = date_of(from) + std::chrono::years{years};
    // Adding one year to 2024-02-29 gives 2025-02-29, which becomes 28 February.
    if (!date.ok()) // only 29 February can land on a day that does not exist
        date = std::chrono::year_month_day{date.year(), date.month(), std::chrono::day{28}};
    return with_date(from, date);
}

utc_instant add_days(const utc_instant& from, std::int32_t days) {
    const std::chrono::sys_days start{date_of(from)};
    return with_date(from, std::chrono::year_month_day{start + std::chrono::days{days}});
}

bool validity_end(const utc_instant& from, std::int32_t days, utc_instant* end) {
    if (days < 0)
        return false;
    // More days than there are up to the year 9999 cannot be valid anyway,
    // and bounding them first keeps the date arithmetic in range.
    if (days > 3'000'000)
        return false;
    *end = days == 0 ? add_calendar_years(from, 1) : add_days(from, days);
    return end->year <= kLastYear;
}

std::string der_time_text(const utc_instant& at) {
    // Years 1950 to 2049 take the two-digit UTCTime form and all others the four-digit
    // GeneralizedTime form, so 2049 prints 49 and 2050 prints 2050.
    return time_digits(at, at.year >= kFirstGeneralizedYear || at.year < 1950);
}

der_builder der_time(const utc_instant& at) {
    const std::string text = der_time_text(at);
    der_builder out(text_span(text));
    // Only the two-digit form is 13 characters long, so the length tells which tag applies.
    out.wrap(text.size() == 13 ? der::kUtcTime : der::kGeneralizedTime);
    return out;
}

std::string der_generalized_time_text(const utc_instant& at) {
    return time_digits(at, true);
}

der_builder der_generalized_time(const utc_instant& at) {
    const std::string text = der_generalized_time_text(at);
    der_builder out(text_span(text));
    out.wrap(der::kGeneralizedTime);
    return out;
}

std::int64_t utc_seconds(const utc_instant& at) {
    const std::chrono::sys_days days{date_of(at)};
    // Days since the Unix epoch times 86400, plus the time of day: 1970-01-02 01:00:00 gives 86400
    // + 3600 = 90000.
    return static_cast<std::int64_t>(days.time_since_epoch().count()) * 86400 + at.hour * 3600 +
           at.minute * 60 + at.second;
}

std::uint64_t time_text_in_years(std::uint8_t** buf, std::int32_t years) {
    // Starts from the current clock in UTC, so the result differs from call to call.
    const utc_instant now = utc_instant_from(std::time(nullptr));
    const std::string text = der_time_text(add_calendar_years(now, years));
    // The buffer gets the bare text with no tag or length, and the return value is its byte count,
    // 13 or 15.
    replace_bytes(buf, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    return text.size();
}
