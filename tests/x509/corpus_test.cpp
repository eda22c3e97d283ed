// Every certificate of the system store: the viewer's fields against what
// openssl reports for the same file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "openssl_oracle.h"
#include "support/shown_walk.h"
#include "support/system_certs.h"

// Each certificate is counted at most once, in either exact or with_explained, and only if it
// loads and shows no mismatch, so the final two checks fail whenever any file fails to walk or any
// field differs.
TEST(SystemCertificates, FieldsMatchOpenssl) {
    std::size_t skipped = 0;
    // The skipped count is filled by the call and printed before the empty check, so even an empty
    // store reports how many files were passed over.
    const std::vector<std::string> paths = system_certificate_files(&skipped);
    say_skipped(skipped);
    if (paths.empty())
        GTEST_SKIP() << "no certificates in /etc/ssl/certs";

    int loaded = 0;
    int exact = 0;
    int with_explained = 0;
    std::map<std::string, int> rules;
    // The openssl reports are gathered for all paths in one call and matched to paths by index, so
    // reports[k] belongs to paths[k]; the ASSERT stops the test before any lookup could pair a
    // file with another file's report.
    const std::vector<Expected> reports = expected_from_openssl(paths);
    ASSERT_EQ(reports.size(), paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const std::string& path = paths[k];
        const Shown shown = walk_file(path);
        // A file the walker refuses is a failure and is not counted as loaded, which also makes
        // the check on loaded fail at the end.
        if (shown.result != 0) {
            ADD_FAILURE() << path << ": walk result " << shown.result;
            continue;
        }
        ++loaded;
        EXPECT_TRUE(shown.walk.complete) << path;
        const Comparison c = compare_fields(shown, reports[k]);
        for (const std::string& m : c.mismatches)
            ADD_FAILURE() << path << ": " << m;
        if (!c.mismatches.empty())
            continue;
        // An empty explained list means every field was equal outright; otherwise each display
        // rule named is tallied once per certificate and printed as "count x rule".
        if (c.explained.empty()) {
            ++exact;
        } else {
            ++with_explained;
            for (const std::string& rule : c.explained)
                ++rules[rule];
        }
    }
    std::cout << "system certificates: " << paths.size() << ", loaded " << loaded
              << ", every field equal " << exact << ", equal but for display rules "
              << with_explained << "\n";
    for (const auto& [rule, count] : rules)
        std::cout << "  " << count << " x " << rule << "\n";
    EXPECT_EQ(loaded, static_cast<int>(paths.size()));
    EXPECT_EQ(exact + with_explained, static_cast<int>(paths.size()));
}
