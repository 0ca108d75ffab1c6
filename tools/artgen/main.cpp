// orvane-artgen <output folder>: writes 133, 134, 135, 139 (LEDs), 141 (icon), 142 (the
// dashboard picture), 143 and 144 (word marks) as PNG files named after their resource IDs.
// Exit status 0 on success, 1 on a usage error, 2 without the lettering font, 3 on a write
// failure.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <functional>

#include "artgen.h"
#include "lettering.h"
#include "palette.h"

namespace {

struct Picture {
    int id;
    std::function<QImage()> make;
};

}  // namespace

int main(int argc, char** argv) {
    // Fonts need a platform plugin; the generator never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-artgen <output folder>\n");
        return 1;
    }
    // A substitute font would make the pictures depend on the machine they were made on.
    if (!artgen::LetteringFontAvailable()) {
        std::fprintf(stderr, "orvane-artgen: font \"DejaVu Sans\" Bold not found\n");
        return 2;
    }
    using namespace artgen;
    const Picture pictures[] = {
        {133, [] { return MakeLed(kGrey, kGrey); }},
        {134, [] { return MakeLed(kLime, kGreen); }},
        {135, [] { return MakeLed(kRed, kMaroon); }},
        {139, [] { return MakeLed(kYellow, kOlive); }},
        {141, MakeIcon},
        {142, MakeBackground},
        {143, MakeWordmarkOpenTools},
        {144, MakeWordmarkFieldCrew},
    };
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const Picture& picture : pictures) {
        const QString path = folder.filePath(QStringLiteral("%1.png").arg(picture.id));
        if (!picture.make().save(path, "PNG")) {
            std::fprintf(stderr, "orvane-artgen: cannot write %s\n", qPrintable(path));
            return 3;
        }
    }
    return 0;
}
