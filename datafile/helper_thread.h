// Work handed to a helper thread while the caller goes on.
//
// The engine runs one operation at a time; helpers only take work on data that the caller
// leaves alone until it asks for the result (sorting a batch, building page images, the
// writes of a commit, whose file the caller does not touch meanwhile). When no thread can
// be started, the work is done when its result is asked for, so a system out of threads is
// slower, never wrong.
#pragma once

#include <future>
#include <system_error>
#include <utility>

namespace orvel::datafile {

// The result of work() to come. get() and wait() wait for the helper, or do the work then
// when no helper could be started; destroying the future waits for a helper that runs.
template <class Work>
auto on_helper(Work work) {
  try {
    return std::async(std::launch::async, work);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(work));
  }
}

}  // namespace orvel::datafile
