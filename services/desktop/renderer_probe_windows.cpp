// The renderer's choice on Windows: the display adapter Windows lists first
// (DXGI's, the one Direct3D draws with) is asked whether it is a graphics
// card. Windows' basic render driver (WARP, the processor drawing for a
// machine without a card's driver; Wine's on a machine whose OpenGL is
// emulated, as under Xvfb) is none: the window's surface is used then, as
// on Linux without a card, and the picture costs the processor its copy
// alone instead of a whole emulated renderer's frame. Asked in the process
// itself: the answer comes from the adapter's description, with no device
// made and no driver loaded into the program; dxgi.dll is loaded for the
// question alone.
#include <windows.h>

#include <dxgi.h>

#include "desktop/renderer_probe.h"

namespace svc::desktop {

namespace {

int answer = -1;  // -1 not known yet, 0 no graphics card, 1 one renders

// Microsoft's vendor number and its basic render driver's device.
constexpr UINT microsoft = 0x1414, basic_render_driver = 0x8c;

bool first_adapter_is_a_card() {
    HMODULE dxgi = LoadLibraryW(L"dxgi.dll");
    if (!dxgi) return false;
    using Create = HRESULT(WINAPI*)(REFIID, void**);
    auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory1")));
    bool card = false;
    IDXGIFactory1* factory = nullptr;
    if (create && SUCCEEDED(create(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory))) && factory) {
        IDXGIAdapter1* adapter = nullptr;
        if (SUCCEEDED(factory->EnumAdapters1(0, &adapter)) && adapter) {
            DXGI_ADAPTER_DESC1 desc;
            if (SUCCEEDED(adapter->GetDesc1(&desc)))
                card = !(desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) &&
                       !(desc.VendorId == microsoft && desc.DeviceId == basic_render_driver);
            adapter->Release();
        }
        factory->Release();
    }
    FreeLibrary(dxgi);
    return card;
}

}  // namespace

void start_renderer_probe() {}

bool graphics_card_renders() {
    if (answer < 0) answer = first_adapter_is_a_card() ? 1 : 0;
    return answer == 1;
}

void end_renderer_probe() {
    if (answer < 0) answer = 0;
}

}  // namespace svc::desktop
