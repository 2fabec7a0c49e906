#pragma once

#include <QString>
#include <QStringList>

namespace vellomira {

class InstanceLock;

// What the executable settled before it loaded the program's body: this start holds the lock,
// so it is the program, and where it takes requests.
struct ProgramStart {
    InstanceLock* lock = nullptr;
    // A folder of this user that nobody else can write, for the socket: the runtime folder, or
    // one beside a lock.
    QString runtimeDirectory;
    // Started by the autostart entry.
    bool isLoginItem = false;
    // URLs of the program's scheme given to this start.
    QStringList urls;
    // What the program cannot keep in this start (a folder it may not write), to be shown once it
    // runs: a start from the desktop has no terminal to read it on.
    QStringList notices;
};

} // namespace vellomira

// The body's entry, the one function its module exports: runs the program to its end and returns
// its exit status.
extern "C" int vellomira_run_program(int argc, char** argv, const vellomira::ProgramStart* start);
