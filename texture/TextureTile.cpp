// A texture tile's format choice, texture creation, coordinates and release.
#include "texture/TextureTile.h"

#include "device/DeviceState.h"

int NextPow2(int n) {
    int value = 1;
    while (value < n && value < (1 << 30)) {
        value <<= 1;
    }
    return value;
}

bool ChooseTileFormat(int format, D3DFORMAT* d3dFormat, int* tileFormat) {
    *tileFormat = format;
    switch (format) {
    case IMAGEFORMAT_A1R5G5B5:
    case IMAGEFORMAT_A4R4G4B4: {
        const bool native = format == IMAGEFORMAT_A1R5G5B5 ? g_SupportA1R5G5B5 : g_SupportA4R4G4B4;
        if (native) {
            *d3dFormat = format == IMAGEFORMAT_A1R5G5B5 ? D3DFMT_A1R5G5B5 : D3DFMT_A4R4G4B4;
        } else if (g_SupportA8R8G8B8) {
            // No pixel conversion goes with the fallback: the tile then takes 32-bit buffers only.
            *d3dFormat = D3DFMT_A8R8G8B8;
            *tileFormat = IMAGEFORMAT_A8R8G8B8;
        } else {
            return false;
        }
        return true;
    }
    case IMAGEFORMAT_A8R8G8B8:
        *d3dFormat = D3DFMT_A8R8G8B8;
        return g_SupportA8R8G8B8;
    default:
        return false;
    }
}

bool CTextureTile::SetupFormat(int width, int height, int format) {
    m_nWidth = width;
    m_nHeight = height;
    m_nFormat = format;
    m_nImageFormat = format;
    if (!ChooseTileFormat(format, &m_d3dFormat, &m_nFormat)) {
        return false;
    }
    // A block of no pixels has nothing to hold.
    if (width < 1 || height < 1) {
        return false;
    }
    m_nTexWidth = NextPow2(width);
    m_nTexHeight = NextPow2(height);
    return static_cast<unsigned>(m_nTexWidth) <= static_cast<unsigned>(g_MaxTextureWidth) &&
           static_cast<unsigned>(m_nTexHeight) <= static_cast<unsigned>(g_MaxTextureHeight);
}

bool CTextureTile::AllocTexture(HRESULT* answer) {
    if (g_Device == nullptr) {
        return false;
    }
    const HRESULT result =
        g_Device->CreateTexture(static_cast<UINT>(m_nTexWidth), static_cast<UINT>(m_nTexHeight), 1, 0,
                                m_d3dFormat, D3DPOOL_MANAGED, &m_pTexture);
    if (answer != nullptr) {
        *answer = result;
    }
    if (result < 0) {
        m_pTexture = nullptr;
        return false;
    }
    return true;
}

void CTextureTile::CalcTexCoords() {
    const float uMax = static_cast<float>(m_nWidth) / static_cast<float>(m_nTexWidth);
    const float vMax = static_cast<float>(m_nHeight) / static_cast<float>(m_nTexHeight);
    m_uv[0] = TexCoord{0.0f, vMax};
    m_uv[1] = TexCoord{0.0f, 0.0f};
    m_uv[2] = TexCoord{uMax, vMax};
    m_uv[3] = TexCoord{uMax, 0.0f};
}

void CTextureTile::Release() {
    if (!m_bCreated) {
        return;
    }
    if (m_pTexture != nullptr) {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    m_bCreated = false;
}
