// SPDX-License-Identifier: MIT OR Apache-2.0
// widgetdump.exe TITLE: for each line "dump" read from standard input, asks
// the visible window whose title begins with TITLE what it shows, through the
// stand-in UI Automation library in that program, and prints the answer as
// one line of JSON; {"error": ...} when there is no window or no answer. For
// a line "pads", prints the game controllers DirectInput lists as attached,
// {"pads": [NAME...]}: a Wine that hears of one pad through two of its
// backends lists it twice. Runs until its input ends, so that a series of
// dumps costs one Wine start.

#define DIRECTINPUT_VERSION 0x0800
#include "widgetdump.h"

#include <dinput.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr UINT answerTimeoutMs = 10000;

struct Search
{
    std::wstring prefix;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND hwnd, LPARAM context)
{
    auto *search = reinterpret_cast<Search *>(context);
    wchar_t title[512];
    const int length = GetWindowTextW(hwnd, title, 512);
    if (IsWindowVisible(hwnd) && length >= static_cast<int>(search->prefix.size())
        && std::wcsncmp(title, search->prefix.c_str(), search->prefix.size()) == 0) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

std::wstring wide(const char *text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], size);
    out.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
    return out;
}

void answer(const char *json)
{
    std::fputs(json, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

BOOL CALLBACK addPad(LPCDIDEVICEINSTANCEW device, LPVOID context)
{
    auto *names = static_cast<std::string *>(context);
    char name[MAX_PATH * 3];
    WideCharToMultiByte(CP_UTF8, 0, device->tszProductName, -1, name, sizeof name, nullptr,
                        nullptr);
    names->append(names->empty() ? "\"" : ",\"");
    for (const char *c = name; *c; ++c) {
        if (*c == '"' || *c == '\\')
            names->push_back('\\');
        if (static_cast<unsigned char>(*c) >= 0x20)
            names->push_back(*c);
    }
    names->push_back('"');
    return DIENUM_CONTINUE;
}

// The attached game controllers, listed afresh by a new DirectInput object.
void answerPads()
{
    IDirectInput8W *input = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION,
                                  IID_IDirectInput8W, reinterpret_cast<void **>(&input),
                                  nullptr))) {
        answer("{\"error\":\"no DirectInput\"}");
        return;
    }
    std::string names;
    const HRESULT listed =
        input->EnumDevices(DI8DEVCLASS_GAMECTRL, addPad, &names, DIEDFL_ATTACHEDONLY);
    input->Release();
    if (FAILED(listed)) {
        answer("{\"error\":\"DirectInput listed no devices\"}");
        return;
    }
    answer(("{\"pads\":[" + names + "]}").c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: widgetdump.exe TITLE\n", stderr);
        return 2;
    }
    Search search;
    search.prefix = wide(argv[1]);

    wchar_t name[64];
    widgetdump::mappingName(GetCurrentProcessId(), name);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        widgetdump::bufferSize, name);
    auto *buffer = mapping
        ? static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0))
        : nullptr;
    if (!buffer) {
        std::fputs("widgetdump.exe: no shared memory\n", stderr);
        return 1;
    }

    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "pads", 4) == 0) {
            answerPads();
            continue;
        }
        search.found = nullptr;
        EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
        if (!search.found) {
            answer("{\"error\":\"no window\"}");
            continue;
        }
        buffer[0] = '\0';
        DWORD_PTR written = 0;
        if (!SendMessageTimeoutW(search.found, WM_GETOBJECT, GetCurrentProcessId(),
                                 widgetdump::requestId, SMTO_ABORTIFHUNG, answerTimeoutMs,
                                 &written)) {
            answer("{\"error\":\"the window did not answer\"}");
            continue;
        }
        if (written == 0 || std::memchr(buffer, '\0', widgetdump::bufferSize) == nullptr) {
            // The program has not loaded the stand-in, or is not Qt's.
            answer("{\"error\":\"no dump from the window\"}");
            continue;
        }
        answer(buffer);
    }
    UnmapViewOfFile(buffer);
    CloseHandle(mapping);
    return 0;
}
