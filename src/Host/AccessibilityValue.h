#pragma once

#include "Host/AccessibilityElement.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vellomira {

// The value of one accessibility attribute: a Boolean, a text, a URL, an element or an array
// of values. Readers ask for the type they expect and get nothing for any other, since an
// application may answer with whatever type it likes.
class AccessibilityValue {
public:
    using Array = std::vector<AccessibilityValue>;

    static AccessibilityValue boolean(bool value) { return AccessibilityValue(value); }
    static AccessibilityValue string(QString value) { return AccessibilityValue(std::move(value)); }
    static AccessibilityValue url(QUrl value) { return AccessibilityValue(std::move(value)); }
    static AccessibilityValue element(AccessibilityElement value) {
        return AccessibilityValue(value);
    }
    static AccessibilityValue array(Array values) { return AccessibilityValue(std::move(values)); }
    static AccessibilityValue elements(const QList<AccessibilityElement>& elements) {
        Array values;
        values.reserve(static_cast<std::size_t>(elements.size()));
        for (const AccessibilityElement& element : elements) {
            values.push_back(AccessibilityValue::element(element));
        }
        return array(std::move(values));
    }

    std::optional<bool> toBoolean() const { return get<bool>(); }
    std::optional<QString> toString() const { return get<QString>(); }
    std::optional<QUrl> toURL() const { return get<QUrl>(); }
    std::optional<AccessibilityElement> toElement() const { return get<AccessibilityElement>(); }
    std::optional<Array> toArray() const { return get<Array>(); }

    // An array every entry of which is an element; nothing when one is not.
    std::optional<QList<AccessibilityElement>> toElements() const {
        const Array* values = std::get_if<Array>(&value_);
        if (values == nullptr) {
            return std::nullopt;
        }
        QList<AccessibilityElement> elements;
        elements.reserve(static_cast<qsizetype>(values->size()));
        for (const AccessibilityValue& value : *values) {
            const auto* element = std::get_if<AccessibilityElement>(&value.value_);
            if (element == nullptr) {
                return std::nullopt;
            }
            elements.append(*element);
        }
        return elements;
    }

    friend bool operator==(const AccessibilityValue&, const AccessibilityValue&) = default;

private:
    using Storage = std::variant<bool, QString, QUrl, AccessibilityElement, Array>;

    template <typename Value>
    explicit AccessibilityValue(Value value) : value_(std::move(value)) {}

    template <typename Value>
    std::optional<Value> get() const {
        if (const Value* value = std::get_if<Value>(&value_)) {
            return *value;
        }
        return std::nullopt;
    }

    Storage value_;
};

} // namespace vellomira
