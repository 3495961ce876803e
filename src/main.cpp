// main.cpp — the program's entry point.
#include <cstdio>

int main() {
    std::fputs("[app] the window is not part of this build yet; nothing to show\n", stderr);
    return 0;
}
