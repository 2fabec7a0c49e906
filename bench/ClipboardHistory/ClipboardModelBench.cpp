// Each figure is measured beside its baseline in the same run:
//   fingerprint  vs  one raw SHA-256 over the same payload bytes
//   search       vs  QString::contains(Qt::CaseInsensitive) over the raw texts
//   document     vs  QJsonDocument parsing and writing the same document
//   recording    (absolute: a copy into a full store with de-duplication and the limit)
#include "Features/ClipboardHistory/Fingerprint.h"
#include "Features/ClipboardHistory/HistoryIndex.h"
#include "Features/ClipboardHistory/HistorySearch.h"
#include "Features/ClipboardHistory/HistoryStore.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <vector>

namespace vellomira {
namespace {

using namespace Qt::StringLiterals;

// ---- fingerprint: 64 MiB spread over several representations of two pasteboard items

QList<PasteboardItem> largeCopy() {
    QRandomGenerator random(1);
    const auto payload = [&](qsizetype size) {
        QByteArray bytes(size, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    };
    const qsizetype MiB = 1024 * 1024;
    return {
        {{u"public.utf8-plain-text"_s, payload(4 * MiB)},
         {u"public.html"_s, payload(12 * MiB)},
         {u"org.nspasteboard.source"_s, "com.example.app"}},
        {{u"public.png"_s, payload(16 * MiB)}, {u"public.tiff"_s, payload(32 * MiB)}},
    };
}

const QList<PasteboardItem>& sharedCopy() {
    static const QList<PasteboardItem> copy = largeCopy();
    return copy;
}

void setBytes(benchmark::State& state) {
    qint64 bytes = 0;
    for (const PasteboardItem& item : sharedCopy()) {
        for (const PasteboardRepresentation& representation : item) {
            bytes += representation.data.size();
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_Fingerprint(benchmark::State& state) {
    const auto& copy = sharedCopy();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fingerprint::of(copy));
    }
    setBytes(state);
}
BENCHMARK(BM_Fingerprint)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Fingerprint_BaselineRawSHA256(benchmark::State& state) {
    const auto& copy = sharedCopy();
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    for (auto _ : state) {
        EVP_DigestInit_ex(context, sha256, nullptr);
        for (const PasteboardItem& item : copy) {
            for (const PasteboardRepresentation& representation : item) {
                EVP_DigestUpdate(context, representation.data.constData(),
                                 static_cast<size_t>(representation.data.size()));
            }
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(context, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(sha256);
    setBytes(state);
}
BENCHMARK(BM_Fingerprint_BaselineRawSHA256)->Unit(benchmark::kMillisecond)->MinTime(2);

// ---- entries of mixed texts: most short, some up to 5000 characters

const QStringList words{u"reunión"_s,  u"Factura"_s, u"código"_s,   u"enlace"_s,  u"Madrid"_s,
                        u"pingüino"_s, u"mañana"_s,  u"proyecto"_s, u"cliente"_s, u"informe"_s,
                        u"the"_s,      u"quick"_s,   u"brown"_s,    u"fox"_s,     u"jumps"_s,
                        u"over"_s,     u"lazy"_s,    u"dog"_s,      u"año"_s,     u"Ñandú"_s};

QList<ClipboardItem> mixedItems(int count) {
    QRandomGenerator random(7);
    QList<ClipboardItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        ClipboardItem item;
        item.id = QUuid::createUuid();
        item.kind = static_cast<ItemKind>(random.bounded(17));
        // One in ten is long (1000 to 5000 characters); the rest a few words.
        const int length = i % 10 == 0 ? random.bounded(1000, 5001) : random.bounded(10, 120);
        QString text;
        while (text.size() < length) {
            text += words[random.bounded(words.size())];
            text += random.bounded(8) == 0 ? u'\n' : u' ';
        }
        text += QString::number(i);
        item.text = text.left(length + 8);
        if (i % 3 == 0) {
            item.sourceName = u"Safari"_s;
            item.windowTitle = u"Documento %1"_s.arg(i);
        }
        item.fingerprint = QString::number(i, 16).rightJustified(64, u'0');
        item.firstCopiedAt = Date{787000000.0 + i * 13.25};
        item.lastUsedAt = Date{787000000.0 + i * 17.5};
        item.pasteboardTypes = {{u"public.utf8-plain-text"_s, u"public.html"_s}};
        item.byteCount = item.text.size() * 2;
        item.detail = ItemDetail::lines(1 + i % 7);
        items.append(std::move(item));
    }
    return items;
}

const QStringList queries{
    u"reunion"_s, u"FACTURA cliente"_s, u"pinguino manana"_s, u"zzz"_s,
    u"4711"_s,    u"informe año"_s,     u"documento 12"_s,    u"safari enlace"_s};

void BM_Search(benchmark::State& state) {
    const SearchIndex index(mixedItems(static_cast<int>(state.range(0))));
    qsizetype next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.filter(queries[next++ % queries.size()]));
    }
}
BENCHMARK(BM_Search)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_Search_BaselineContainsCaseInsensitive(benchmark::State& state) {
    const QList<ClipboardItem> items = mixedItems(static_cast<int>(state.range(0)));
    qsizetype next = 0;
    for (auto _ : state) {
        const QStringList terms = queries[next++ % queries.size()].split(u' ');
        QList<QUuid> matches;
        for (const ClipboardItem& item : items) {
            bool all = true;
            for (const QString& term : terms) {
                if (!item.text.contains(term, Qt::CaseInsensitive)) {
                    all = false;
                    break;
                }
            }
            if (all) {
                matches.append(item.id);
            }
        }
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_Search_BaselineContainsCaseInsensitive)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

void BM_SearchIndexBuild(benchmark::State& state) {
    const QList<ClipboardItem> items = mixedItems(10000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchIndex(items));
    }
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond);

// The index made again after a copy, over the one before it: only the new entry is folded.
void BM_SearchIndexRebuildAfterACopy(benchmark::State& state) {
    const QList<ClipboardItem> items = mixedItems(10000);
    const SearchIndex before(items);
    QList<ClipboardItem> after = items;
    after.prepend(mixedItems(1).first());
    after.removeLast();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchIndex(after, &before));
    }
}
BENCHMARK(BM_SearchIndexRebuildAfterACopy)->Unit(benchmark::kMillisecond);

// ---- the history document of 10,000 entries

const QByteArray& document() {
    static const QByteArray json = HistoryIndex::make(mixedItems(10000), {}).encoded();
    return json;
}

void BM_DocumentDecode(benchmark::State& state) {
    const QByteArray& json = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HistoryIndex::decoded(json));
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_DocumentDecode)->Unit(benchmark::kMillisecond);

void BM_DocumentDecode_BaselineQJsonDocument(benchmark::State& state) {
    const QByteArray& json = document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(QJsonDocument::fromJson(json));
    }
    state.SetBytesProcessed(state.iterations() * json.size());
}
BENCHMARK(BM_DocumentDecode_BaselineQJsonDocument)->Unit(benchmark::kMillisecond);

