#include "Features/ClipboardHistory/HistorySearch.h"

#include "Features/ClipboardHistory/TextCharacters.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstring>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vellomira {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype searchedTextLength = 5000;
constexpr char separator = '\xff';

const icu::Normalizer2& normalizer(bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = decompose ? icu::Normalizer2::getNFDInstance(status)
                                                 : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !instance) {
        qFatal("Unicode normalization data is missing");
    }
    return *instance;
}

const icu::Normalizer2& compatibility() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || !instance) {
        qFatal("Unicode normalization data is missing");
    }
    return *instance;
}

// Maps only the width variants (full-width Latin, half-width kana and the like) to their
// ordinary forms; other compatibility mappings such as ligatures stay as they are.
icu::UnicodeString foldWidth(const icu::UnicodeString& text) {
    icu::UnicodeString result;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const auto type =
            static_cast<UDecompositionType>(u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE));
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            UErrorCode status = U_ZERO_ERROR;
            result.append(compatibility().normalize(icu::UnicodeString(c), status));
        } else {
            result.append(c);
        }
        i += U16_LENGTH(c);
    }
    return result;
}

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// The first place of `needle` in `haystack`, or null. Every query scans the whole index, so
// this compares the needle's first and last bytes at 32 places at once and checks the rest
// only where both match; C's memmem is several times slower on texts this size.
const char* findPortable(const char* haystack, std::size_t length, const QByteArray& needle) {
    return static_cast<const char*>(
        memmem(haystack, length, needle.constData(), static_cast<std::size_t>(needle.size())));
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findWide(const char* haystack, std::size_t length,
                                                     const QByteArray& needle) {
    const auto size = static_cast<std::size_t>(needle.size());
    if (size < 2 || size > length) {
        return findPortable(haystack, length, needle);
    }
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[size - 1]);
    const std::size_t end = length - size + 1; // places where a match may start
    std::size_t i = 0;
    for (; i + 32 <= end; i += 32) {
        const __m256i blockFirst =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i));
        const __m256i blockLast =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + i + size - 1));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(
            _mm256_cmpeq_epi8(first, blockFirst), _mm256_cmpeq_epi8(last, blockLast))));
        while (mask != 0) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(haystack + i + bit + 1, needle.constData() + 1, size - 2) == 0) {
                return haystack + i + bit;
            }
            mask &= mask - 1;
        }
    }
    return i < end ? findPortable(haystack + i, length - i, needle) : nullptr;
}
#endif

using Finder = const char* (*)(const char*, std::size_t, const QByteArray&);

Finder chooseFinder() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) {
        return findWide;
    }
#endif
    return findPortable;
}

const char* find(const char* haystack, std::size_t length, const QByteArray& needle) {
    static const Finder finder = chooseFinder();
    return finder(haystack, length, needle);
}

} // namespace

namespace {

QString foldWithICU(const QString& text);

// Latin letters up to the end of Latin Extended-B fold one by one: none of them is a combining
// mark or a jamo that could join its neighbour, so their folded forms are looked up instead
// of running each text through the normalizer.
constexpr char16_t latinEnd = 0x250;

const std::array<QString, latinEnd>& latinFolds() {
    static const std::array<QString, latinEnd> table = [] {
        std::array<QString, latinEnd> folds;
        for (char16_t c = 0; c < latinEnd; ++c) {
            folds[c] = c < 0x80 ? QString(QChar(c)).toLower() : foldWithICU(QString(QChar(c)));
        }
        return folds;
    }();
    return table;
}

} // namespace

QString HistorySearch::normalize(const QString& text) {
    if (TextCharacters::isAscii(text)) {
        return text.toLower();
    }
    if (std::ranges::all_of(text, [](QChar c) { return c.unicode() < latinEnd; })) {
        const auto& folds = latinFolds();
        QString result;
        result.reserve(text.size());
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                result += c.toLower();
            } else {
                result += folds[c.unicode()];
            }
        }
        return result;
    }
    return foldWithICU(text);
}

namespace {

QString foldWithICU(const QString& text) {
    static const icu::Locale spanish("es");
    icu::UnicodeString folded = foldWidth(icu::UnicodeString(
        reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size())));
    folded.toLower(spanish);
    folded.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString decomposed = normalizer(true).normalize(folded, status);
    icu::UnicodeString unmarked;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) {
            unmarked.append(c);
        }
        i += U16_LENGTH(c);
    }
    const icu::UnicodeString composed = normalizer(false).normalize(unmarked, status);
    if (U_FAILURE(status)) {
        return text.toLower();
    }
    return QString(reinterpret_cast<const QChar*>(composed.getBuffer()), composed.length());
}

} // namespace

const QStringList& HistorySearch::synonyms(ItemKind kind) {
    static const std::array<QStringList, 17> table{{
        {u"texto"_s, u"palabras"_s, u"nota"_s},
        {u"texto"_s, u"formato"_s, u"estilo"_s, u"enriquecido"_s},
        {u"enlace"_s, u"enlaces"_s, u"url"_s, u"web"_s, u"link"_s, u"pagina"_s, u"sitio"_s},
        {u"correo"_s, u"email"_s, u"mail"_s, u"direccion"_s},
        {u"color"_s, u"colores"_s, u"tono"_s, u"muestra"_s},
        {u"codigo"_s, u"programa"_s, u"script"_s, u"terminal"_s},
        {u"tabla"_s, u"tablas"_s, u"celdas"_s, u"filas"_s, u"columnas"_s, u"hoja"_s},
        {u"imagen"_s, u"imagenes"_s, u"foto"_s, u"fotos"_s, u"grafico"_s, u"dibujo"_s},
        {u"captura"_s, u"capturas"_s, u"pantalla"_s, u"foto"_s, u"imagen"_s},
        {u"archivo"_s, u"archivos"_s, u"documento"_s, u"fichero"_s},
        {u"archivos"_s, u"documentos"_s, u"varios"_s, u"ficheros"_s},
        {u"carpeta"_s, u"carpetas"_s, u"directorio"_s},
        {u"audio"_s, u"sonido"_s, u"musica"_s, u"cancion"_s},
        {u"video"_s, u"videos"_s, u"pelicula"_s, u"clip"_s},
        {u"evento"_s, u"eventos"_s, u"calendario"_s, u"cita"_s, u"reunion"_s},
        {u"contenido"_s, u"objeto"_s, u"app"_s},
        {u"otro"_s, u"otros"_s},
    }};
    return table[static_cast<std::size_t>(kind)];
}

