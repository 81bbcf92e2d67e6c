// SPDX-License-Identifier: MIT OR Apache-2.0
// A stand-in for Windows' UIAutomationCore.dll, for reading what a Qt program
// shows under Wine, whose own library answers no pattern values. Qt's Windows
// plug-in resolves the six functions below and hands its providers to
// UiaReturnRawElementProvider on every WM_GETOBJECT; on the dump program's
// request this library walks them, on the program's own thread, and writes
// every range value (sliders, dials) and every grid cell, by object name,
// into the dump program's shared memory.

#include "uiapatterns.h"
#include "widgetdump.h"

#include <oleauto.h>

#include <string>

namespace {

std::string utf8(const wchar_t *text, int length)
{
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

void appendJsonString(std::string &out, const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

// A string property, empty when the provider has none.
std::string stringProperty(IRawElementProviderSimple *element, PROPERTYID id)
{
    VARIANT value;
    VariantInit(&value);
    std::string text;
    if (SUCCEEDED(element->GetPropertyValue(id, &value)) && value.vt == VT_BSTR && value.bstrVal)
        text = utf8(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return text;
}

// The pattern's interface, or null when the element has no such pattern.
template <typename Interface>
Interface *pattern(IRawElementProviderSimple *element, PATTERNID id, const IID &iid)
{
    IUnknown *provider = nullptr;
    if (FAILED(element->GetPatternProvider(id, &provider)) || !provider)
        return nullptr;
    void *typed = nullptr;
    const HRESULT found = provider->QueryInterface(iid, &typed);
    provider->Release();
    return SUCCEEDED(found) ? static_cast<Interface *>(typed) : nullptr;
}

class Dump
{
public:
    void walk(IRawElementProviderFragment *node, int depth)
    {
        // Qt's tree is a few levels deep; a cycle would never end.
        if (depth > 64) {
            fail("the element tree is deeper than 64 levels");
            return;
        }
        IRawElementProviderSimple *element = nullptr;
        if (FAILED(node->QueryInterface(IID_IRawElementProviderSimple,
                                        reinterpret_cast<void **>(&element))))
            return;
        const bool isGrid = visit(element);
        element->Release();
        // A grid's cells come through its pattern, which also reaches rows
        // scrolled out of sight; walking them again would add nothing.
        if (isGrid)
            return;
        IRawElementProviderFragment *child = nullptr;
        node->Navigate(NavigateDirection_FirstChild, &child);
        while (child) {
            walk(child, depth + 1);
            IRawElementProviderFragment *next = nullptr;
            child->Navigate(NavigateDirection_NextSibling, &next);
            child->Release();
            child = next;
        }
    }

    void fail(const std::string &why)
    {
        if (error.empty())
            error = why;
    }

    std::string json(const std::string &title) const
    {
        std::string out = "{";
        if (!error.empty()) {
            out += "\"error\":";
            appendJsonString(out, error);
            out += ',';
        }
        out += "\"title\":";
        appendJsonString(out, title);
        out += ",\"values\":{" + values + "},\"tables\":{" + tables + "}}";
        return out;
    }

private:
    // Records the element if it shows a value; true when it is a grid.
    bool visit(IRawElementProviderSimple *element)
    {
        // Qt's automation id is the object names from the window down.
        std::string name = stringProperty(element, automationIdPropertyId);
        name = name.substr(name.rfind('.') + 1);
        if (name.empty())
            return false;
        if (auto *range =
                pattern<IRangeValueProvider>(element, rangeValuePatternId, rangeValueProviderIid)) {
            double value = 0;
            if (SUCCEEDED(range->get_Value(&value)))
                addValue(name, value);
            else
                fail(name + ": no range value");
            range->Release();
        }
        if (auto *grid = pattern<IGridProvider>(element, gridPatternId, gridProviderIid)) {
            addTable(name, grid);
            grid->Release();
            return true;
        }
        return false;
    }

    void addValue(const std::string &name, double value)
    {
        char number[32];
        snprintf(number, sizeof number, "%.17g", value);
        if (!values.empty())
            values += ',';
        appendJsonString(values, name);
        values += ':';
        values += number;
    }

    void addTable(const std::string &name, IGridProvider *grid)
    {
        int rows = 0;
        int columns = 0;
        if (FAILED(grid->get_RowCount(&rows)) || FAILED(grid->get_ColumnCount(&columns))) {
            fail(name + ": no grid size");
            return;
        }
        if (!tables.empty())
            tables += ',';
        appendJsonString(tables, name);
        tables += ":[";
        for (int row = 0; row < rows; ++row) {
            tables += row ? ",[" : "[";
            for (int column = 0; column < columns; ++column) {
                if (column)
                    tables += ',';
                IRawElementProviderSimple *cell = nullptr;
                if (FAILED(grid->GetItem(row, column, &cell)) || !cell) {
                    fail(name + ": a cell without a provider");
                    tables += "null";
                    continue;
                }
                appendJsonString(tables, stringProperty(cell, namePropertyId));
                cell->Release();
            }
            tables += ']';
        }
        tables += ']';
    }

    std::string values;
    std::string tables;
    std::string error;
};

std::string windowTitle(HWND hwnd)
{
    wchar_t title[512];
    return utf8(title, GetWindowTextW(hwnd, title, 512));
}

// Answers the dump program's request: the JSON's length, 0 if it could not
// be written.
LRESULT writeDump(HWND hwnd, DWORD requester, IRawElementProviderSimple *root)
{
    wchar_t name[64];
    widgetdump::mappingName(requester, name);
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, name);
    if (!mapping)
        return 0;
    auto *buffer = static_cast<char *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    LRESULT written = 0;
    if (buffer) {
        Dump dump;
        IRawElementProviderFragment *fragment = nullptr;
        if (root
            && SUCCEEDED(root->QueryInterface(IID_IRawElementProviderFragment,
                                              reinterpret_cast<void **>(&fragment)))) {
            dump.walk(fragment, 0);
            fragment->Release();
        } else {
            dump.fail("the window has no element tree");
        }
        std::string json = dump.json(windowTitle(hwnd));
        if (json.size() >= widgetdump::bufferSize) {
            Dump tooLong;
            tooLong.fail("the answer does not fit the shared memory");
            json = tooLong.json(windowTitle(hwnd));
        }
        memcpy(buffer, json.c_str(), json.size() + 1);
        written = static_cast<LRESULT>(json.size());
        UnmapViewOfFile(buffer);
    }
    CloseHandle(mapping);
    return written;
}

} // namespace

extern "C" {

LRESULT WINAPI UiaReturnRawElementProvider(HWND hwnd, WPARAM wParam, LPARAM lParam,
                                           IRawElementProviderSimple *provider)
{
    if (lParam != widgetdump::requestId)
        return 0;
    return writeDump(hwnd, static_cast<DWORD>(wParam), provider);
}

HRESULT WINAPI UiaHostProviderFromHwnd(HWND, IRawElementProviderSimple **provider)
{
    if (provider)
        *provider = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI UiaRaiseAutomationEvent(IRawElementProviderSimple *, EVENTID)
{
    return S_OK;
}

HRESULT WINAPI UiaRaiseAutomationPropertyChangedEvent(IRawElementProviderSimple *, PROPERTYID,
                                                      VARIANT, VARIANT)
{
    return S_OK;
}

HRESULT WINAPI UiaRaiseNotificationEvent(IRawElementProviderSimple *, int, int, BSTR, BSTR)
{
    return S_OK;
}

// Qt builds its providers only for a listening client.
BOOL WINAPI UiaClientsAreListening()
{
    return TRUE;
}

} // extern "C"