void BM_DocumentEncode(benchmark::State& state) {
    const HistoryIndex index = HistoryIndex::decoded(document());
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.encoded());
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}
BENCHMARK(BM_DocumentEncode)->Unit(benchmark::kMillisecond);

void BM_DocumentEncode_BaselineQJsonDocument(benchmark::State& state) {
    const QJsonDocument parsed = QJsonDocument::fromJson(document());
    for (auto _ : state) {
        benchmark::DoNotOptimize(parsed.toJson(QJsonDocument::Compact));
    }
    state.SetBytesProcessed(state.iterations() * document().size());
}
BENCHMARK(BM_DocumentEncode_BaselineQJsonDocument)->Unit(benchmark::kMillisecond);

// ---- recording into a full store: half the copies are new, half repeat a stored one

void BM_RecordIntoFullStore(benchmark::State& state) {
    HistoryStore store(HistoryIndex::make(mixedItems(10000), {}));
    const HistoryLimit limit = HistoryLimit::count(10000);
    // The copies are made before timing, as the capture code hands over a finished entry.
    std::vector<ClipboardItem> copies(1 << 15);
    for (std::size_t i = 0; i < copies.size(); ++i) {
        ClipboardItem& copy = copies[i];
        copy.id = QUuid::createUuid();
        copy.kind = ItemKind::text;
        copy.text = u"copia"_s;
        copy.fingerprint = u"new-%1"_s.arg(i).rightJustified(64, u'f');
        copy.lastUsedAt = Date{800000000.0 + static_cast<double>(i)};
    }
    QRandomGenerator random(3);
    std::size_t counter = 0;
    for (auto _ : state) {
        ClipboardItem copy = copies[counter % copies.size()];
        if (state.range(0) == 1 || (state.range(0) == 2 && counter % 2 == 1)) {
            copy.fingerprint =
                store.items()[random.bounded(static_cast<int>(store.items().size()))].fingerprint;
        }
        benchmark::DoNotOptimize(store.record(std::move(copy)));
        benchmark::DoNotOptimize(store.enforce(limit, Date{800000000.0}));
        ++counter;
    }
}
// Argument 0: every copy is new; 1: every copy repeats a stored entry at a random place;
// 2: half and half.
BENCHMARK(BM_RecordIntoFullStore)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vellomira

BENCHMARK_MAIN();
