// A stand-in for another program that owns the X11 clipboard, written against the selection
// protocol directly so that tests control what a real owner leaves to chance: how large the data
// is, whether an incremental transfer announces its size, how big its pieces are, whether the
// owner answers at all. It counts what it is asked for and what it sends.
//
//   clipboard_owner [--selection NAME] [--chunk N] [--hide-size] [--stall TARGET]...
//                   [--quit-on TARGET]... [--yield-on TARGET]... [--delay MS] [--pace MS]
//                   [--retake MS] [--wait MS] TARGET=DATA...
//
// DATA is hexadecimal bytes, "@path" for a file's contents, or "#N" for N bytes of 'x'. Data
// longer than the chunk size (65536 by default) goes in pieces of that size (INCR). A stalled
// target (TARGETS too) is never answered; asked for a quitting target, the owner gives the
// clipboard up instead of answering, as a program that closes in the middle of a paste; asked for
// a yielding target, it answers and then gives the clipboard up, as PCManFM does when its list of
// files cut is read, which it takes for the paste that moves them. With a delay, every request is
// answered that many milliseconds after it came; with a pace, every piece after the first is sent
// that many milliseconds after it was asked for; with a retake, the owner takes the clipboard
// again that often, each time a new copy for whoever watches. With a wait, it prints "ready" at
// once and takes the clipboard that many milliseconds later. The owner prints "ready" once it
// holds the clipboard; on "served" from its standard input it prints "TARGET REQUESTS BYTES" for
// every target asked for, then "end"; it quits when its standard input closes.
// With a selection named (PRIMARY), it holds that selection instead of the clipboard.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Target {
    std::string name;
    xcb_atom_t atom = XCB_ATOM_NONE;
    std::string data;
    bool stalled = false;
    bool quitting = false;
    bool yielding = false;
};

struct Served {
    long requests = 0;
    long long bytes = 0;
};

struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    const Target* target;
    size_t offset;
    // When the piece asked for is sent; 0 while none is asked for.
    long long pieceDue = 0;
};

xcb_connection_t* c = nullptr;

xcb_atom_t atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

