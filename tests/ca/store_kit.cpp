#include "ca/store_kit.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>
#include <stdlib.h>

namespace fs = std::filesystem;

stored_certificate sample_row(int n, const std::string& extra_name) {
    stored_certificate row;
    char serial[32];
    std::snprintf(serial, sizeof serial, "%x", 0x1000 + n);
    row.serial = serial;
    row.subject_der = {0x30, 0x00, static_cast<std::uint8_t>(n)};
    row.subject_text = "CN=host" + std::to_string(n) + ".example,O=Test";
    row.names = {"host" + std::to_string(n) + ".example", extra_name};
    row.not_before = 1'700'000'000 + n;
    row.not_after = 1'800'000'000 + n;
    row.key_algorithm = "EC P-256";
    row.profile = "server";
    char fingerprint[65];
    std::snprintf(fingerprint, sizeof fingerprint, "%064x", 0xabc000 + n);
    row.fingerprint = fingerprint;
    row.der = {0x30, 0x82, 0x00, 0x00, static_cast<std::uint8_t>(n), 0xff, 0x00};
    row.made_by = "cli-issue";
    row.key_path = "/keys/host" + std::to_string(n) + ".key";
    row.certificate_path = "/certs/host" + std::to_string(n) + ".crt";
    row.issued_at = 1'700'000'100 + n;
    return row;
}

void expect_same_row(const stored_certificate& a, const stored_certificate& b) {
    EXPECT_EQ(a.serial, b.serial);
    EXPECT_EQ(a.subject_der, b.subject_der);
    EXPECT_EQ(a.subject_text, b.subject_text);
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.not_before, b.not_before);
    EXPECT_EQ(a.not_after, b.not_after);
    EXPECT_EQ(a.key_algorithm, b.key_algorithm);
    EXPECT_EQ(a.profile, b.profile);
    EXPECT_EQ(a.fingerprint, b.fingerprint);
    EXPECT_EQ(a.der, b.der);
    EXPECT_EQ(a.made_by, b.made_by);
    EXPECT_EQ(a.key_path, b.key_path);
    EXPECT_EQ(a.certificate_path, b.certificate_path);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.revoked_at, b.revoked_at);
    EXPECT_EQ(a.revocation_reason, b.revocation_reason);
    EXPECT_EQ(a.renews, b.renews);
    EXPECT_EQ(a.issued_at, b.issued_at);
}

std::vector<std::string> serials_of(const std::vector<stored_certificate>& rows) {
    std::vector<std::string> serials;
    for (const stored_certificate& row : rows)
        serials.push_back(row.serial);
    return serials;
}

std::string sqlite_exec(const std::string& path, const std::string& sql,
                        std::vector<std::string>* out) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        error = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
    } else {
        char* message = nullptr;
        const auto collect = [](void* rows, int, char** values, char**) {
            static_cast<std::vector<std::string>*>(rows)->push_back(values[0] ? values[0] : "NULL");
            return 0;
        };
        if (sqlite3_exec(db, sql.c_str(), out != nullptr ? +collect : nullptr, out, &message) !=
            SQLITE_OK)
            error = message != nullptr ? message : "failed";
        sqlite3_free(message);
    }
    sqlite3_close(db);
    return error;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
