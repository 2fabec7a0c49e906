#include "Features/ClipboardHistory/HistoryDecodingError.h"

#include <utility>

namespace vellomira {

HistoryDecodingError::HistoryDecodingError(Kind kind, QString codingPath, QString description)
    : std::runtime_error((codingPath + QStringLiteral(": ") + description).toStdString()),
      kind_(kind), codingPath_(std::move(codingPath)), description_(std::move(description)) {}

} // namespace vellomira
