#pragma once

#include "Features/ClipboardHistory/ItemKind.h"

#include <QString>

namespace vellomira {

// How the panel names and draws each kind of history entry.
namespace ClipboardPresentation {

// The kind's Spanish title ("Enlace").
QString title(ItemKind kind);
// The name of the symbol that stands for the kind ("link").
QString symbol(ItemKind kind);

} // namespace ClipboardPresentation

} // namespace vellomira
