#pragma once
// Whether the test runs under the address sanitizer: it is several times slower there, so the
// longest random tests draw fewer cases (the same seeds, a shorter prefix of them).

#if defined(__SANITIZE_ADDRESS__)
#define VT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_SANITIZED 1
#endif
#endif
#ifndef VT_SANITIZED
#define VT_SANITIZED 0
#endif

// `n` cases in an ordinary build, a `part` of them under the sanitizer.
constexpr int SanitizedShare(int n, int part) { return VT_SANITIZED ? (n + part - 1) / part : n; }
