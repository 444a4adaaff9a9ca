// Whether this build has the POSIX fallbacks of the Linux-only services
// (-DARMORKIT_PORTABLE=ON): tests that measure a Linux mechanism skip there.
#pragma once

#ifdef KIT_POSIX_FALLBACKS
inline constexpr bool kPosixFallbacks = true;
#else
inline constexpr bool kPosixFallbacks = false;
#endif