std::string dataOf(const std::string& spec) {
    if (!spec.empty() && spec[0] == '@') {
        std::ifstream file(spec.substr(1), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    if (!spec.empty() && spec[0] == '#') {
        return std::string(std::stoull(spec.substr(1)), 'x');
    }
    std::string bytes;
    for (size_t i = 0; i + 1 < spec.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(spec.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t event{};
    event.response_type = XCB_SELECTION_NOTIFY;
    event.time = request.time;
    event.requestor = request.requestor;
    event.selection = request.selection;
    event.target = request.target;
    event.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int main(int argc, char** argv) {
    size_t chunk = 65536;
    bool hideSize = false;
    long long delayMs = 0;
    long long paceMs = 0;
    long long retakeMs = 0;
    long long waitMs = 0;
    std::string selection = "CLIPBOARD";
    std::vector<std::string> stalled;
    std::vector<std::string> quitting;
    std::vector<std::string> yielding;
    std::vector<Target> targets;
    c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--selection" && i + 1 < argc) {
            selection = argv[++i];
        } else if (argument == "--chunk" && i + 1 < argc) {
            chunk = std::stoul(argv[++i]);
        } else if (argument == "--hide-size") {
            hideSize = true;
        } else if (argument == "--stall" && i + 1 < argc) {
            stalled.emplace_back(argv[++i]);
        } else if (argument == "--quit-on" && i + 1 < argc) {
            quitting.emplace_back(argv[++i]);
        } else if (argument == "--yield-on" && i + 1 < argc) {
            yielding.emplace_back(argv[++i]);
        } else if (argument == "--delay" && i + 1 < argc) {
            delayMs = std::stoll(argv[++i]);
        } else if (argument == "--pace" && i + 1 < argc) {
            paceMs = std::stoll(argv[++i]);
        } else if (argument == "--retake" && i + 1 < argc) {
            retakeMs = std::stoll(argv[++i]);
        } else if (argument == "--wait" && i + 1 < argc) {
            waitMs = std::stoll(argv[++i]);
        } else {
            const size_t equals = argument.find('=');
            Target target;
            target.name = argument.substr(0, equals);
            target.atom = atom(target.name);
            target.data = dataOf(argument.substr(equals + 1));
            targets.push_back(std::move(target));
        }
    }
    for (Target& target : targets) {
        target.stalled = std::find(stalled.begin(), stalled.end(), target.name) != stalled.end();
        target.quitting =
            std::find(quitting.begin(), quitting.end(), target.name) != quitting.end();
        target.yielding =
            std::find(yielding.begin(), yielding.end(), target.name) != yielding.end();
    }

    const xcb_atom_t clipboard = atom(selection);
    const xcb_atom_t targetsAtom = atom("TARGETS");
    const xcb_atom_t incr = atom("INCR");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (waitMs > 0) {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        ::usleep(static_cast<useconds_t>(waitMs * 1000));
    }
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner != nullptr && owner->owner == window;
    std::free(owner);
    if (!owns) {
        std::fputs("cannot own the clipboard\n", stderr);
        return 1;
    }
    if (waitMs == 0) {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    }

    std::map<std::string, Served> served;
    std::vector<Transfer> transfers;
    std::string input;
    const bool targetsStalled =
        std::find(stalled.begin(), stalled.end(), "TARGETS") != stalled.end();
    // Requests waiting for their delay, with the moment each is due.
    std::vector<std::pair<long long, xcb_selection_request_event_t>> delayed;
    long long nextTake = retakeMs > 0 ? nowMs() + retakeMs : 0;
    const auto answer = [&](const xcb_selection_request_event_t& request) {
        const xcb_atom_t property =
            request.property != XCB_ATOM_NONE ? request.property : request.target;
        if (request.target == targetsAtom) {
            if (targetsStalled) {
                ++served["TARGETS"].requests;
                return;
            }
            ++served["TARGETS"].requests;
            std::vector<xcb_atom_t> list{targetsAtom};
            for (const Target& target : targets) {
                list.push_back(target.atom);
            }
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, static_cast<uint32_t>(list.size()), list.data());
            notify(request, property);
        } else {
            const auto found =
                std::find_if(targets.begin(), targets.end(),
                             [&](const Target& target) { return target.atom == request.target; });
            if (found == targets.end()) {
                notify(request, XCB_ATOM_NONE);
            } else {
                Served& count = served[found->name];
                ++count.requests;
                if (found->stalled) {
                    // Never answered.
                } else if (found->quitting) {
                    xcb_set_selection_owner(c, XCB_NONE, clipboard, XCB_CURRENT_TIME);
                } else if (found->data.size() <= chunk) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                        found->atom, 8, static_cast<uint32_t>(found->data.size()),
                                        found->data.data());
                    count.bytes += static_cast<long long>(found->data.size());
                    notify(request, property);
                } else {
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t announced =
                        hideSize ? 0 : static_cast<uint32_t>(found->data.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr,
                                        32, 1, &announced);
                    transfers.push_back({request.requestor, property, &*found, 0});
                    notify(request, property);
                }
                if (found->yielding) {
                    xcb_set_selection_owner(c, XCB_NONE, clipboard, XCB_CURRENT_TIME);
                }
            }
        }
    };
    // An event the library read while it wrote, handled before the owner sleeps again.
    xcb_generic_event_t* early = nullptr;
    for (;;) {
        while (xcb_generic_event_t* event =
                   early != nullptr ? std::exchange(early, nullptr) : xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == 0) {
                // An error: a requestor's window that went away ends its transfers.
                const auto* error = reinterpret_cast<xcb_generic_error_t*>(event);
                std::erase_if(transfers, [&](const Transfer& transfer) {
                    return transfer.requestor == error->resource_id;
                });
            } else if (type == XCB_SELECTION_REQUEST) {
                const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                if (delayMs > 0) {
                    delayed.emplace_back(nowMs() + delayMs, request);
                } else {
                    answer(request);
                }
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto& notice = *reinterpret_cast<xcb_property_notify_event_t*>(event);
                const auto transfer =
                    std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
                        return t.requestor == notice.window && t.property == notice.atom;
                    });
                if (notice.state == XCB_PROPERTY_DELETE && transfer != transfers.end()) {
                    // The first piece, asked for by deleting the announcement, comes at once.
                    transfer->pieceDue = paceMs > 0 && transfer->offset > 0 ? nowMs() + paceMs : 1;
                }
            }
            std::free(event);
        }
        const long long now = nowMs();
        for (auto transfer = transfers.begin(); transfer != transfers.end();) {
            if (transfer->pieceDue == 0 || transfer->pieceDue > now) {
                ++transfer;
                continue;
            }
            transfer->pieceDue = 0;
            const std::string& data = transfer->target->data;
            const size_t size = std::min(chunk, data.size() - transfer->offset);
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                                transfer->target->atom, 8, static_cast<uint32_t>(size),
                                data.data() + transfer->offset);
            served[transfer->target->name].bytes += static_cast<long long>(size);
            transfer->offset += size;
            transfer = size == 0 ? transfers.erase(transfer) : transfer + 1;
        }
        while (!delayed.empty() && delayed.front().first <= now) {
            answer(delayed.front().second);
            delayed.erase(delayed.begin());
        }
        if (nextTake != 0 && nextTake <= now) {
            xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
            nextTake = now + retakeMs;
        }
        xcb_flush(c);
        if (xcb_connection_has_error(c) != 0) {
            return 1;
        }
        long long wait = -1;
        if (!delayed.empty()) {
            wait = std::max(0LL, delayed.front().first - now);
        }
        for (const Transfer& transfer : transfers) {
            if (transfer.pieceDue != 0) {
                const long long left = std::max(0LL, transfer.pieceDue - now);
                wait = wait < 0 ? left : std::min(wait, left);
            }
        }
        if (nextTake != 0) {
            wait = wait < 0 ? std::max(0LL, nextTake - now)
                            : std::min(wait, std::max(0LL, nextTake - now));
        }
        // Writing reads whatever the display sent meanwhile into the library's queue, and the
        // socket no longer announces it: a request that came so would wait, unanswered, for
        // the next one to wake the owner.
        early = xcb_poll_for_queued_event(c);
        if (early != nullptr) {
            continue;
        }
        pollfd descriptors[2] = {{xcb_get_file_descriptor(c), POLLIN, 0},
                                 {STDIN_FILENO, POLLIN, 0}};
        ::poll(descriptors, 2, static_cast<int>(wait));
        if ((descriptors[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                return 0;
            }
            input.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = input.find('\n')) != std::string::npos;) {
                if (input.substr(0, end) == "served") {
                    for (const auto& [name, count] : served) {
                        std::printf("%s %ld %lld\n", name.c_str(), count.requests, count.bytes);
                    }
                    std::fputs("end\n", stdout);
                    std::fflush(stdout);
                }
                input.erase(0, end + 1);
            }
        }
    }
}
