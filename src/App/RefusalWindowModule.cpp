#include "App/Appearance.h"
#include "App/RefusalWindow.h"

#include <QApplication>
#include <QMessageBox>

__attribute__((visibility("default"))) int vellomira_show_refusal(int argc, char** argv,
                                                                  const char* message) {
    // What Qt has to say about the window (a display it cannot reach, a missing theme) would
    // only muddle the message the start has already written.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication application(argc, argv);
    vellomira::Appearance::apply(application);
    const std::unique_ptr<QMessageBox> window =
        vellomira::RefusalWindow::make(QString::fromUtf8(message));
    window->exec();
    return 0;
}
