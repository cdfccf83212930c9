// The device holder: brings up the device for the host's window, runs the
// frame (begin, clear, end and present) and recovers a lost device.
#pragma once
#include "platform/Direct3D8.h"

class CRenderDevice {
public:
    CRenderDevice();
    virtual ~CRenderDevice();

    HRESULT SetMode(HWND window, int width, int height, bool screenFlag);
    HRESULT BeginFrame();
    HRESULT EndFrame();
    HRESULT ClearTarget(D3DCOLOR color);
    HRESULT ReleaseDevice();
    void SetLinearFilter(bool linear);

    HWND m_hWnd;
    bool m_bScreenFlag;
    bool m_bLinearFilter;

private:
    HRESULT InitDevice();
    bool m_bLostReported;  // the current loss has been reported to the log hook

    void BuildPresentParameters(D3DFORMAT desktopFormat, D3DPRESENT_PARAMETERS& parameters) const;
    void ApplyTransforms();
    void ApplyRenderStates();
    void ApplyFilter();
};
