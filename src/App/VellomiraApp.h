#pragma once

namespace vellomira {

struct ProgramStart;

// The program's body, which the executable loads once this start holds the lock: picks the real
// hosts, starts the application with its delegate, takes requests from later starts, and runs
// the shut-down after the event loop ends.
namespace VellomiraApp {

int run(int argc, char** argv, const ProgramStart& start);

} // namespace VellomiraApp

} // namespace vellomira
