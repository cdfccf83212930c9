// IDisplay's and CQuorbel's exported members as a host built by the
// platform's own C++ compiler (MSVC) calls them, where its conventions differ
// from ours: its constructors return `this`, and its dispatch-table symbol
// names the first slot. The export names are in exports.table.
#include <display/IDisplay.h>

#define DISPLAY_STRING2(x) #x
#define DISPLAY_STRING(x) DISPLAY_STRING2(x)
// The assembler name of a symbol (i686 puts an underscore before C names).
#define DISPLAY_SYMBOL(name) DISPLAY_STRING(__USER_LABEL_PREFIX__) name

#if defined(_WIN64)
#define DISPLAY_MEMBER_CALL
#else
// Free functions with a member's convention (this in ECX, the callee pops its
// arguments): GCC applies it and, under -Wpedantic, says it is unusual.
#pragma GCC diagnostic ignored "-Wattributes"
#define DISPLAY_MEMBER_CALL __attribute__((thiscall))
#endif

// Our members under their own names (both compilers use __thiscall on i686).
extern "C" {
void DISPLAY_MEMBER_CALL GccIDisplayConstruct(IDisplay* self) __asm__(DISPLAY_SYMBOL("_ZN8IDisplayC1Ev"));
void DISPLAY_MEMBER_CALL GccIDisplayCopy(IDisplay* self, const IDisplay* other)
    __asm__(DISPLAY_SYMBOL("_ZN8IDisplayC1ERKS_"));
HRESULT DISPLAY_MEMBER_CALL GccIDisplayBeginScreen(IDisplay* self)
    __asm__(DISPLAY_SYMBOL("_ZN8IDisplay11BeginScreenEv"));
void DISPLAY_MEMBER_CALL GccCQuorbelConstruct(CQuorbel* self) __asm__(DISPLAY_SYMBOL("_ZN8CQuorbelC1Ev"));
// What a slot of a pure operation calls: ends the program.
void __cxa_pure_virtual();
}

extern "C" IDisplay* DISPLAY_MEMBER_CALL DisplayMsvcIDisplayConstruct(IDisplay* self) {
    GccIDisplayConstruct(self);
    return self;
}

extern "C" IDisplay* DISPLAY_MEMBER_CALL DisplayMsvcIDisplayCopy(IDisplay* self, const IDisplay* other) {
    GccIDisplayCopy(self, other);
    return self;
}

extern "C" CQuorbel* DISPLAY_MEMBER_CALL DisplayMsvcCQuorbelConstruct(CQuorbel* self) {
    GccCQuorbelConstruct(self);
    return self;
}

using DisplaySlot = void (*)();
#define PURE reinterpret_cast<DisplaySlot>(&__cxa_pure_virtual)
#define PURE4 PURE, PURE, PURE, PURE

// IDisplay's dispatch table as MSVC names it: the 47 slots themselves, every
// one pure except BeginScreen (slot 9).
extern "C" const DisplaySlot DisplayMsvcIDisplayTable[47] = {
    PURE4, PURE4, PURE, reinterpret_cast<DisplaySlot>(&GccIDisplayBeginScreen),  // 0-9
    PURE4, PURE4, PURE4, PURE4, PURE4, PURE4, PURE4, PURE4, PURE4, PURE};         // 10-46
static_assert(sizeof(DisplayMsvcIDisplayTable) / sizeof(DisplaySlot) == 47);
