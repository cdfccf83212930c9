#include "HostSequence.h"

#include <cstring>

#include "FailingAlloc.h"

HostSequence::HostSequence() {
    m_large = CreateImage(600, 100, IMAGEFORMAT_A8R8G8B8);
    for (int y = 0; y < 100; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(m_large + 1) + y * m_large->nPitch);
        for (int x = 0; x < 600; ++x) {
            row[x] = 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 131);
        }
    }
    m_small = CreateImage(40, 30, IMAGEFORMAT_A4R4G4B4);
    for (int y = 0; y < 30; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_small + 1) + y * m_small->nPitch);
        for (int x = 0; x < 40; ++x) {
            row[x] = static_cast<uint16_t>(0xF000u | (x * 97 + y * 13));
        }
    }
}

HostSequence::~HostSequence() {
    DestroyImage(&m_large);
    DestroyImage(&m_small);
    HostWindowDestroy(m_window);
}

bool HostSequence::Run(long failAt, bool persistent) {
    HostWindowDestroy(m_window);
    m_window = HostWindowCreateOffscreen(320, 240);
    try {
        struct DisarmAtExit {
            ~DisarmAtExit() { failalloc::Disarm(); }
        } disarm;
        if (failAt > 0) {
            failalloc::Arm(failAt, persistent);
        }
        IDisplay* display = CreateDisplayDXD3D8();
        if (display != nullptr) {
            screenResult = display->CreateScreen(m_window, 320);
            endResult = DrawFrame(display, true);
        }
        failalloc::Disarm();
        if (display == nullptr) {
            display = CreateDisplayDXD3D8();
            screenResult = E_FAIL;
        }
        if (display == nullptr) {
            return true;
        }
        if (screenResult != S_OK) {
            display->CreateScreen(m_window, 320);
        }
        againResult = DrawFrame(display, false);
        display->CloseScreen();
        DestroyDisplayDXD3D8(display);
    } catch (...) {
        return false;
    }
    return true;
}

HRESULT HostSequence::DrawFrame(IDisplay* display, bool first) {
    display->BeginScreen();
    display->ClearScreen(0xFF203040u);
    const int large = display->CreateImageFromBuffer(m_large);
    const int small = display->CreateBlankImage(40, 30, IMAGEFORMAT_A4R4G4B4);
    display->UpdateImage(small, 0, 0, m_small);
    display->DrawImage(-150, 10, large, 0, 0xFFFFFFFFu);
    display->SetRotation(30.0f);
    display->DrawImage(100, 150, small, DRAWFLAG_ROTATE, 0xFFFF8080u);
    display->SetRotation(0.0f);
    display->FillRect(10, 200, 50, 20, 0x8000FF00u);
    display->DrawLine(0, 0, 319, 239, 0xFFFFFF00u);
    display->DrawString(5, 120, "Hi \xd6\xd0\xce\xc4 ok", 0xFFFFFFFFu, 16);
    const int text = display->DrawTextBox(160, 100, 150, 80, "wrapped text in a box", 12, 2, 0xFFFFFFFFu, 0);
    const int markup = display->DrawMarkupBox(160, 180, 150, 60, "~C1marked ~F1up~C0 text", 12, 0, 0);
    const int wrap = display->WrapText("one\ntwo three four", 60, 12, 1);
    const int measure = display->MeasureText("measure me", 16, 0, nullptr, nullptr);
    display->ParseMarkup("~C2plain~~", m_plain);
    const HRESULT result = display->EndScreen();
    display->ReleaseImage(large);
    display->ReleaseImage(small);
    if (first) {
        textHeight = text;
        markupHeight = markup;
        wrapHeight = wrap;
        measured = measure;
    }
    return result;
}

std::vector<uint32_t> HostSequence::Frame() const {
    int width = 0, height = 0, pitch = 0;
    const uint32_t* pixels = HostWindowPixels(m_window, &width, &height, &pitch);
    if (pixels == nullptr) {
        return {};
    }
    std::vector<uint32_t> frame;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.push_back(pixels[static_cast<size_t>(y) * (pitch / 4) + x] & 0x00FFFFFFu);
        }
    }
    return frame;
}
