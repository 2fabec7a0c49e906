#include "App/RefusalWindow.h"

#include <QMessageBox>

namespace vellomira {

std::unique_ptr<QMessageBox> RefusalWindow::make(const QString& message) {
    auto window = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Vellomira"),
                                                message, QMessageBox::Ok);
    window->setTextFormat(Qt::PlainText);
    window->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return window;
}

} // namespace vellomira
