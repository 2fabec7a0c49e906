#pragma once

namespace vellomira {

// The program entry: picks the real hosts, forwards to a running instance or starts the
// application with its delegate, and runs the shut-down after the event loop ends.
namespace VellomiraApp {

int main(int argc, char** argv);

} // namespace VellomiraApp

} // namespace vellomira
