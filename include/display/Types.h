// Platform types used by the display module's public interface.
#pragma once
#include <stdint.h>

#if defined(_WIN32)
// Windows: the types are those of <windows.h>, declared here identically so
// that a host may include this header before or after <windows.h>, or
// without it (a host built by any Windows C++ compiler).
typedef long HRESULT;
typedef unsigned long DWORD;
typedef DWORD D3DCOLOR;
typedef unsigned int UINT;
typedef int BOOL;
// The host's own window handle.
struct HWND__;
typedef struct HWND__* HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
// Written as the toolchain's <winerror.h> writes them, so that including both
// redefines nothing.
#ifndef _HRESULT_TYPEDEF_
#define _HRESULT_TYPEDEF_(_sc) ((HRESULT)_sc)
#endif
#ifndef S_OK
#define S_OK ((HRESULT)0x00000000)
#endif
#ifndef E_FAIL
#define E_FAIL _HRESULT_TYPEDEF_(0x80004005)
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG _HRESULT_TYPEDEF_(0x80070057)
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL _HRESULT_TYPEDEF_(0x80004001)
#endif

// The module's exports are listed in its .def file; a host imports them.
#if defined(DISPLAY_BUILDING)
#define DISPLAY_API
#else
#define DISPLAY_API __declspec(dllimport)
#endif

#else
typedef int32_t HRESULT;
typedef uint32_t DWORD;
typedef uint32_t D3DCOLOR;
typedef unsigned UINT;
typedef int BOOL;

// A host window: opaque, made by the HostWindow* functions.
struct HostWindow;
typedef struct HostWindow* HWND;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_NOTIMPL ((HRESULT)0x80004001)

#if defined(DISPLAY_BUILDING)
#define DISPLAY_API __attribute__((visibility("default")))
#else
#define DISPLAY_API
#endif
#endif

// The calling convention of the C exports: the C convention (cdecl) on
// 32-bit Windows, the platform's one convention elsewhere.
#if defined(_WIN32) && !defined(_WIN64)
#define DISPLAY_CDECL __cdecl
#else
#define DISPLAY_CDECL
#endif
