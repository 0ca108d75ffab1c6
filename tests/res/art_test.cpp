// The pictures drawn from their geometry match the committed ones at scale 1, so what a dense
// screen gets is the same drawing, not a look of its own.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "res/art/artwork.h"
#include "res/art/lettering.h"
#include "res/resource_ids.h"

namespace {

QImage Committed(int id) {
    return QImage(QStringLiteral(":/orvane/%1.png").arg(id)).convertToFormat(QImage::Format_ARGB32);
}

TEST(Artwork, DrawnAtScaleOneItIsTheCommittedPicturePixelForPixel) {
    ASSERT_TRUE(art::LetteringFontAvailable()) << "the lettering needs DejaVu Sans Bold";
    struct Case {
        int id;
        QImage drawn;
    };
    const Case cases[] = {
        {IDB_LED_GREY, art::MakeLedLamp(0)}, {IDB_LED_GREEN, art::MakeLedLamp(1)},
        {IDB_LED_RED, art::MakeLedLamp(2)},  {IDB_LED_YELLOW, art::MakeLedLamp(3)},
        {IDR_MAINFRAME, art::MakeIcon()},    {IDB_BG, art::MakePicture()},
    };
    for (const Case& c : cases) {
        const QImage committed = Committed(c.id);
        ASSERT_FALSE(committed.isNull()) << c.id;
        EXPECT_TRUE(c.drawn.convertToFormat(QImage::Format_ARGB32) == committed) << c.id;
    }
}

}  // namespace
