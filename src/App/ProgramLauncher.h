#pragma once

namespace vellomira {

// The program's executable, which loads nothing graphical before it knows this start is the
// program: it takes the lock, and either hands its request to the running program, refuses with
// a message that says what is wrong and what to do, or loads the program's body and runs it.
namespace ProgramLauncher {

int main(int argc, char** argv);

} // namespace ProgramLauncher

} // namespace vellomira
