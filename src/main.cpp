// main.cpp — the process entry.
#include "app/startup.hpp"

int main() {
    return qv::app::run();
}
