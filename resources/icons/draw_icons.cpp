// Draws the icons of ":/QuvMapQt/icons/" into a folder:
//     quvmap_draw_icons resources/icons
// The PNGs are committed; run this only to change a picture.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cstdio>

namespace {

// Camera icons are masks: the map tints them, so only their alpha counts.
constexpr int kCameraIconSide = 128;
// The painters use fixed coordinates within this square, so a change here crops the picture or
// leaves a margin instead of scaling it.
constexpr int kToolbarIconSide = 64;
const QColor kMask(40, 40, 40);
const QColor kOutline(50, 50, 60);
const QColor kPaper(245, 230, 190);
const QColor kPaperShade(215, 195, 150);
const QColor kWindowFace(250, 250, 250);
const QColor kTitleBar(50, 100, 190);
const QColor kAddGreen(40, 150, 40);
const QColor kCloseRed(200, 30, 30);
const QColor kPencil(240, 170, 30);
const QColor kMetal(150, 155, 165);
const QColor kGlass(170, 210, 240);

QImage Draw(int side, void (*paint)(QPainter&))
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the areas a painter leaves alone must stay
    // see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// Seen from above, looking to the right.
void Camera(QPainter& p)
{
    // Without this the default pen would add a thin black outline.
    p.setPen(Qt::NoPen);
    p.setBrush(kMask);
    p.drawRoundedRect(QRectF(16, 40, 76, 48), 10, 10);
    // Starts at x = 90 while the body ends at 16 + 76 = 92; the overlap avoids a pale seam between
    // the antialiased edges.
    p.drawPolygon(QPolygonF({{90, 50}, {120, 34}, {120, 94}, {90, 78}}));
    p.drawRect(QRectF(4, 56, 14, 16));
}

// A dome seen from above: rim, lens, and a notch where it looks.
void DomeCamera(QPainter& p)
{
    QPainterPath shape;
    // With three nested circles this fills the ring from radius 58 to 44, leaves 44 to 26 clear
    // and fills the disc inside.
    shape.setFillRule(Qt::OddEvenFill);
    shape.addEllipse(QPointF(64, 64), 58, 58);
    shape.addEllipse(QPointF(64, 64), 44, 44);
    shape.addEllipse(QPointF(64, 64), 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(kMask);
    p.drawPath(shape);
    // Drawn apart from the path, where the odd-even rule would cut holes at the overlaps with disc
    // and ring.
    p.drawPolygon(QPolygonF({{86, 56}, {112, 64}, {86, 72}}));
}

// Shared by the add and edit icons. It leaves its own pen and brush set, so both callers choose
// theirs afterwards.
void FoldedMap(QPainter& p)
{
    const QPolygonF outline({{4, 12}, {22, 6}, {40, 12}, {58, 6}, {58, 52}, {40, 58}, {22, 52}, {4, 58}});
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kPaper);
    p.drawPolygon(outline);
    p.setBrush(kPaperShade);
    p.drawPolygon(QPolygonF({{22, 6}, {40, 12}, {40, 58}, {22, 52}}));
}

// The badge reaches 46 + 16 = 62, inside the 64 pixels, and both bars of the plus are centred on
// 46.
void MapAdd(QPainter& p)
{
    FoldedMap(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kAddGreen);
    p.drawEllipse(QPointF(46, 46), 16, 16);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(38, 43, 16, 6));
    p.drawRect(QRectF(43, 38, 6, 16));
}

void MapEdit(QPainter& p)
{
    FoldedMap(p);
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kPencil);
    p.drawPolygon(QPolygonF({{30, 52}, {54, 28}, {62, 36}, {38, 60}}));
    p.setBrush(kOutline);
    p.drawPolygon(QPolygonF({{30, 52}, {38, 60}, {26, 63}}));
}

void CctvCamera(QPainter& p)
{
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kMetal);
    p.drawRect(QRectF(6, 8, 8, 30));
    p.drawRect(QRectF(12, 30, 16, 6));
    // Body and lens are drawn around a shifted origin and turned together, 20 degrees clockwise as
    // y points down; restore puts the plain coordinates back.
    p.save();
    p.translate(34, 22);
    p.rotate(20);
    p.drawRoundedRect(QRectF(-24, -10, 48, 20), 4, 4);
    p.setBrush(kGlass);
    p.drawRect(QRectF(24, -7, 6, 14));
    p.restore();
}

void MagnifyingGlass(QPainter& p)
{
    p.setPen(QPen(kOutline, 6, Qt::SolidLine, Qt::RoundCap));
    // The handle goes first so that the lens covers its inner end.
    p.drawLine(QPointF(40, 40), QPointF(58, 58));
    p.setPen(QPen(kOutline, 4));
    p.setBrush(kGlass);
    p.drawEllipse(QPointF(26, 26), 20, 20);
}

void Window(QPainter& p, const QRectF& frame)
{
    constexpr double kTitleHeight = 8;
    p.setPen(QPen(kOutline, 2));
    p.setBrush(kWindowFace);
    p.drawRect(frame);
    p.setBrush(kTitleBar);
    p.drawRect(QRectF(frame.topLeft(), QSizeF(frame.width(), kTitleHeight)));
}

// The order sets the depth: the second window covers the lower right corner of the first.
void SystemWindows(QPainter& p)
{
    Window(p, QRectF(4, 6, 38, 30));
    Window(p, QRectF(22, 26, 38, 30));
}

void SystemWindowsClose(QPainter& p)
{
    Window(p, QRectF(4, 8, 50, 42));
    p.setPen(QPen(kCloseRed, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(36, 36), QPointF(58, 58));
    p.drawLine(QPointF(58, 36), QPointF(36, 58));
}

struct Icon
{
    const char* file;
    // Has to match the square that the paint function's coordinates are meant for.
    int side;
    void (*paint)(QPainter&);
};

const Icon kIcons[] = {
    {"cam_p.png", kCameraIconSide, Camera},
    {"cam_pc.png", kCameraIconSide, DomeCamera},
    {"map-add-icon.png", kToolbarIconSide, MapAdd},
    {"map-edit-icon.png", kToolbarIconSide, MapEdit},
    {"cctv-camera-icon.png", kToolbarIconSide, CctvCamera},
    {"magnifying_glass.png", kToolbarIconSide, MagnifyingGlass},
    {"preferences_system_windows.png", kToolbarIconSide, SystemWindows},
    {"preferences_system_windows_close.png", kToolbarIconSide, SystemWindowsClose},
};

} // namespace

// Returns 0 when the icons were written, 1 when at least one could not be and 2 for a wrong call.
// The folder must exist, as QImage::save does not create it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    for (const Icon& icon : kIcons) {
        if (!Draw(icon.side, icon.paint).save(folder.filePath(QString::fromLatin1(icon.file)), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", icon.file);
            // The loop goes on with the next icon, so one run names each file that failed.
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
