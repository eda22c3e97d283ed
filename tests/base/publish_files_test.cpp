// publish_files on real folders: both modes, the exact and owner-only modes,
// and that a call which fails leaves the folder as it found it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/publish_files.h"

namespace fs = std::filesystem;

namespace {

// Fixture giving every test an empty folder of its own and a umask of 022; TearDown restores the
// saved umask and removes the folder.
class PublishFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep concurrent runs and separate tests out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("certivane-publish-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an aborted run with the same id and name is cleared first, so entries()
        // starts empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A fixed umask makes 0644 the expected default mode on any machine; the previous value is
        // kept for TearDown.
        old_umask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(old_umask_);
        // Owner rights are added back first, since a test can leave the folder read and execute
        // only, and remove_all could not then delete its entries.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The span points into text's own storage, so each test keeps its strings as named locals
    // while the files array is in use.
    static std::span<const std::uint8_t> bytes(const std::string& text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }

    static std::string slurp(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file in binary; a file that cannot be opened gives an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    static unsigned mode_of(const std::string& file) {
        struct stat st {};
        ::stat(file.c_str(), &st);
        // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits; the
        // stat result is not checked, so a missing file reads as 0.
        return st.st_mode & 07777;
    }

    // The folder's entries, so that a leftover temporary file shows.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Sorted so comparisons do not depend on the order the directory yields.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    mode_t old_umask_ = 0;
};

TEST_F(PublishFiles, ReplaceWritesNewAndReplacesOld) {
    std::ofstream(path("old.pem")) << "before";
    const std::string a = "new contents", b = "fresh";
    const publish_file files[] = {{path("old.pem"), bytes(a)}, {path("new.pem"), bytes(b)}};
    const publish_result r = publish_files(files, publish_mode::replace);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(slurp(path("old.pem")), a);
    EXPECT_EQ(slurp(path("new.pem")), b);
    // Exactly the two targets remain, so no temporary file was left behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"new.pem", "old.pem"}));
    EXPECT_EQ(mode_of(path("new.pem")), 0644u); // 0666 less the umask
}

// With umask 0 a default mode would come out 0666, so matching 0600 and 0644 shows the requested
// modes are applied exactly.
TEST_F(PublishFiles, ModesAreExactAndOwnerOnlyWhateverTheUmask) {
    ::umask(0);
    const std::string secret = "key";
    const publish_file files[] = {{path("k.key"), bytes(secret), 0600},
                                  {path("a.crt"), bytes(secret), 0644}};
    ASSERT_TRUE(publish_files(files, publish_mode::replace).ok());
    EXPECT_EQ(mode_of(path("k.key")), 0600u);
    EXPECT_EQ(mode_of(path("a.crt")), 0644u);
    // A replaced key keeps no wider mode than asked either.
    ::umask(022);
    std::ofstream(path("old.key")) << "x";
    ::chmod(path("old.key").c_str(), 0644);
    const publish_file again[] = {{path("old.key"), bytes(secret), 0600}};
    ASSERT_TRUE(publish_files(again, publish_mode::replace).ok());
    // The existing file was 0644; replacing it with a 0600 entry must narrow the mode, not inherit
    // the old one.
    EXPECT_EQ(mode_of(path("old.key")), 0600u);
}

TEST_F(PublishFiles, KeepExistingNeverTouchesATarget) {
    std::ofstream(path("ca.crt")) << "the CA";
    const std::string key = "k", cert = "c";
    const publish_file files[] = {{path("ca.key"), bytes(key), 0600},
                                  {path("ca.crt"), bytes(cert)}};
    const publish_result r = publish_files(files, publish_mode::keep_existing);
    EXPECT_EQ(r.step, publish_step::exists);
    // index is the zero-based position in the array of the entry that failed, here ca.crt.
    EXPECT_EQ(r.index, 1u);
    // The key placed first is taken back: all or nothing.
    EXPECT_EQ(slurp(path("ca.crt")), "the CA");
    EXPECT_EQ(entries(), std::vector<std::string>{"ca.crt"});

    fs::remove(path("ca.crt"));
    ASSERT_TRUE(publish_files(files, publish_mode::keep_existing).ok());
    EXPECT_EQ(slurp(path("ca.key")), key);
    EXPECT_EQ(slurp(path("ca.crt")), cert);
    EXPECT_EQ(mode_of(path("ca.key")), 0600u);
}

TEST_F(PublishFiles, ALaterFailurePutsBackWhatWasReplaced) {
    std::ofstream(path("a.key")) << "old key";
    fs::create_directories(path("b.crt/inside")); // a folder cannot be replaced by a file
    const std::string key = "new key", cert = "new cert";
    const publish_file files[] = {{path("a.key"), bytes(key), 0600}, {path("b.crt"), bytes(cert)}};
    const publish_result r = publish_files(files, publish_mode::replace);
    // The folder at b.crt makes the second placement fail after a.key has already been replaced.
    EXPECT_EQ(r.step, publish_step::place);
    EXPECT_EQ(r.index, 1u);
    EXPECT_EQ(slurp(path("a.key")), "old key");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.key", "b.crt"}));
}

TEST_F(PublishFiles, AFileThatCannotBeCreatedLeavesNothing) {
    const std::string text = "x";
    const publish_file missing[] = {{path("a.crt"), bytes(text)},
                                    {path("no/such/folder/b.crt"), bytes(text)}};
    const publish_result r = publish_files(missing, publish_mode::replace);
    EXPECT_EQ(r.step, publish_step::create);
    EXPECT_EQ(r.index, 1u);
    EXPECT_TRUE(entries().empty());

    // Root ignores folder permissions, so the read-only case is skipped for it.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    // Read and execute only: entries can be listed but not created.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const publish_file one[] = {{path("a.crt"), bytes(text)}};
    EXPECT_EQ(publish_files(one, publish_mode::replace).step, publish_step::create);
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_TRUE(entries().empty());
}

} // namespace
