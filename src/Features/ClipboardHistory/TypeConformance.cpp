#include "Features/ClipboardHistory/TypeConformance.h"

#include <QHash>

namespace vellomira::TypeConformance {

namespace {

const QHash<QString, Family>& table() {
    // Video types are movies too: everything that conforms to public.video conforms to
    // public.movie.
    static const QHash<QString, Family> families{
        {QStringLiteral("public.image"), Family::image},
        {QStringLiteral("public.png"), Family::image},
        {QStringLiteral("public.jpeg"), Family::image},
        {QStringLiteral("public.tiff"), Family::image},
        {QStringLiteral("public.heic"), Family::image},
        {QStringLiteral("public.heif"), Family::image},
        {QStringLiteral("public.avif"), Family::image},
        {QStringLiteral("public.svg-image"), Family::image},
        {QStringLiteral("public.camera-raw-image"), Family::image},
        {QStringLiteral("public.jpeg-2000"), Family::image},
        {QStringLiteral("public.xbitmap-image"), Family::image},
        {QStringLiteral("public.pbm"), Family::image},
        {QStringLiteral("public.radiance"), Family::image},
        {QStringLiteral("com.compuserve.gif"), Family::image},
        {QStringLiteral("com.microsoft.bmp"), Family::image},
        {QStringLiteral("com.microsoft.ico"), Family::image},
        {QStringLiteral("com.microsoft.cur"), Family::image},
        {QStringLiteral("com.apple.icns"), Family::image},
        {QStringLiteral("com.apple.pict"), Family::image},
        {QStringLiteral("com.apple.macpaint-image"), Family::image},
        {QStringLiteral("com.adobe.photoshop-image"), Family::image},
        {QStringLiteral("com.adobe.raw-image"), Family::image},
        {QStringLiteral("com.truevision.tga-image"), Family::image},
        {QStringLiteral("com.ilm.openexr-image"), Family::image},
        {QStringLiteral("com.sgi.sgi-image"), Family::image},
        {QStringLiteral("org.webmproject.webp"), Family::image},
        {QStringLiteral("com.google.webp"), Family::image},
        {QStringLiteral("public.audio"), Family::audio},
        {QStringLiteral("public.mp3"), Family::audio},
        {QStringLiteral("public.mpeg-4-audio"), Family::audio},
        {QStringLiteral("public.aiff-audio"), Family::audio},
        {QStringLiteral("public.aifc-audio"), Family::audio},
        {QStringLiteral("public.ulaw-audio"), Family::audio},
        {QStringLiteral("public.midi-audio"), Family::audio},
        {QStringLiteral("public.ac3-audio"), Family::audio},
        {QStringLiteral("public.enhanced-ac3-audio"), Family::audio},
        {QStringLiteral("com.apple.m4a-audio"), Family::audio},
        {QStringLiteral("com.apple.protected-mpeg-4-audio"), Family::audio},
        {QStringLiteral("com.apple.coreaudio-format"), Family::audio},
        {QStringLiteral("com.microsoft.waveform-audio"), Family::audio},
        {QStringLiteral("com.microsoft.windows-media-wma"), Family::audio},
        {QStringLiteral("com.digidesign.sd2-audio"), Family::audio},
        {QStringLiteral("com.real.realaudio"), Family::audio},
        {QStringLiteral("org.xiph.flac"), Family::audio},
        {QStringLiteral("public.movie"), Family::movie},
        {QStringLiteral("public.video"), Family::movie},
        {QStringLiteral("public.mpeg"), Family::movie},
        {QStringLiteral("public.mpeg-4"), Family::movie},
        {QStringLiteral("public.mpeg-2-video"), Family::movie},
        {QStringLiteral("public.mpeg-2-transport-stream"), Family::movie},
        {QStringLiteral("public.mpeg-video"), Family::movie},
        {QStringLiteral("public.3gpp"), Family::movie},
        {QStringLiteral("public.3gpp2"), Family::movie},
        {QStringLiteral("public.avi"), Family::movie},
        {QStringLiteral("public.dv-movie"), Family::movie},
        {QStringLiteral("com.apple.quicktime-movie"), Family::movie},
        {QStringLiteral("com.apple.m4v-video"), Family::movie},
        {QStringLiteral("com.apple.protected-mpeg-4-video"), Family::movie},
        {QStringLiteral("com.microsoft.windows-media-wmv"), Family::movie},
        {QStringLiteral("org.webmproject.webm"), Family::movie},
        {QStringLiteral("org.matroska.mkv"), Family::movie},
    };
    return families;
}

} // namespace

bool conforms(const QString& type, Family family) {
    const auto found = table().constFind(type);
    return found != table().constEnd() && *found == family;
}

} // namespace vellomira::TypeConformance
