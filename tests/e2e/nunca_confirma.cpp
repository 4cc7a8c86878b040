// A real program that starts and never confirms anything: it waits, silent, until it is ended. The
// release that never comes up, for the update's tests.
#include <unistd.h>

int main() {
  for (;;) ::pause();
}
