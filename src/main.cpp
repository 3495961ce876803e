// main.cpp — the process entry.
#include "app/startup.hpp"
#include "core/memory/heap_policy.hpp"

int main() {
    qv::core::set_heap_policy();
    return qv::app::run();
}
