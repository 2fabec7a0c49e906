// Asks for real-time scheduling the way the audio thread does, as a process that may not set it
// itself. Prints what it was granted and what the thread then has:
//
//   realtime|raisedPriority|none POLICY PRIORITY NICE
//
// With "none" as its argument it gives up the capability to change scheduling, so that only a
// service on a bus can grant real-time scheduling and nothing may raise its priority. With
// "nice" it runs as another user that keeps only that capability: its real-time allowance is
// that of an ordinary user (none), the test's buses are closed to it, and a raised priority is
// what it may still take.
#include "Host/Linux/RealtimeScheduling.h"

#include <QCoreApplication>
#include <cstdio>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Keeps, of the process's capabilities, only the ability to change scheduling, or not even that.
bool keepOnly(bool schedulingCapability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (schedulingCapability) {
        data[CAP_SYS_NICE / 32].effective = data[CAP_SYS_NICE / 32].permitted =
            1u << (CAP_SYS_NICE % 32);
    }
    return syscall(SYS_capset, &header, data) == 0;
}

bool setUp(const std::string& mode) {
    if (mode == "none") {
        return keepOnly(false);
    }
    // nobody, keeping the permitted capabilities across the change of user.
    constexpr uid_t nobody = 65534;
    return mode == "nice" && prctl(PR_SET_KEEPCAPS, 1) == 0 && setgroups(0, nullptr) == 0 &&
           setresgid(nobody, nobody, nobody) == 0 && setresuid(nobody, nobody, nobody) == 0 &&
           keepOnly(true);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const rlimit noRealtime{0, 0};
    if (argc < 2 || setrlimit(RLIMIT_RTPRIO, &noRealtime) != 0 || !setUp(argv[1])) {
        std::puts("setup-failed");
        return 1;
    }
    // Never on the main thread, as in the program.
    std::thread thread([] {
        const auto grant = vellomira::RealtimeScheduling::raiseCurrentThread();
        sched_param parameter{};
        const int policy = sched_getscheduler(0);
        sched_getparam(0, &parameter);
        const int niceValue = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        const char* name = grant == vellomira::RealtimeScheduling::Grant::realtime ? "realtime"
                           : grant == vellomira::RealtimeScheduling::Grant::raisedPriority
                               ? "raisedPriority"
                               : "none";
        std::printf("%s %d %d %d\n", name, policy & ~SCHED_RESET_ON_FORK, parameter.sched_priority,
                    niceValue);
    });
    thread.join();
    return 0;
}
