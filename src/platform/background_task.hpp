// Work run on a thread of its own, for reading files ahead of the frame that
// needs them.
#pragma once

#include <SDL_thread.h>

#include <future>
#include <type_traits>
#include <utility>

namespace pelmarino {

// Runs `work` on a new thread; the future gives its result or its exception.
// SDL keeps state for each thread that calls it (the error text) and frees it
// by itself only for threads it made; this frees it when the work ends.
template <class Work>
auto run_in_background(Work work) -> std::future<std::invoke_result_t<Work&>> {
    return std::async(std::launch::async, [work = std::move(work)]() mutable {
        struct ReleaseSdlThreadState {
            ~ReleaseSdlThreadState() { SDL_TLSCleanup(); }
        } release;
        return work();
    });
}

}  // namespace pelmarino
