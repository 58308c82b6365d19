// GoogleTest's Notification for a compiler without std::mutex (the win32 thread model of
// MinGW-w64 before GCC 13): a manual-reset event of Windows does the same.
#pragma once

#include <windows.h>

namespace testing {
namespace internal {

class Notification {
public:
    Notification() : ereignis_(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() { ::CloseHandle(ereignis_); }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { ::SetEvent(ereignis_); }
    void WaitForNotification() { ::WaitForSingleObject(ereignis_, INFINITE); }

private:
    HANDLE ereignis_;
};

}  // namespace internal
}  // namespace testing
