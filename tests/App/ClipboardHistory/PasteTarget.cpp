// A small window of the end-to-end test's own: an editor that writes what it holds to the
// file given as its argument at every change, so the test can see what was pasted into it.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QPlainTextEdit editor;
    editor.setWindowTitle(QStringLiteral("Destino de pegado"));
    editor.resize(400, 200);
    QObject::connect(&editor, &QPlainTextEdit::textChanged, &editor, [&editor, path] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(editor.toPlainText().toUtf8());
        }
    });
    editor.show();
    return QApplication::exec();
}
