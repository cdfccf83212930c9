// Platform types used by the display module's public interface.
#pragma once
#include <stdint.h>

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
