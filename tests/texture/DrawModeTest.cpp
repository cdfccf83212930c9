// The draw mode and its cache: exactly what reaches the device.
#include "TextureTestSupport.h"
#include "support/ModuleFixture.h"

#include "device/DeviceState.h"
#include "texture/DrawMode.h"
#include "texture/HandleTable.h"
#include "texture/TextureTile.h"

using d3d8test::Op;

namespace {

// A recorded state change: render state (stage -1) or stage-0 state.
struct StateCall {
    int stage;
    DWORD type;
    DWORD value;
    bool operator==(const StateCall&) const = default;
};
constexpr int RS = -1;

std::ostream& operator<<(std::ostream& out, const StateCall& call) {
    return out << "{" << call.stage << ", " << call.type << ", " << call.value << "}";
}

std::vector<StateCall> StateCalls() {
    std::vector<StateCall> calls;
    for (const d3d8test::Call& call : d3d8test::Calls()) {
        if (call.op == Op::SetRenderState) {
            calls.push_back({RS, call.arg[0], call.arg[1]});
        } else if (call.op == Op::SetTextureStageState) {
            calls.push_back({static_cast<int>(call.arg[0]), call.arg[1], call.arg[2]});
        }
    }
    return calls;
}

const std::vector<StateCall> kWhiteStates = {
    {RS, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
};

using DrawModeTest = DisplayTest;

}  // namespace

TEST_F(DrawModeTest, FirstModeIsSentInFullThenOnlyChanges) {
    d3d8test::StartRecording();
    SetDrawMode(0, 0xFFFFFFFF);
    std::vector<StateCall> expected = kWhiteStates;
    expected.push_back({RS, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA});
    expected.push_back({RS, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA});
    EXPECT_EQ(StateCalls(), expected);

    // The same mode again, and one differing only in the transform bits: nothing.
    d3d8test::ClearCalls();
    SetDrawMode(0, 0xFFFFFFFF);
    SetDrawMode(DRAWFLAG_SCALE | DRAWFLAG_ROTATE, 0xFFFFFFFF);
    EXPECT_TRUE(d3d8test::Calls().empty());

    // A new colour: only the texture factor and the stage-0 operations.
    SetDrawMode(DRAWFLAG_SCALE, 0x80FF0000);
    EXPECT_EQ(StateCalls(), (std::vector<StateCall>{
                                {RS, D3DRS_TEXTUREFACTOR, 0x80FF0000},
                                {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                {0, D3DTSS_COLORARG2, D3DTA_TFACTOR},
                                {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                                {0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR},
                                {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                            }));
    EXPECT_EQ(d3d8test::Calls().size(), 7u);
}

TEST_F(DrawModeTest, ColourRulesForColourAndAlpha) {
    struct Case {
        D3DCOLOR color;
        DWORD colorOp, alphaOp;
    };
    const Case cases[] = {
        {0xFFFFFFFF, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1},
        {0xFF808080, D3DTOP_MODULATE, D3DTOP_SELECTARG1},  // opaque, not white: colour only
        {0x80FFFFFF, D3DTOP_MODULATE, D3DTOP_MODULATE},  // translucent: both, white included
        {0x00000000, D3DTOP_MODULATE, D3DTOP_MODULATE},
    };
    for (const Case& c : cases) {
        SetDrawMode(0, c.color);
        EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_TEXTUREFACTOR), c.color);
        EXPECT_EQ(d3d8test::GetTextureStageState(g_Device, 0, D3DTSS_COLOROP), c.colorOp) << std::hex << c.color;
        EXPECT_EQ(d3d8test::GetTextureStageState(g_Device, 0, D3DTSS_ALPHAOP), c.alphaOp) << std::hex << c.color;
        EXPECT_EQ(g_CurDrawColor, c.color);
    }
}

TEST_F(DrawModeTest, BlendFactorsFollowTheFlags) {
    struct Case {
        int flags;
        DWORD source, dest;
    };
    const Case cases[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {DRAWFLAG_ADDITIVE, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {DRAWFLAG_OPAQUE, D3DBLEND_ONE, D3DBLEND_ZERO},
        {DRAWFLAG_ADDITIVE | DRAWFLAG_OPAQUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {0x1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},  // other bits select nothing
    };
    for (const Case& c : cases) {
        d3d8test::StartRecording();
        d3d8test::ClearCalls();
        SetDrawMode(c.flags, 0xFFFFFFFF);
        EXPECT_EQ(g_CurDrawFlags, c.flags);
        EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_SRCBLEND), c.source) << c.flags;
        EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_DESTBLEND), c.dest) << c.flags;
        // A change of key re-applies the whole mode, colour included.
        EXPECT_EQ(StateCalls().size(), kWhiteStates.size() + 2) << c.flags;
    }
}

TEST_F(DrawModeTest, ANewDeviceReceivesTheModeInFull) {
    SetDrawMode(DRAWFLAG_ADDITIVE, 0xFFFFFFFF);
    display->CloseScreen();
    ASSERT_EQ(display->CreateScreen(window, SCREEN_800x600), S_OK);
    ASSERT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_DESTBLEND), D3DBLEND_INVSRCCOLOR);
    SetDrawMode(DRAWFLAG_ADDITIVE, 0xFFFFFFFF);
    EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_SRCBLEND), D3DBLEND_SRCALPHA);
    EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_DESTBLEND), D3DBLEND_ONE);
}

TEST_F(DrawModeTest, ARegionDrawAfterAnAdditiveSpriteTintsWithTheNewColour) {
    const int image = display->CreateImageFromBuffer(MakeBuffer32(4, 4, [](int, int) { return 0xFFFFFFFFu; }).get());
    const int page = g_TileTable.CreateTile(16, 16, IMAGEFORMAT_A8R8G8B8);
    ASSERT_NE(page, 0);
    display->DrawImage(0, 0, image, DRAWFLAG_ADDITIVE, 0xFFFFFFFF);
    g_TileTable.GetTile(page)->DrawRegion(0, 0, 4, 4, 0, 0, 4, 4, 0xFFFF0000);
    EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_TEXTUREFACTOR), 0xFFFF0000u);
    EXPECT_EQ(d3d8test::GetTextureStageState(g_Device, 0, D3DTSS_COLOROP), D3DTOP_MODULATE);
    EXPECT_EQ(d3d8test::GetRenderState(g_Device, D3DRS_DESTBLEND), D3DBLEND_INVSRCALPHA);
    g_TileTable.FreeTile(page);
}

TEST_F(DrawModeTest, DrawingWithoutADeviceDoesNothing) {
    const int page = g_TileTable.CreateTile(16, 16, IMAGEFORMAT_A4R4G4B4);
    ASSERT_NE(page, 0);
    display->CloseScreen();
    ASSERT_EQ(g_Device, nullptr);
    g_TileTable.GetTile(page)->DrawRegion(0, 0, 16, 16, 0, 0, 16, 16, 0xFFFFFFFF);
    g_TileTable.GetTile(page)->Draw(0, 0, 0, 0xFFFFFFFF);
    SetDrawMode(DRAWFLAG_OPAQUE, 0x12345678);
    ScreenQuad quad{};
    DrawScreenQuad(quad, false);
    // The cache still describes what the last device received.
    EXPECT_NE(g_CurDrawColor, 0x12345678u);
    EXPECT_NE(g_CurDrawFlags, DRAWFLAG_OPAQUE);
    g_TileTable.FreeTile(page);
}
