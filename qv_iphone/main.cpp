// The player's entry point: the application runs inside player::Main.
#include "player.h"

int main(int argc, char** argv) { return player::Main(argc, argv); }
