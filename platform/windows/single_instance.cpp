#include "platform/single_instance.h"

#include <fcntl.h>
#include <io.h>

#include "platform/user_temp.h"
#include "platform/windows/win32.h"

namespace korvane::platform {

SingleInstance::SingleInstance(const std::string& name) {
    const auto folder = UserTempFolder();
    if (!folder)
        return;
    const std::string path = *folder + name;
    // Opened without sharing: a second open, in this process or another, is refused until the
    // handle is closed, which the system does when the process ends, however it ends.
    win32::Handle file(::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                     0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        state_ =
            ::GetLastError() == ERROR_SHARING_VIOLATION ? State::HeldElsewhere : State::Unavailable;
        return;
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_BINARY);
    if (fd_ < 0)
        return;
    file.Release();
    state_ = State::Acquired;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::_close(fd_);
}

}  // namespace korvane::platform
