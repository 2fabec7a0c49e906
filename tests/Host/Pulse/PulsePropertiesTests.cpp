#include "Host/Linux/PulseAudioSystem.h"

#include <cmath>
#include <gtest/gtest.h>
#include <pulse/proplist.h>
#include <unistd.h>
#include <vector>

namespace vellomira {
namespace {

constexpr quint32 code(const char (&text)[5]) {
    return (quint32(quint8(text[0])) << 24) | (quint32(quint8(text[1])) << 16) |
           (quint32(quint8(text[2])) << 8) | quint32(quint8(text[3]));
}

using Entries = std::vector<std::pair<const char*, const char*>>;

class Properties {
public:
    explicit Properties(const Entries& entries) : list_(pa_proplist_new()) {
        for (const auto& [key, value] : entries) {
            pa_proplist_sets(list_, key, value);
        }
    }
    ~Properties() { pa_proplist_free(list_); }
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    const pa_proplist* get() const { return list_; }

private:
    pa_proplist* list_;
};

TEST(PulsePropertiesTest, TransportFollowsTheBusPortAndKindOfTheDevice) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> properties;
        const char* port;
        std::optional<quint32> transport;
    };
    const std::vector<Case> cases = {
        {{{"device.bus", "pci"}, {"device.api", "alsa"}}, "analog-output-speaker", code("bltn")},
        {{{"device.bus", "pci"}, {"device.api", "alsa"}}, "hdmi-output-1", code("hdmi")},
        {{{"device.bus", "pci"}, {"device.profile.name", "hdmi-stereo"}}, nullptr, code("hdmi")},
        {{{"device.bus", "usb"}, {"device.api", "alsa"}}, "analog-output", code("usb ")},
        {{{"device.bus", "bluetooth"}}, nullptr, code("blue")},
        {{{"device.api", "bluez"}}, "headset-output", code("blue")},
        {{{"device.bus", "firewire"}}, nullptr, code("1394")},
        {{{"device.class", "abstract"}}, nullptr, code("virt")},
        {{}, nullptr, code("virt")},
        {{{"vellomira.aggregate", "tap"}, {"device.class", "abstract"}}, nullptr, code("grup")},
        {{{"device.api", "alsa"}, {"device.bus", "weird"}}, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        const Properties properties(c.properties);
        EXPECT_EQ(PulseAudioSystem::transport(properties.get(), c.port), c.transport)
            << (c.port != nullptr ? c.port : "no port");
    }
}

TEST(PulsePropertiesTest, BundleIDIsTheIDTheApplicationGivesItself) {
    const Properties givesItsID(
        {{"application.id", "org.gnome.Totem"}, {"application.process.binary", "totem"}});
    EXPECT_EQ(PulseAudioSystem::bundleID(givesItsID.get()), QStringLiteral("org.gnome.Totem"));
    const Properties sandboxed(Entries{{"pipewire.access.portal.app_id", "org.videolan.VLC"}});
    EXPECT_EQ(PulseAudioSystem::bundleID(sandboxed.get()), QStringLiteral("org.videolan.VLC"));
    // Its program is matched to a desktop entry by the program's index of them.
    const Properties binaryOnly(Entries{{"application.process.binary", "firefox-esr"}});
    EXPECT_EQ(PulseAudioSystem::bundleID(binaryOnly.get()), QString());
}

TEST(PulsePropertiesTest, TheNameOfWhatTheServerSavesFollowsItsOwnOrderOfProperties) {
    struct Case {
        Entries properties;
        QByteArray key;
    };
    const std::vector<Case> cases = {
        // Once the server has seen the stream, the name it gave wins over every rule.
        {{{"module-stream-restore.id", "sink-input-by-application-name:Tono"},
          {"application.id", "org.example.Tono"}},
         "sink-input-by-application-name:Tono"},
        {{{"media.role", "music"}, {"application.id", "org.example.Tono"}},
         "sink-input-by-media-role:music"},
        {{{"application.id", "org.example.Tono"}, {"application.name", "Tono"}},
         "sink-input-by-application-id:org.example.Tono"},
        {{{"application.name", "Reproductor 12-1"}, {"media.name", "Playback"}},
         "sink-input-by-application-name:Reproductor 12-1"},
        {{{"media.name", "Playback"}}, "sink-input-by-media-name:Playback"},
        {{{"application.process.id", "12"}}, ""},
    };
    for (const Case& c : cases) {
        const Properties properties(c.properties);
        EXPECT_EQ(PulseAudioSystem::restoreKey(properties.get()), c.key) << c.key.constData();
    }
}

TEST(PulsePropertiesTest, TapSinkNamesKeepOnlyWhatTheServerAcceptsInNames) {
    EXPECT_EQ(PulseAudioSystem::tapSinkName(QStringLiteral("6f1c2a3e-0b4d-4e5f-8a9b-0c1d2e3f4a5b")),
              QByteArray("vellomira-tap-6f1c2a3e-0b4d-4e5f-8a9b-0c1d2e3f4a5b"));
    EXPECT_EQ(PulseAudioSystem::tapSinkName(QStringLiteral("{a b}/c")),
              QByteArray("vellomira-tap-_a_b__c"));
}

TEST(PulsePropertiesTest, TextOfARequestCannotAddModuleArguments) {
    AudioSystem::TapRequest request;
    request.aggregateName = QStringLiteral("Vellomira Volume Tap' sink_name=\"other\\");
    request.aggregateUID = QStringLiteral("x' format=s16le");
    request.sampleRate = 44100;
    const QByteArray arguments = PulseAudioSystem::tapSinkArguments(request, "4242 987654");
    EXPECT_EQ(arguments,
              QByteArray("sink_name=vellomira-tap-x__format_s16le format=float32le channels=2 "
                         "channel_map=front-left,front-right rate=44100 "
                         "sink_properties='device.description=\"Vellomira Volume Tap "
                         "sink_name=other\" vellomira.aggregate=\"x format=s16le\" "
                         "vellomira.owner=\"4242 987654\"'"));
}

TEST(PulsePropertiesTest, ATapsOwnerRunsWhileItsProcessRunsAndNoLaterOneWithItsID) {
    const auto pid = static_cast<qint32>(getpid());
    const QByteArray own = PulseAudioSystem::ownerOf(pid);
    ASSERT_TRUE(own.startsWith(QByteArray::number(pid) + ' '));
    EXPECT_TRUE(PulseAudioSystem::isRunningOwner(own));
    // The same id, started at another time: another process.
    const qsizetype space = own.indexOf(' ');
    const QByteArray other =
        own.left(space + 1) + QByteArray::number(own.mid(space + 1).toULongLong() + 1);
    for (const QByteArray& owner : {other, QByteArray(), QByteArray("garbage"),
                                    QByteArray::number(pid), QByteArray("999999999 1")}) {
        EXPECT_FALSE(PulseAudioSystem::isRunningOwner(owner)) << owner.constData();
    }
    EXPECT_TRUE(PulseAudioSystem::ownerOf(999999999).isEmpty());
}

TEST(PulsePropertiesTest, ALevelTakesTheStreamsOwnControlsUnlessItNeedsTheSoundItself) {
    using Path = AudioSystem::TapPath;
    const AudioSystem::TapOutput speakers{QStringLiteral("speakers"), 2};
    const AudioSystem::TapOutput headphones{QStringLiteral("headphones"), 2};
    struct Case {
        const char* level;
        float gain;
        bool equalized;
        std::vector<AudioSystem::TapOutput> outputs;
        bool flatVolume;
        Path path;
    };
    const std::vector<Case> cases = {
        {"neutral", 1.0f, false, {speakers}, false, Path::streamControls},
        {"50 %", 0.25f, false, {speakers}, false, Path::streamControls},
        {"muted", 0.0f, false, {speakers}, false, Path::streamControls},
        {"boost x2", 2.0f, false, {speakers}, false, Path::streamControls},
        {"boost x4 at 100 %", 4.0f, false, {headphones}, false, Path::streamControls},
        {"another output", 0.5f, false, {headphones}, false, Path::streamControls},
        {"quieter on flat volumes", 0.25f, false, {speakers}, true, Path::streamControls},
        {"boost x2 on flat volumes", 2.0f, false, {speakers}, true, Path::render},
        {"equaliser", 1.0f, true, {speakers}, false, Path::render},
        {"equaliser, muted", 0.0f, true, {speakers}, false, Path::render},
        {"two outputs", 1.0f, false, {speakers, headphones}, false, Path::render},
        {"two outputs, 50 %", 0.25f, false, {speakers, headphones}, false, Path::render},
    };
    for (const Case& c : cases) {
        AudioSystem::TapRequest request;
        request.gain = c.gain;
        request.equalized = c.equalized;
        request.outputs = c.outputs;
        EXPECT_EQ(PulseAudioSystem::pathFor(request, c.flatVolume), c.path) << c.level;
    }
}

TEST(PulsePropertiesTest, AVolumeSetElsewhereIsToldFromTheOnesSentByWhenTheReadWasAskedFor) {
    const auto volume = [](double linear) {
        pa_cvolume result;
        pa_cvolume_set(&result, 2, pa_sw_volume_from_linear(linear));
        return result;
    };
    // A volume sent to the stream, or what the answer to a read shows, the read asked for once
    // `after` volumes had been sent.
    struct Step {
        bool send;
        double volume;
        quint64 after = 0;
        bool elsewhere = false;
    };
    const auto send = [](double linear) { return Step{true, linear}; };
    const auto shows = [](quint64 after, double linear, bool elsewhere) {
        return Step{false, linear, after, elsewhere};
    };
    struct Case {
        const char* story;
        double own;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a level, a mute that keeps the own volume, the level again and neutral, the answers "
         "late",
         1,
         {send(0.25), shows(1, 0.25, false), send(1), shows(2, 1, false), send(0.25), send(1),
          shows(2, 1, false), shows(3, 0.25, false), shows(4, 1, false)}},
        {"levels sent one after the other, the answers behind them",
         1,
         {send(0.5), send(0.25), shows(0, 1, false), shows(1, 0.5, false), shows(2, 0.25, false)}},
        {"within the server's rounding",
         1,
         {send(0.25), shows(1, 0.2505, false), shows(1, 0.3, true)}},
        {"set elsewhere after a level, then the level on it",
         1,
         {send(0.25), shows(1, 0.6, true), shows(1, 0.6, false), send(0.15), shows(1, 0.6, false),
          shows(2, 0.15, false)}},
        {"set elsewhere to what is sent after the read",
         0.5,
         {send(0.25), send(1), shows(1, 1, true), shows(2, 1, false)}},
        {"nothing sent yet",
         0.5,
         {shows(0, 0.5, false), shows(0, 0.8, true), shows(0, 0.8, false)}},
    };
    for (const Case& c : cases) {
        std::vector<PulseAudioSystem::SentVolume> sent;
        quint64 number = 0;
        const pa_cvolume own = volume(c.own);
        for (const Step& step : c.steps) {
            if (step.send) {
                sent.push_back({volume(step.volume), ++number});
                continue;
            }
            const pa_cvolume shown = volume(step.volume);
            const bool elsewhere = PulseAudioSystem::isSetElsewhere(sent, shown, step.after, own);
            EXPECT_EQ(elsewhere, step.elsewhere)
                << c.story << ": " << step.volume << " read after " << step.after;
            // The host leaves it on the stream: as if sent just before the read.
            if (elsewhere) {
                sent.insert(sent.begin(), {shown, step.after});
            }
        }
    }
}

