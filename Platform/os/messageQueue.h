// The in-process window-message queue: windows belong to the thread that made
// them, each thread has its own queue (made by its first peek or post), and
// dispatch calls the window's procedure on the calling thread. Any thread may
// post; only a queue's own thread peeks it. Posting to a window or thread that
// does not exist returns false.
#pragma once

#include <cstdint>

namespace os {

using WindowHandle = uintptr_t; // 0 is no window

struct Message
{
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

constexpr uint32_t kQuitMessage = 0x0012;

using WindowProcedure = intptr_t (*)(void* context, const Message& message);
// Decides whether a dialog window takes a message offered to it; null takes
// the messages addressed to the dialog itself.
using DialogFilter = bool (*)(void* context, WindowHandle dialog, const Message& message);

WindowHandle createWindow(WindowProcedure procedure, void* context, DialogFilter filter = nullptr);
void destroyWindow(WindowHandle window);
// The id of the thread that made the window; 0 when there is none.
uint32_t windowThread(WindowHandle window);

bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool postThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
void postQuitMessage(int exitCode);

// The oldest message of the calling thread's queue; false when it is empty.
bool peekMessage(Message& message, bool remove);
void translateMessage(const Message& message);
intptr_t dispatchMessage(const Message& message);
// Offers a message to a dialog window; true when it took (and handled) it.
bool isDialogMessage(WindowHandle dialog, const Message& message);

// The thread whose window is in front: the thread of the window set below, or
// by default the thread that made the first queue of the process.
uint32_t foregroundThread();
// 0 restores the default.
void setForegroundWindow(WindowHandle window);

} // namespace os
