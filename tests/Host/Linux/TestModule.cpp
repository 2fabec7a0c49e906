// A module as the program's are built: one exported function, everything else hidden.

namespace {

int answer() {
    return 42;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int vellomira_test_answer() {
    return answer();
}
