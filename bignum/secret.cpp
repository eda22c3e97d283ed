/*
 * Keeps one process-wide hook pointer. Declassify loads it and calls it only when a hook is
 * installed, so without one the call does nothing.
 */
#include "bignum/secret.h"

#include <atomic>

namespace {
std::atomic<DeclassifyHook> declassify_hook{nullptr};
} // namespace

void SetDeclassifyHook(DeclassifyHook hook) {
    declassify_hook.store(hook, std::memory_order_relaxed);
}

void Declassify(const void* data, std::size_t size) {
    if (const DeclassifyHook hook = declassify_hook.load(std::memory_order_relaxed))
        hook(data, size);
}
