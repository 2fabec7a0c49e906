// Sealing and opening private payloads against OpenSSL's own AES-256-GCM on the same sizes:
// the cipher's bookkeeping (key cache, box layout, allocation) must cost little next to it.
#include "Host/Linux/MemoryAllocatorTuning.h"
#include "Host/Memory/MemorySecretStore.h"
#include "Platform/ClipboardHistory/KeychainKeyProvider.h"
#include "Platform/ClipboardHistory/PrivateItemCipher.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

namespace {

using namespace vellomira;

PrivateItemCipher makeCipher() {
    auto store = std::make_shared<MemorySecretStore>();
    return PrivateItemCipher(
        std::make_shared<KeychainKeyProvider>(store, QStringLiteral("app.vellomira")));
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
}

void BM_SealAndOpen(benchmark::State& state) {
    const PrivateItemCipher cipher = makeCipher();
    const QByteArray plaintext(static_cast<qsizetype>(state.range(0)), 'p');
    for (auto _ : state) {
        const QByteArray box = cipher.seal(plaintext);
        benchmark::DoNotOptimize(cipher.open(box).constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_SealAndOpen)->Apply(sizes);

// OpenSSL alone; with `freshBuffers` the box and the opened text go to new arrays every time,
// as they must for any call that returns its result, so page faults of large arrays count too.
void rawGcm(benchmark::State& state, bool freshBuffers) {
    std::array<unsigned char, 32> key{};
    RAND_bytes(key.data(), key.size());
    const int length = static_cast<int>(state.range(0));
    std::vector<unsigned char> plaintext(length, 'p');
    std::vector<unsigned char> box(length + 28);
    std::vector<unsigned char> opened(length);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    for (auto _ : state) {
        if (freshBuffers) {
            box = std::vector<unsigned char>(length + 28);
            opened = std::vector<unsigned char>(length);
        }
        int written = 0;
        RAND_bytes(box.data(), 12);
        EVP_EncryptInit_ex2(context, cipher, key.data(), box.data(), nullptr);
        EVP_EncryptUpdate(context, box.data() + 12, &written, plaintext.data(), length);
        EVP_EncryptFinal_ex(context, box.data() + 12 + written, &written);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, 16, box.data() + 12 + length);

        EVP_DecryptInit_ex2(context, cipher, key.data(), box.data(), nullptr);
        EVP_DecryptUpdate(context, opened.data(), &written, box.data() + 12, length);
        EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, box.data() + 12 + length);
        benchmark::DoNotOptimize(EVP_DecryptFinal_ex(context, opened.data() + written, &written));
    }
    EVP_CIPHER_free(cipher);
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
void BM_RawOpenSslGcm(benchmark::State& state) {
    rawGcm(state, false);
}
BENCHMARK(BM_RawOpenSslGcm)->Apply(sizes);

void BM_RawOpenSslGcmFreshBuffers(benchmark::State& state) {
    rawGcm(state, true);
}
BENCHMARK(BM_RawOpenSslGcmFreshBuffers)->Apply(sizes);

} // namespace

// The program tunes its allocator at start; so does this benchmark, for both sides alike.
int main(int argc, char** argv) {
    vellomira::tuneMemoryAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
