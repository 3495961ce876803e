// A benchmark's goals: each check prints as "met" or "NOT MET" and is remembered, and the program's exit
// status says whether every goal was met, so a run of the benchmarks fails where one is missed.
#pragma once

namespace qv::bench {

inline bool& goal_missed() {
    static bool missed = false;
    return missed;
}

// The word to print after a goal, remembering a miss.
inline const char* goal(bool met) {
    if (!met) goal_missed() = true;
    return met ? "met" : "NOT MET";
}

// The exit status of a benchmark program: 1 when a goal was missed.
inline int goals_status() {
    return goal_missed() ? 1 : 0;
}

}  // namespace qv::bench
