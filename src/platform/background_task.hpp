// Work run on a thread of its own, for reading files ahead of the frame that
// needs them.
#pragma once

#include <SDL_thread.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <type_traits>
#include <utility>
#include <vector>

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

// Runs `jobs` on this thread and one more (the machines the game runs on have
// two cores or more), each thread taking the next job in list order until none
// is left, and returns when all are done. Each job's failure is kept in the
// same place of the result; null where a job succeeded. A job starts only while
// `stop` is unset; one not started stays null.
inline std::vector<std::exception_ptr> run_on_two_threads(
    const std::vector<std::function<void()>>& jobs, const std::atomic<bool>& stop) {
    std::vector<std::exception_ptr> errors(jobs.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size() && !stop.load(); i = next++) {
            try {
                jobs[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    std::future<void> helper = run_in_background(work);
    work();
    helper.get();
    return errors;
}

}  // namespace pelmarino
