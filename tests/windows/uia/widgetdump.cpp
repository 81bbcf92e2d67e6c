// SPDX-License-Identifier: MIT OR Apache-2.0
// widgetdump.exe TITLE: for each line read from standard input, asks the
// visible window whose title begins with TITLE what it shows, through the
// stand-in UI Automation library in that program, and prints the answer as
// one line of JSON; {"error": ...} when there is no window or no answer.
// Runs until its input ends, so that a series of dumps costs one Wine start.

#include "widgetdump.h"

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
