#pragma once

#include "Host/Desktop/DesktopTest.h"

#include <QProcess>
#include <QStringList>
#include <map>

namespace vellomira::test {

// Another program that holds the X11 clipboard while the object lives (the clipboard_owner
// program: its arguments are that program's), and tells what it was asked for and sent.
class StandInOwner {
public:
    struct Served {
        long requests = 0;
        qint64 bytes = 0;
    };

    explicit StandInOwner(const QStringList& arguments) {
        process_.start(QStringLiteral(VELLOMIRA_CLIPBOARD_OWNER), arguments);
        // Making tens of megabytes of data on a busy machine may take a while.
        ready_ = process_.waitForStarted() &&
                 waitUntil([&] { return process_.canReadLine() || !isRunning(); }, 30.0) &&
                 process_.readLine() == "ready\n";
    }
    ~StandInOwner() { quit(); }
    StandInOwner(const StandInOwner&) = delete;
    StandInOwner& operator=(const StandInOwner&) = delete;

    // The argument that offers `data` under `format`.
    static QString offer(const char* format, const QByteArray& data) {
        return QString::fromLatin1(format) + QLatin1Char('=') + QString::fromLatin1(data.toHex());
    }

    bool isReady() const { return ready_; }
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    // What every target was asked for so far.
    std::map<QString, Served> served() {
        std::map<QString, Served> served;
        process_.write("served\n");
        for (;;) {
            if (!waitUntil([&] { return process_.canReadLine() || !isRunning(); }) ||
                !process_.canReadLine()) {
                return served;
            }
            const QList<QByteArray> fields = process_.readLine().trimmed().split(' ');
            if (fields.size() != 3) {
                return served;
            }
            served[QString::fromLatin1(fields[0])] = {fields[1].toLong(), fields[2].toLongLong()};
        }
    }

    void quit() {
        if (isRunning()) {
            process_.closeWriteChannel();
            waitUntil([&] { return !isRunning(); });
        }
    }

private:
    QProcess process_;
    bool ready_ = false;
};

} // namespace vellomira::test
