// A Qt text field for the end-to-end tests: a window of another program, which pastes with
// Qt's own keys. Prints "ready <window>" once shown and "text <contents>" after each change.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit field;
    field.setWindowTitle(argc >= 2 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("qt"));
    field.setMinimumWidth(300);
    if (argc >= 4) {
        field.move(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());
    }
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    field.show();
    QTimer::singleShot(300, [&field] {
        std::printf("ready %llu\n", static_cast<unsigned long long>(field.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}
