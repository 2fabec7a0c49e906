#include "App/VellomiraApp.h"

int main(int argc, char** argv) {
    return vellomira::VellomiraApp::main(argc, argv);
}
