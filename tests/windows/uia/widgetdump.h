// SPDX-License-Identifier: MIT OR Apache-2.0
// What the stand-in UI Automation library and the dump program agree on: a
// window message no one else sends, and the shared memory the answer goes to.
#pragma once

#include <windows.h>

#include <cwchar>

namespace widgetdump {

// WM_GETOBJECT's object id for "write what the window shows": a positive
// id, so none of Windows' own (all negative or zero) can collide with it.
constexpr LPARAM requestId = 0x4f72766c;

// The answer, UTF-8 JSON ending in a zero byte.
constexpr DWORD bufferSize = 1 << 20;

// wParam carries the dump program's process id, which names the memory, so
// that two dumps at once do not write into each other's.
inline void mappingName(DWORD pid, wchar_t (&name)[64])
{
    std::swprintf(name, 64, L"Local\\orvalis-widgets-%lu", static_cast<unsigned long>(pid));
}

} // namespace widgetdump
