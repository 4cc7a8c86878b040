// A real x86-64 GUI program that exits at once: the release a Windows test installs and restarts into.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
