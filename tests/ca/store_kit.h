#pragma once
// What the store's tests share: a temporary CA folder, rows with every field
// set, and SQL run beside the store (to age or damage a database).

#include <cstdint>
#include <string>
#include <vector>

#include "ca/store.h"
#include "support/temp_folder.h"

// A row whose every field depends on `n`: serial n (hex), names
// host<n>.example and one given, DER bytes that include zeros.
stored_certificate sample_row(int n, const std::string& extra_name = "www.example");

// The fields compared one by one, so that a failure names the field.
void expect_same_row(const stored_certificate& a, const stored_certificate& b);

// The serials of rows, in order.
std::vector<std::string> serials_of(const std::vector<stored_certificate>& rows);

// Runs SQL on a SQLite file through its own connection; the error text,
// empty on success. `out` gets the first column of each row.
std::string sqlite_exec(const std::string& path, const std::string& sql,
                        std::vector<std::string>* out = nullptr);

std::string file_bytes(const std::string& path);
