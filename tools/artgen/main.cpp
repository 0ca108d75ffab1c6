// orvane-artgen <res folder>: writes the embedded pictures into <res>/images as PNG files
// named after their resource IDs (133, 134, 135, 139 the LEDs, 141 the icon, 142 the dashboard
// picture, 143 and 144 the word marks) and the desktop icons into <res>/icons/hicolor (PNG at
// 16 to 256 pixels, and SVG). Exit status 0 on success, 1 on a usage error, 2 without the
// lettering font, 3 on a write failure.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <functional>

#include "res/art/artwork.h"
#include "res/art/lettering.h"
#include "tools/artgen/wordmarks.h"

namespace {

struct Picture {
    int id;
    std::function<QImage()> make;
};

constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

bool Fail(const QString& path) {
    std::fprintf(stderr, "orvane-artgen: cannot write %s\n", qPrintable(path));
    return false;
}

bool WriteFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return Fail(path);
    return true;
}

bool WriteIcons(const QDir& res) {
    const QString hicolor = res.filePath(QStringLiteral("icons/hicolor"));
    for (int size : kIconSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(hicolor).arg(size);
        const QString path = folder + QStringLiteral("/orvane.png");
        if (!QDir().mkpath(folder) || !art::MakeIcon(size).save(path, "PNG")) return Fail(path);
    }
    const QString folder = hicolor + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(folder)) return Fail(folder);
    return WriteFile(folder + QStringLiteral("/orvane.svg"), art::MakeIconSvg());
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts need a platform plugin; the generator never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-artgen <res folder>\n");
        return 1;
    }
    // A substitute font would make the pictures depend on the machine they were made on.
    if (!art::LetteringFontAvailable()) {
        std::fprintf(stderr, "orvane-artgen: font \"DejaVu Sans\" Bold not found\n");
        return 2;
    }
    using namespace art;
    const Picture pictures[] = {
        {133, [] { return MakeLedLamp(0); }}, {134, [] { return MakeLedLamp(1); }},
        {135, [] { return MakeLedLamp(2); }}, {139, [] { return MakeLedLamp(3); }},
        {141, [] { return MakeIcon(); }},     {142, [] { return MakePicture(); }},
        {143, MakeWordmarkOpenTools},         {144, MakeWordmarkFieldCrew},
    };
    const QDir res(QString::fromLocal8Bit(argv[1]));
    const QString images = res.filePath(QStringLiteral("images"));
    if (!QDir().mkpath(images)) return Fail(images) ? 0 : 3;
    for (const Picture& picture : pictures) {
        const QString path = QStringLiteral("%1/%2.png").arg(images).arg(picture.id);
        if (!picture.make().save(path, "PNG")) return Fail(path) ? 0 : 3;
    }
    return WriteIcons(res) ? 0 : 3;
}
