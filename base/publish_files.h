#pragma once
// The one way files are put in place. Each file is written under a
// temporary name beside its target (created with its final mode, so that a
// key is owner-only from its first byte), flushed to disk and only then
// moved to its target, and the folder is flushed after: a reader sees the
// old file or the new one, never half of one. The files of one call appear
// together or not at all: when one cannot be placed, those placed before it
// are taken back (a replaced file restored) and no temporary file remains.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

// replace: a target that exists is replaced. keep_existing: a target that
// exists is never touched and the call fails (publish_step::exists), as for
// a CA's own files, which are never replaced.
enum class publish_mode : std::uint8_t { replace, keep_existing };

struct publish_file {
    std::string path;
    std::span<const std::uint8_t> bytes;
    // 0666: as any new file, less the umask. Any other mode is the file's
    // exact mode, and no wider than it from the first byte: 0600 for keys
    // and bundles.
    unsigned mode = 0666;
};

// Where a call stopped; nothing of it is left behind.
enum class publish_step : std::uint8_t {
    done,
    create, // a temporary file cannot be created beside the target
    write,  // writing, flushing or closing it failed
    place,  // it cannot be moved to its target
    exists, // keep_existing: the target exists
    held,   // the caller's go-ahead (below) was refused: nothing was placed
};

struct publish_result {
    publish_step step = publish_step::done;
    std::size_t index = 0; // the file it concerns
    int error = 0;         // errno of the failing call
    bool ok() const { return step == publish_step::done; }
};

// `go_ahead`, when given, is asked once every temporary file is written and
// flushed, before any target is touched: what must be true before the files
// may appear (a renewal recorded in the store) is done there, after the
// steps that fail for want of room or permission. False takes everything
// back (publish_step::held).
publish_result publish_files(std::span<const publish_file> files, publish_mode mode,
                             const std::function<bool()>& go_ahead = {});
