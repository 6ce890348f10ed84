#include "platform/world.h"
int main() { Tolvan::Platform::World w; for (int i = 0; i < 10; ++i) w.Frame(1.0f / 60); return 0; }
