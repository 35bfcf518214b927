/* Looks at the demo's window from another Windows program, as a user's desktop sees it.
 *
 *   window_probe running SECONDS  waits until the window shows a caption with "FPS=" in it,
 *                                 then prints what it found, one "name=value" a line
 *   window_probe close            asks the window to close, as its close button does
 *   window_probe error SECONDS    waits for the error box, prints its text, presses OK
 *
 * Exit status 0 when it found what it waited for, 1 when not, 2 on bad arguments. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static const wchar_t WindowClass[] = L"orvaneToolWindow";

static void PrintUtf8(const char* Name, const wchar_t* Text) {
  char Utf8[1024];
  const int Length = WideCharToMultiByte(CP_UTF8, 0, Text, -1, Utf8, sizeof Utf8, NULL, NULL);
  printf("%s=%s\n", Name, Length > 0 ? Utf8 : "");
}

static HWND RunningWindow(void) {
  HWND Window = FindWindowW(WindowClass, NULL);
  wchar_t Caption[512];
  if (!Window || !IsWindowVisible(Window)) return NULL;
  GetWindowTextW(Window, Caption, 512);
  return wcsstr(Caption, L"FPS=") ? Window : NULL;
}

static int Running(DWORD Seconds) {
  const DWORD Start = GetTickCount();
  HWND Window;
  RECT Client, Frame;
  wchar_t Caption[512];
  LONG Style, ExStyle;
  while (!(Window = RunningWindow())) {
    if (GetTickCount() - Start > Seconds * 1000) return 1;
    Sleep(50);
  }
  GetClientRect(Window, &Client);
  GetWindowRect(Window, &Frame);
  GetWindowTextW(Window, Caption, 512);
  Style = GetWindowLongW(Window, GWL_STYLE);
  ExStyle = GetWindowLongW(Window, GWL_EXSTYLE);
  printf("client=%ldx%ld\n", Client.right - Client.left, Client.bottom - Client.top);
  /* The window's centre against the screen's, in whole pixels. */
  printf("off_centre=%ld,%ld\n",
         (Frame.left + Frame.right) / 2 - GetSystemMetrics(SM_CXSCREEN) / 2,
         (Frame.top + Frame.bottom) / 2 - GetSystemMetrics(SM_CYSCREEN) / 2);
  printf("tool_window=%d\n", (ExStyle & WS_EX_TOOLWINDOW) != 0);
  printf("sizing_border=%d\n", (Style & WS_THICKFRAME) != 0);
  printf("maximize_box=%d\n", (Style & WS_MAXIMIZEBOX) != 0);
  PrintUtf8("caption", Caption);
  return 0;
}

static int Close(void) {
  HWND Window = FindWindowW(WindowClass, NULL);
  if (!Window) return 1;
  PostMessageW(Window, WM_CLOSE, 0, 0);
  return 0;
}

/* The standard message box: a dialog whose text is the static control 0xFFFF. */
static int Error(DWORD Seconds) {
  const DWORD Start = GetTickCount();
  HWND Box;
  wchar_t Title[64], Text[1024];
  while (!(Box = FindWindowW(L"#32770", NULL))) {
    if (GetTickCount() - Start > Seconds * 1000) return 1;
    Sleep(50);
  }
  Sleep(200); /* let it finish laying out */
  GetWindowTextW(Box, Title, 64);
  GetDlgItemTextW(Box, 0xFFFF, Text, 1024);
  PrintUtf8("title", Title);
  PrintUtf8("text", Text);
  PostMessageW(Box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(Box, IDOK));
  return 0;
}

int main(int Argc, char** Argv) {
  if (Argc == 3 && strcmp(Argv[1], "running") == 0) return Running((DWORD)atoi(Argv[2]));
  if (Argc == 2 && strcmp(Argv[1], "close") == 0) return Close();
  if (Argc == 3 && strcmp(Argv[1], "error") == 0) return Error((DWORD)atoi(Argv[2]));
  fprintf(stderr, "usage: window_probe running SECONDS | close | error SECONDS\n");
  return 2;
}
