// Windows, window classes and thread message queues of the stand-in.
// A window belongs to the thread that created it; messages posted to it are
// queued to that thread and dispatched when that thread pumps.
#pragma once

#include "standin/types.h"

typedef LRESULT (CALLBACK* WNDPROC) (HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_CLOSE 0x0010
#define WM_NCDESTROY 0x0082
#define WM_QUIT 0x0012
#define WM_DEVICECHANGE 0x0219
#define WM_USER 0x0400

#define CS_GLOBALCLASS 0x4000

#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
#define SMTO_ABORTIFHUNG 0x0002

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_DISABLED 0x08000000L
#define WS_VISIBLE 0x10000000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)

#define SW_HIDE 0
#define SW_SHOW 5

#define IDC_ARROW MAKEINTRESOURCEA (32512)
#define BLACK_BRUSH 4

#define ASFW_ANY ((DWORD) -1)

STANDIN_API ATOM WINAPI RegisterClassA (const WNDCLASSA* windowClass);
STANDIN_API BOOL WINAPI UnregisterClassA (LPCSTR className, HINSTANCE instance);
STANDIN_API HWND WINAPI CreateWindowExA (DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                         int x, int y, int width, int height, HWND parent, HMENU menu,
                                         HINSTANCE instance, LPVOID parameter);
// Sends WM_DESTROY, then WM_NCDESTROY, to the window's procedure before the window goes.
STANDIN_API BOOL WINAPI DestroyWindow (HWND window);
STANDIN_API BOOL WINAPI ShowWindow (HWND window, int command);
STANDIN_API BOOL WINAPI IsWindow (HWND window);
STANDIN_API DWORD WINAPI GetWindowThreadProcessId (HWND window, LPDWORD processId);
STANDIN_API LRESULT WINAPI DefWindowProcA (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
STANDIN_API BOOL WINAPI PostMessageA (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A message sent to another thread's window runs when that thread next
// retrieves messages (or waits in a send of its own), before its posted ones.
STANDIN_API LRESULT WINAPI SendMessageA (HWND window, UINT message, WPARAM wParam, LPARAM lParam);
STANDIN_API LRESULT WINAPI SendMessageTimeoutA (HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                                UINT timeoutMs, PDWORD_PTR result);
STANDIN_API BOOL WINAPI PeekMessageA (LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
STANDIN_API BOOL WINAPI GetMessageA (LPMSG message, HWND window, UINT filterMin, UINT filterMax);
STANDIN_API LRESULT WINAPI DispatchMessageA (const MSG* message);
STANDIN_API BOOL WINAPI TranslateMessage (const MSG* message);
STANDIN_API void WINAPI PostQuitMessage (int exitCode);
STANDIN_API HCURSOR WINAPI LoadCursorA (HINSTANCE instance, LPCSTR cursorName);
STANDIN_API HGDIOBJ WINAPI GetStockObject (int object);
STANDIN_API BOOL WINAPI AllowSetForegroundWindow (DWORD processId);

// Stand-in only: the calling thread asks to be woken when a message is queued
// to it, so that a foreign event loop (the framework's) can pump the queue.
// The hook runs on the posting thread; it must only schedule the pump.
// A null hook removes it. Returns TRUE.
STANDIN_API BOOL StandinSetWakeHook (void (*hook) (void* context), void* context);
