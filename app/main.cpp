// orv: the desktop-publishing program. Only the platform layer and the storage core
// exist so far; the program says so and stops.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::puts("orv: the platform layer started; the application itself is not built yet.");
    return 0;
}
