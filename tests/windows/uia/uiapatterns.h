// SPDX-License-Identifier: MIT OR Apache-2.0
// The two UI Automation control patterns the dump reads. MinGW-w64 12
// (Debian 13) declares them; older headers (Debian 12's 10) do not, and get
// them here. Method order is the vtable's, as Windows defines it.
#pragma once

#include <uiautomationclient.h>
#include <uiautomationcore.h>

// {36DC7AEF-33E6-4691-AFE1-2BE7274B3D33}
constexpr IID rangeValueProviderIid = {
    0x36dc7aef, 0x33e6, 0x4691, {0xaf, 0xe1, 0x2b, 0xe7, 0x27, 0x4b, 0x3d, 0x33}};
// {B17D6187-0907-464B-A168-0EF17A1572B1}
constexpr IID gridProviderIid = {
    0xb17d6187, 0x0907, 0x464b, {0xa1, 0x68, 0x0e, 0xf1, 0x7a, 0x15, 0x72, 0xb1}};

#ifndef __IRangeValueProvider_INTERFACE_DEFINED__
struct IRangeValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(double *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL *readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Maximum(double *maximum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum(double *minimum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double *change) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double *change) = 0;
};
#endif

#ifndef __IGridProvider_INTERFACE_DEFINED__
struct IGridProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetItem(int row, int column,
                                              IRawElementProviderSimple **item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RowCount(int *rows) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ColumnCount(int *columns) = 0;
};
#endif

constexpr PATTERNID rangeValuePatternId = UIA_RangeValuePatternId;
constexpr PATTERNID gridPatternId = UIA_GridPatternId;
constexpr PROPERTYID namePropertyId = UIA_NamePropertyId;
constexpr PROPERTYID automationIdPropertyId = UIA_AutomationIdPropertyId;
