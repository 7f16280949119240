#pragma once

#include <string>

namespace korvane::platform {

// A per-user lock that tells whether another instance of the program runs. The lock is held
// for as long as the object lives and is released by the operating system if the process dies.
class SingleInstance {
  public:
    enum class State {
        Acquired,       // this process is the only instance
        HeldElsewhere,  // another instance holds the lock
        Unavailable,    // no lock could be made (no temporary folder, ...): nothing is known
    };

    // name: the lock's file name inside the per-user temporary folder.
    explicit SingleInstance(const std::string& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return state_; }

  private:
    State state_ = State::Unavailable;
    int fd_ = -1;
};

}  // namespace korvane::platform
