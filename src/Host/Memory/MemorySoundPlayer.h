#pragma once

#include "Host/SoundPlayer.h"

#include <QStringList>

namespace vellomira {

class MemorySoundPlayer final : public SoundPlayer {
public:
    void play(const QString& name) override { played_.append(name); }
    const QStringList& played() const { return played_; }

private:
    QStringList played_;
};

} // namespace vellomira
