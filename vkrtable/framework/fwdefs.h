// Basic types and export/calling-convention macros shared by the framework and its plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>

// Handle types spelled as the Windows headers spell them, so both can meet in one file.
typedef int BOOL;
typedef struct HINSTANCE__* HINSTANCE;
typedef struct HKEY__* HKEY;
#ifndef HKEY_LOCAL_MACHINE
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002)
#endif

#ifdef _WIN32
typedef long HRESULT;
#define FW_STDCALL __stdcall
#ifdef FW_BUILDING_FRAMEWORK
#define FW_API __declspec(dllexport)
#else
#define FW_API __declspec(dllimport)
#endif
#define FW_PLUGIN_EXPORT
#else
typedef int HRESULT;
#define FW_STDCALL
#define FW_API __attribute__((visibility("default")))
#define FW_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