const QStringList& HistorySearch::privateSynonyms() {
    static const QStringList words{u"privado"_s, u"privados"_s, u"oculto"_s, u"secreto"_s,
                                   u"contrasena"_s};
    return words;
}

QString HistorySearch::haystack(const ClipboardItem& item) {
    QStringList parts;
    if (item.sourceName) {
        parts.append(*item.sourceName);
    }
    if (item.windowTitle) {
        parts.append(*item.windowTitle);
    }
    if (item.isPrivate) {
        parts.append(privateSynonyms());
    } else {
        parts.append(TextCharacters::prefix(item.text, searchedTextLength));
        parts.append(item.linkTitle.value_or(QString()));
        parts.append(synonyms(item.kind));
    }
    return normalize(parts.join(u'\n'));
}

namespace {

// The searched fields of an entry other than its text.
std::size_t searchedFieldsHash(const ClipboardItem& item) {
    return qHashMulti(0, item.sourceName.has_value(), item.sourceName.value_or(QString()),
                      item.windowTitle.has_value(), item.windowTitle.value_or(QString()),
                      item.isPrivate, item.linkTitle.value_or(QString()),
                      static_cast<int>(item.kind));
}

bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

SearchIndex::SearchIndex(const QList<ClipboardItem>& items, const SearchIndex* previous) {
    QHash<QUuid, qsizetype> earlier;
    if (previous != nullptr) {
        earlier.reserve(previous->size());
        for (qsizetype i = 0; i < previous->size(); ++i) {
            earlier.insert(previous->ids_[i], i);
        }
    }
    ids_.reserve(items.size());
    texts_.reserve(items.size());
    fieldHashes_.reserve(static_cast<std::size_t>(items.size()));
    starts_.reserve(static_cast<std::size_t>(items.size()) + 1);
    if (previous != nullptr) {
        text_.reserve(previous->text_.size());
    }
    for (const ClipboardItem& item : items) {
        const std::size_t fields = searchedFieldsHash(item);
        starts_.push_back(text_.size());
        const auto found = earlier.constFind(item.id);
        if (found != earlier.cend() &&
            previous->fieldHashes_[static_cast<std::size_t>(*found)] == fields &&
            sameText(previous->texts_[*found], item.text)) {
            // The earlier haystack with its separator.
            const auto at = static_cast<std::size_t>(*found);
            text_.append(previous->text_.constData() + previous->starts_[at],
                         previous->starts_[at + 1] - previous->starts_[at]);
        } else {
            text_ += utf8(HistorySearch::haystack(item));
            text_ += separator;
        }
        ids_.append(item.id);
        texts_.append(item.text);
        fieldHashes_.push_back(fields);
    }
    starts_.push_back(text_.size());
}

QList<SearchIndex::Entry> SearchIndex::entries() const {
    QList<Entry> all;
    all.reserve(ids_.size());
    for (qsizetype i = 0; i < ids_.size(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        // Without its separator.
        all.append(Entry{ids_[i], QString::fromUtf8(text_.constData() + starts_[at],
                                                    starts_[at + 1] - starts_[at] - 1)});
    }
    return all;
}

QList<QUuid> SearchIndex::filter(const QString& query) const {
    static const QRegularExpression whiteSpace(QStringLiteral(R"(\s+)"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = HistorySearch::normalize(query).split(whiteSpace, Qt::SkipEmptyParts);
    QList<QUuid> matches;
    if (words.isEmpty()) {
        return ids_;
    }
    std::vector<QByteArray> terms;
    for (const QString& word : words) {
        terms.push_back(utf8(word));
    }
    // The longest word is usually the rarest: scan for it, then check the others only in the
    // entries it was found in.
    std::ranges::sort(terms, std::greater<>(), &QByteArray::size);

    const char* const text = text_.constData();
    const char* const end = text + text_.size();
    const QByteArray& first = terms.front();
    const char* cursor = text;
    while (cursor < end) {
        const char* hit = find(cursor, static_cast<std::size_t>(end - cursor), first);
        if (!hit) {
            break;
        }
        const qsizetype offset = hit - text;
        const auto next = std::ranges::upper_bound(starts_, offset);
        const std::size_t index = static_cast<std::size_t>(next - starts_.begin()) - 1;
        const char* entryStart = text + starts_[index];
        const std::size_t entryLength = static_cast<std::size_t>(*next - starts_[index]);
        const bool holdsAll =
            std::all_of(terms.begin() + 1, terms.end(), [&](const QByteArray& term) {
                return find(entryStart, entryLength, term) != nullptr;
            });
        if (holdsAll) {
            matches.append(ids_[static_cast<qsizetype>(index)]);
        }
        cursor = text + *next;
    }
    return matches;
}

} // namespace vellomira