TEST(PulsePropertiesTest, AVolumeSetElsewhereIsTheOwnVolumeThatMakesItAtTheFactorCarried) {
    // Volumes on the server's scale, 1 is its normal volume; factors are linear.
    const auto volume = [](std::vector<double> channels) {
        pa_cvolume result;
        pa_cvolume_init(&result);
        result.channels = quint8(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            result.values[i] = pa_volume_t(std::lround(channels[i] * PA_VOLUME_NORM));
        }
        return result;
    };
    struct Case {
        const char* story;
        std::vector<double> shown;
        float factor;
        std::vector<double> before;
        std::vector<double> own;
    };
    // At 50 % (0.25) the stream carries cbrt(0.25) = 0.63 of its own volume on this scale.
    const double half = std::cbrt(0.25);
    const std::vector<Case> cases = {
        {"lowered", {0.5 * half, 0.25 * half}, 0.25f, {0.8, 0.8}, {0.5, 0.25}},
        {"boosted", {0.9, 0.9}, 2.0f, {0.5, 0.5}, {0.9 / std::cbrt(2.0), 0.9 / std::cbrt(2.0)}},
        {"above the normal volume: capped, the channels keep their shares",
         {0.9, 0.45},
         0.25f,
         {0.6, 0.6},
         {1.0, 0.5}},
        {"above the normal volume where it was already: capped at what it was",
         {0.9, 0.9},
         0.25f,
         {1.2, 1.1},
         {1.2, 1.2}},
        {"no factor: as set, above the normal volume too",
         {1.3, 1.3},
         1.0f,
         {0.5, 0.5},
         {1.3, 1.3}},
        {"a mute carries no factor", {0.7, 0.7}, 0.0f, {0.5, 0.5}, {0.7, 0.7}},
    };
    for (const Case& c : cases) {
        const pa_cvolume own =
            PulseAudioSystem::ownVolume(volume(c.shown), c.factor, volume(c.before));
        ASSERT_EQ(own.channels, c.own.size()) << c.story;
        for (std::size_t i = 0; i < c.own.size(); ++i) {
            EXPECT_NEAR(double(own.values[i]) / PA_VOLUME_NORM, c.own[i], 0.001)
                << c.story << ", channel " << i;
        }
    }
}

} // namespace
} // namespace vellomira
