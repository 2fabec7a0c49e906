// The real-time block's promises, checked on a real second thread: no allocation while a
// callback runs, and a lock-free hand-over that never lets a torn bank or a stray gain through
// while the main thread keeps publishing.
#include "Features/AppVolume/ProcessTapIO.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <thread>

namespace {

// Allocations made by a thread while it has marked itself as running a callback.
thread_local bool inCallback = false;
std::atomic<long> callbackAllocations{0};

void* allocate(std::size_t size, std::size_t alignment = 0) {
    if (inCallback) {
        callbackAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    void* memory = nullptr;
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&memory, alignment, size == 0 ? alignment : size) != 0) {
            memory = nullptr;
        }
    } else {
        memory = std::malloc(size == 0 ? 1 : size);
    }
    return memory;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    void* memory = allocate(size, alignment);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}

namespace vellomira {
namespace {

namespace eq = AppVolumeEqualizer;

struct CallbackScope {
    CallbackScope() { inCallback = true; }
    ~CallbackScope() { inCallback = false; }
};

TEST(RealTimeTest, TheHookCountsCallbackAllocations) {
    const long before = callbackAllocations.load();
    {
        CallbackScope scope;
        // Called as functions, not through new and delete expressions, which an optimiser may
        // remove in pairs; the pointer escapes through a volatile so the call must happen.
        void* volatile memory = ::operator new(sizeof(int));
        ::operator delete(memory);
    }
    EXPECT_EQ(callbackAllocations.load(), before + 1);
}

// Callbacks of every shape the block handles: stereo and mono input, equaliser on, off and
// switched, ramping gain, several outputs, a buffer without data, more frames than one pass.
TEST(RealTimeTest, CallbacksAllocateNothing) {
    ProcessTapIO::Shared shared;
    shared.target.store(0.5f);
    const std::vector<std::uint8_t> roles = ProcessTapIO::roles({2, 1, 4});
    ProcessTapIO block(shared, roles, 0.5f, ProcessTapIO::rampStep(48000));

    std::vector<float> stereo(2 * 1000), left(700), right(900), out1(2 * 1000), out2(1000),
        out4(4 * 1000);
    for (std::size_t i = 0; i < stereo.size(); ++i) {
        stereo[i] = 0.3f * std::sin(0.01f * static_cast<float>(i));
    }
    const auto bytes = [](const std::vector<float>& v) {
        return static_cast<std::uint32_t>(v.size() * sizeof(float));
    };
    const AudioBuffer stereoIn[] = {{2, bytes(stereo), stereo.data()}};
    const AudioBuffer monoIn[] = {{1, bytes(left), left.data()}, {1, bytes(right), right.data()}};
    const AudioBuffer outputs[] = {
        {2, bytes(out1), out1.data()}, {1, bytes(out2), out2.data()}, {4, bytes(out4), nullptr}};
    const eq::Bank banks[] = {eq::bank({6, -3, 2}, 48000), eq::bank(eq::flat(), 48000)};
    const long before = callbackAllocations.load();

    std::thread audio([&] {
        CallbackScope scope;
        for (int i = 0; i < 200; ++i) {
            if (i % 50 == 0) {
                inCallback = false;
                shared.equalizer.publish(banks[(i / 50) % 2]);
                shared.target.store(i % 100 == 0 ? 1.0f : 0.1f);
                inCallback = true;
            }
            if (i % 2 == 0) {
                block(stereoIn, outputs);
            } else {
                block(monoIn, outputs);
            }
            block({}, outputs);
        }
    });
    audio.join();
    EXPECT_EQ(callbackAllocations.load(), before);
}

// The main thread publishes banks and targets as fast as it can while the audio thread runs.
// The bank in use must always be one that was published whole, and the gain must stay
// between the targets.
TEST(RealTimeTest, HandOverHoldsUnderContention) {
    ProcessTapIO::Shared shared;
    shared.target.store(0.2f);
    const std::vector<std::uint8_t> roles = {0, 1};
    ProcessTapIO block(shared, roles, 0.2f, 0.01f);

    // Banks that differ in every coefficient, so a torn copy passes for none of them; three of
    // them, so that each ring slot keeps receiving different banks.
    const eq::Bank banks[] = {eq::bank(QList<int>(10, 3), 48000),
                              eq::bank(QList<int>(10, -4), 44100),
                              eq::bank(QList<int>(10, 7), 96000)};
    const eq::Bank zero{};

    std::atomic<bool> finished{false};
    std::atomic<long> published{0};
    std::atomic<long> torn{0}, strayGain{0}, badSample{0}, callbacks{0};
    const long before = callbackAllocations.load();

    std::thread audio([&] {
        std::vector<float> in(2 * 256), out(2 * 256);
        for (std::size_t i = 0; i < in.size(); ++i) {
            in[i] = 0.5f * std::sin(0.02f * static_cast<float>(i));
        }
        const AudioBuffer input[] = {{2, static_cast<std::uint32_t>(in.size() * 4), in.data()}};
        const AudioBuffer output[] = {{2, static_cast<std::uint32_t>(out.size() * 4), out.data()}};
        // Start once the main thread is publishing, so that the two always overlap.
        while (published.load() == 0) {
        }
        CallbackScope scope;
        for (int i = 0; i < 20000; ++i) {
            block(input, output);
            const double* inUse = shared.equalizer.bankInUse();
            const auto same = [&](const eq::Bank& bank) {
                return std::equal(bank.begin(), bank.end(), inUse);
            };
            if (std::none_of(std::begin(banks), std::end(banks), same) && !same(zero)) {
                torn.fetch_add(1);
            }
            const float gain = block.currentGain();
            if (!(gain >= 0.2f && gain <= 0.8f)) {
                strayGain.fetch_add(1);
            }
            for (const float sample : out) {
                if (!(std::fabs(sample) <= 1.0f)) {
                    badSample.fetch_add(1);
                }
            }
            callbacks.fetch_add(1, std::memory_order_relaxed);
        }
        finished.store(true);
    });

    long publications = 0;
    while (!finished.load()) {
        shared.equalizer.publish(banks[publications % 3]);
        shared.target.store(publications % 3 == 0 ? 0.8f : 0.2f, std::memory_order_relaxed);
        published.store(++publications);
    }
    audio.join();

    EXPECT_EQ(callbacks.load(), 20000);
    EXPECT_GT(publications, 100);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(strayGain.load(), 0);
    EXPECT_EQ(badSample.load(), 0);
    EXPECT_EQ(callbackAllocations.load(), before);
}

} // namespace
} // namespace vellomira
