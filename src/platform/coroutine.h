#pragma once
// The C++20 coroutine types. A standard library that still has them only as the Coroutines TS
// (libc++ 14, the browser build's) gets them under the standard names from there.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace std
#endif
