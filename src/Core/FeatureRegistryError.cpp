#include "Core/FeatureRegistryError.h"

namespace vellomira {

FeatureRegistryError::FeatureRegistryError(Kind kind, QString id)
    : kind_(kind), id_(std::move(id)) {
    switch (kind_) {
    case Kind::duplicateID:
        message_ = "duplicate feature id: " + id_.toStdString();
        break;
    case Kind::unknownID:
        message_ = "unknown feature id: " + id_.toStdString();
        break;
    case Kind::invalidID:
        message_ = "blank feature id";
        break;
    }
}

} // namespace vellomira
