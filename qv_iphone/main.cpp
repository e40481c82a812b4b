// The player's entry point: the application runs inside player::Main.
#include <X11/Xlib.h>

#include "player.h"

int main(int argc, char** argv) {
    // Before any other Xlib call: the window's input (main thread) and the frames' GL (update
    // thread) share the device's display connection.
    XInitThreads();
    return player::Main(argc, argv);
}
