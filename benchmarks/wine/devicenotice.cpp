// SPDX-License-Identifier: MIT OR Apache-2.0
// What Wine itself spends on a window that hears of device changes, apart
// from any program: started as "devicenotice MODE", it does what MODE says
// and then idles with a message loop for SECONDS (default 8), so that its
// process's memory can be read from outside.
//   none    nothing
//   thread  one idle thread of its own
//   window  a hidden 1 by 1 pop-up window
//   notice  the window, registered for HID device-interface notices as
//           SFML's windows register
#include <windows.h>

#include <dbt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD WINAPI idle(LPVOID)
{
    Sleep(INFINITE);
    return 0;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    return DefWindowProcW(window, message, w, l);
}

HWND hiddenWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"devicenotice";
    RegisterClassW(&windowClass);
    return CreateWindowW(L"devicenotice", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "none";
    const DWORD seconds = argc > 2 ? DWORD(std::atoi(argv[2])) : 8;
    if (std::strcmp(mode, "thread") == 0) {
        CloseHandle(CreateThread(nullptr, 0, idle, nullptr, 0, nullptr));
    } else if (std::strcmp(mode, "window") == 0 || std::strcmp(mode, "notice") == 0) {
        HWND window = hiddenWindow();
        if (!window)
            return 1;
        if (std::strcmp(mode, "notice") == 0) {
            // GUID_DEVINTERFACE_HID
            const GUID hid = {
                0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
            DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            filter.dbcc_classguid = hid;
            if (!RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE))
                return 1;
        }
    } else if (std::strcmp(mode, "none") != 0) {
        std::fprintf(stderr, "devicenotice: no mode %s\n", mode);
        return 2;
    }
    const DWORD end = GetTickCount() + seconds * 1000;
    MSG message;
    while (GetTickCount() < end) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(15);
    }
    return 0;
}
