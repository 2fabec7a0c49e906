#include "Features/ClipboardHistory/Fingerprint.h"

#include "Features/ClipboardHistory/FileURLList.h"

#include <charconv>
#include <memory>
#include <openssl/evp.h>

namespace vellomira::Fingerprint {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

const EVP_MD* sha256() {
    // Fetched once: an implicit fetch on every call costs a provider look-up.
    static EVP_MD* const digest = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (!digest) {
        qFatal("SHA-256 is not available from the cryptography library");
    }
    return digest;
}

class Digest {
public:
    Digest() : context_(EVP_MD_CTX_new()) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), sha256(), nullptr) != 1) {
            qFatal("SHA-256 digest could not start");
        }
    }

    void feed(const void* bytes, std::size_t size) {
        if (size > 0 && EVP_DigestUpdate(context_.get(), bytes, size) != 1) {
            qFatal("SHA-256 digest could not take data");
        }
    }

    void feedNumber(qint64 number) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        feed(digits, static_cast<std::size_t>(end - digits));
    }

    void feedZero() {
        const char zero = 0;
        feed(&zero, 1);
    }

    QString hex() {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(context_.get(), bytes, &size) != 1) {
            qFatal("SHA-256 digest could not finish");
        }
        return QString::fromLatin1(
            QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), size).toHex());
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context_;
};

} // namespace

bool isIgnored(const QString& type) {
    return type == ignoredType;
}

QString of(const QList<PasteboardItem>& items, const std::function<bool()>& abandoned) {
    Digest digest;
    qint64 index = 0;
    bool given = false;
    const auto feedItemStart = [&] {
        constexpr qint64 askEvery = 4096;
        if (abandoned && index % askEvery == 0 && !given) {
            given = abandoned();
        }
        static constexpr char itemPrefix[] = "item:";
        digest.feed(itemPrefix, sizeof itemPrefix - 1);
        digest.feedNumber(index++);
        digest.feedZero();
    };
    const auto feedRepresentation = [&](const QByteArray& type, QByteArrayView data) {
        digest.feed(type.constData(), static_cast<std::size_t>(type.size()));
        digest.feedZero();
        digest.feedNumber(data.size());
        digest.feedZero();
        digest.feed(data.constData(), static_cast<std::size_t>(data.size()));
    };
    for (const PasteboardItem& item : items) {
        if (FileURLList::isList(item)) {
            // Digested as the items it stands for: the same files copied are the same copy,
            // whether they were kept as a list or one item per file.
            static const QByteArray fileURLType = QByteArrayLiteral("public.file-url");
            FileURLList::forEachURL(item.first().data, [&](QByteArrayView url) {
                feedItemStart();
                feedRepresentation(fileURLType, url);
                return !given;
            });
            if (given) {
                return {};
            }
            continue;
        }
        feedItemStart();
        if (given) {
            return {};
        }
        for (const PasteboardRepresentation& representation : item) {
            if (isIgnored(representation.type)) {
                continue;
            }
            feedRepresentation(representation.type.toUtf8(), representation.data);
        }
    }
    return digest.hex();
}

} // namespace vellomira::Fingerprint
