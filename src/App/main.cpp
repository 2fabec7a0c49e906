#include "App/ProgramLauncher.h"

int main(int argc, char** argv) {
    return vellomira::ProgramLauncher::main(argc, argv);
}
