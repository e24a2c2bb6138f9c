/*
 * Maps the queue interface onto Win32, with one system window per handle whose user data points to
 * a heap record of procedure, context and filter. Posts and peeks use the system's queues, and a
 * dispatch comes back through windowEntry, which fetches the record and calls the procedure. The
 * record lives until the window's last message. Beside that, two atomics hold what
 * foregroundThread needs, and the window class is registered on first use.
 */
#include "messageQueue.h"

#include <atomic>

#include <windows.h>

// The linker places this symbol at the start of the module holding this code, so its address is
// that module's handle, in a DLL as well as in a program.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace os {

namespace {

// Windows are message-only windows of the system, so messages go through the
// thread's own queue and the system's dispatch.
struct WindowRecord
{
    WindowProcedure procedure;
    void* context;
    DialogFilter filter;
};

std::atomic<uint32_t> gFirstQueueThread{0};
std::atomic<WindowHandle> gForeground{0};

void noteQueue()
{
    uint32_t none = 0;
    // Succeeds only while the value is still 0, so the first thread to get here stays the default.
    gFirstQueueThread.compare_exchange_strong(none, GetCurrentThreadId());
}

HINSTANCE moduleInstance()
{
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

WindowRecord* recordOf(HWND window)
{
    return reinterpret_cast<WindowRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK windowEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRecord* record = recordOf(window);
    // WM_NCDESTROY is the last message a window receives, so the record can be freed here;
    // clearing the user data first leaves no dangling pointer.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        delete record;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Messages sent while CreateWindowExW runs arrive before the record is attached. The default
    // procedure has to answer them, or the creation would fail.
    if (!record || !record->procedure)
        return DefWindowProcW(window, message, wParam, lParam);
    const Message posted{reinterpret_cast<WindowHandle>(window), message, wParam, lParam};
    // The record must not be touched after this call: the procedure may destroy its own window,
    // which frees it.
    return record->procedure(record->context, posted);
}

const wchar_t kWindowClass[] = L"kelSystem.MessageWindow";

// Registered once per load of this library, and taken back when it unloads.
struct WindowClass
{
    WindowClass()
    {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = windowEntry;
        description.hInstance = moduleInstance();
        description.lpszClassName = kWindowClass;
        registered = RegisterClassExW(&description) != 0;
    }
    ~WindowClass()
    {
        if (registered)
            UnregisterClassW(kWindowClass, moduleInstance());
    }
    bool registered;
};

bool windowClassReady()
{
    // Registration runs once, even when threads race here. A failure is remembered too, so later
    // calls to createWindow keep returning 0.
    static WindowClass windowClass;
    return windowClass.registered;
}

HWND hwndOf(WindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

} // namespace

WindowHandle createWindow(WindowProcedure procedure, void* context, DialogFilter filter)
{
    if (!windowClassReady())
        return 0;
    noteQueue();
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, moduleInstance(), nullptr);
    if (!window)
        return 0;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new WindowRecord{procedure, context, filter}));
    return reinterpret_cast<WindowHandle>(window);
}

void destroyWindow(WindowHandle window)
{
    // DestroyWindow works only on the thread that made the window, so call this there. It delivers
    // WM_NCDESTROY before it returns, which frees the record.
    if (window && IsWindow(hwndOf(window)))
        DestroyWindow(hwndOf(window));
    WindowHandle current = window;
    // Resets the foreground only if it still names this window; one set meanwhile by another
    // thread is kept.
    gForeground.compare_exchange_strong(current, 0);
}

uint32_t windowThread(WindowHandle window)
{
    return window ? GetWindowThreadProcessId(hwndOf(window), nullptr) : 0;
}

bool postMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The check for 0 matters: PostMessageW with a null window would post to the calling thread
    // instead of failing.
    return window && PostMessageW(hwndOf(window), message, wParam, lParam) != 0;
}

bool postThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Fails for a thread that has no message queue yet; the system makes one when the thread first
    // calls a message function such as PeekMessageW.
    return threadId && PostThreadMessageW(threadId, message, wParam, lParam) != 0;
}

void postQuitMessage(int exitCode)
{
    // In order with what was posted before, not after the queue has run dry as PostQuitMessage would.
    noteQueue();
    MSG ensureQueue;
    // Forces the system to make this thread's queue, without which the post below could fail;
    // PM_NOREMOVE leaves a waiting message in place.
    PeekMessageW(&ensureQueue, nullptr, 0, 0, PM_NOREMOVE);
    postThreadMessage(GetCurrentThreadId(), kQuitMessage, static_cast<uintptr_t>(exitCode), 0);
}

bool peekMessage(Message& message, bool remove)
{
    noteQueue();
    MSG next;
    // The null window and zero range let through messages of every window of this thread and its
    // thread messages. Messages sent from other threads are delivered inside this call, so a
    // window procedure can run during a peek.
    if (!PeekMessageW(&next, nullptr, 0, 0, remove ? PM_REMOVE : PM_NOREMOVE))
        return false;
    message = {reinterpret_cast<WindowHandle>(next.hwnd), next.message, next.wParam, next.lParam};
    return true;
}

void translateMessage(const Message& message)
{
    MSG msg{hwndOf(message.window), message.message, message.wParam, message.lParam, 0, {0, 0}};
    // For a key press this posts a character message to the thread's queue, which a later peek
    // returns; the message itself is unchanged.
    TranslateMessage(&msg);
}

intptr_t dispatchMessage(const Message& message)
{
    if (!message.window)
        return 0;
    MSG msg{hwndOf(message.window), message.message, message.wParam, message.lParam, 0, {0, 0}};
    return DispatchMessageW(&msg);
}

bool isDialogMessage(WindowHandle dialog, const Message& message)
{
    // Only the dialog's own thread may go on: the record is freed there, so another thread could
    // see it vanish while reading it.
    if (!dialog || !IsWindow(hwndOf(dialog)) || GetWindowThreadProcessId(hwndOf(dialog), nullptr) != GetCurrentThreadId())
        return false;
    WindowRecord* record = recordOf(hwndOf(dialog));
    if (!record)
        return false;
    const bool takes = record->filter ? record->filter(record->context, dialog, message) : message.window == dialog;
    if (takes && !record->filter && record->procedure)
        record->procedure(record->context, message);
    return takes;
}

uint32_t foregroundThread()
{
    const WindowHandle foreground = gForeground.load();
    if (foreground) {
        const uint32_t thread = windowThread(foreground);
        // A destroyed window gives thread 0, and the default below answers instead.
        if (thread)
            return thread;
    }
    return gFirstQueueThread.load();
}

void setForegroundWindow(WindowHandle window)
{
    gForeground.store(window);
}

} // namespace os
