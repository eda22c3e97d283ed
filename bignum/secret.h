#pragma once
// Values that a constant-time routine computes from secrets and then makes
// public on purpose (the bit length of a prime, the outcome of a check) pass
// through Declassify before anything branches on them. A test that runs the
// private-key arithmetic under a memory checker, with the secrets marked as
// undefined, installs a hook that marks them defined again: every other
// branch or address that depends on a secret is then reported.

#include <cstddef>

using DeclassifyHook = void (*)(const void* data, std::size_t size);

// Installs the hook (nullptr: none, the default).
void SetDeclassifyHook(DeclassifyHook hook);

// Calls the hook, if there is one, on the bytes.
void Declassify(const void* data, std::size_t size);
