// Draws every picture and icon Lumetra loads from its "res" folder, and the
// program's icon for the desktop's icon theme. The results are committed in
// resources/res and resources/icons/hicolor; run make.sh after changing this file.
//
// Usage: lumetra_art <output folder> [<icon theme folder>]
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Output folder for save(); set in main before anything is written.
QString g_out;
// Cleared by any failed write and turned into main's exit status, so one failure does not stop the
// other images.
bool g_ok = true;

using Draw = std::function<void(QPainter&, int size)>;

// 32-bit ARGB image filled with fill; the default is fully transparent, as the icons need.
QImage canvas(int w, int h, QColor fill = Qt::transparent) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

void save(const QImage& img, const QString& name, const char* format) {
    QImageWriter writer(g_out + u'/' + name, format);
    // A failure is printed with the writer's reason, and the run goes on.
    if (!writer.write(img)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(writer.errorString()));
        g_ok = false;
    }
}

// An icon file holding the sizes given (the first is the one the program asks for).
void icon(const QString& name, std::initializer_list<int> sizes, const Draw& draw) {
    // Qt's ICO writer stores one image per file; the program loads the files at
    // their natural size, so the first size is the one written.
    int size = *sizes.begin();
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Each draw function scales its own design grid to size, so one function serves any icon size.
    draw(p, size);
    p.end();
    save(img, name, "ico");
}

void bmp(const QString& name, const QImage& img) {
    // BMP keeps no alpha; every image passed here is painted opaque over its whole area, so
    // dropping the alpha changes no visible pixel.
    save(img.convertToFormat(QImage::Format_RGB32), name, "bmp");
}

const QColor kBlue(32, 96, 176);
const QColor kTeal(0, 140, 150);
const QColor kDark(40, 44, 52);

void drawUsb(QPainter& p, int s) {
    // The icon is designed on a 16-unit grid; scaling by s / 16 maps it to s pixels, pen widths
    // included, e.g. a factor of 2 at 32 pixels.
    double k = s / 16.0;
    p.scale(k, k);
    QPen pen(kDark, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(8, 2.5), QPointF(8, 13));
    p.drawLine(QPointF(8, 10), QPointF(4, 7.5));
    p.drawLine(QPointF(4, 7.5), QPointF(4, 6));
    p.drawLine(QPointF(8, 8.5), QPointF(12, 6));
    p.drawLine(QPointF(12, 6), QPointF(12, 5));
    p.setBrush(kDark);
    QPolygonF head{QPointF(8, 0.8), QPointF(10, 3.6), QPointF(6, 3.6)};
    p.drawPolygon(head);
    p.drawEllipse(QPointF(4, 5.4), 1.3, 1.3);
    p.drawRect(QRectF(11, 3.6, 2, 2));
    p.drawEllipse(QPointF(8, 13.6), 1.8, 1.8);
}

void drawBluetooth(QPainter& p, int s) {
    double k = s / 16.0;
    p.scale(k, k);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 110, 210));
    // The corner radius is half the 11-unit width, so the top and bottom ends are semicircles.
    p.drawRoundedRect(QRectF(2.5, 0.5, 11, 15), 5.5, 5.5);
    QPen pen(Qt::white, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // One polyline traces the rune: from the upper-left arm end down to the right point, to the
    // spine's foot, up the spine, out to the upper-right point and down to the lower-left arm end.
    QPolygonF rune{QPointF(5, 5), QPointF(11, 10.5), QPointF(8, 13),
                   QPointF(8, 3), QPointF(11, 5.5),  QPointF(5, 11)};
    p.drawPolyline(rune);
}

void drawGear(QPainter& p, int s) {
    double k = s / 16.0;
    p.scale(k, k);
    QPainterPath path;
    const int teeth = 8;
    // Sixteen chords of π/8 each go round the centre, alternately at tooth radius 7.3 and gap
    // radius 5.6; each chord starts at the angle where the last one ended, so the lineTo between
    // them draws a tooth's radial flank.
    for (int i = 0; i < teeth * 2; ++i) {
        // E.g. i = 0 spans −π/16 to π/16: a tooth tip centred on the positive x axis.
        double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        double r = (i % 2 == 0) ? 7.3 : 5.6;
        QPointF p0(8 + r * std::cos(a0), 8 + r * std::sin(a0));
        QPointF p1(8 + r * std::cos(a1), 8 + r * std::sin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(QPointF(8, 8), 2.4, 2.4);
    // Odd-even filling turns the added centre circle into a hole.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(kDark, 0.6));
    p.setBrush(QColor(120, 128, 140));
    p.drawPath(path);
}

void drawFlag(QPainter& p, int s) {
    double k = s / 16.0;
    p.scale(k, k);
    p.setPen(QPen(kDark, 1.2, Qt::SolidLine, Qt::RoundCap));
    // The cloth starts at x 3.5, inside the pole's stroke, and is drawn after the pole so that it
    // covers that edge.
    p.drawLine(QPointF(3, 1.5), QPointF(3, 15));
    QPainterPath cloth;
    cloth.moveTo(3.5, 2);
    // Two opposite cubic curves make the top and bottom edges wave; the straight line at x 14 is
    // the free end.
    cloth.cubicTo(7, 0.5, 9, 4, 14, 2.5);
    cloth.lineTo(14, 8.5);
    cloth.cubicTo(9, 10, 7, 6.5, 3.5, 8);
    cloth.closeSubpath();
    p.setPen(QPen(QColor(150, 20, 20), 0.6));
    p.setBrush(QColor(215, 40, 40));
    p.drawPath(cloth);
}

// A hand-held gloss meter, linked (green plug) or not (grey, broken cord).
void drawMeter(QPainter& p, int s, bool linked) {
    // 48-unit design grid; s / 48 is 1 both for the 48-pixel icons and for the 48 that
    // exportWizard uses.
    double k = s / 48.0;
    p.scale(k, k);
    QLinearGradient body(0, 6, 0, 42);
    body.setColorAt(0, QColor(250, 250, 252));
    body.setColorAt(1, QColor(200, 206, 214));
    p.setPen(QPen(kDark, 1.2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(4, 8, 26, 34), 5, 5);
    // The display is dark blue when linked and grey otherwise, and its text colour follows.
    p.setBrush(linked ? QColor(30, 60, 90) : QColor(90, 94, 100));
    p.drawRoundedRect(QRectF(8, 12, 18, 11), 2, 2);
    p.setPen(linked ? QColor(120, 230, 140) : QColor(170, 170, 170));
    QFont f;
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(8, 12, 18, 11), Qt::AlignCenter, QStringLiteral("GU"));
    p.setPen(QPen(kDark, 1));
    p.setBrush(kTeal);
    p.drawEllipse(QPointF(17, 32), 4, 4);
    QColor cord = linked ? QColor(30, 150, 70) : QColor(150, 150, 150);
    p.setPen(QPen(cord, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    if (linked) {
        QPainterPath c;
        // The linked cord curves from the body's right side at y 25 down to the plug at the lower
        // right.
        c.moveTo(30, 25);
        c.cubicTo(38, 25, 36, 38, 44, 38);
        p.drawPath(c);
        p.setBrush(cord);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(40, 34, 7, 8), 1.5, 1.5);
    } else {
        // The unlinked cord is drawn as two pieces with a gap, and a red stroke across the gap
        // marks the break.
        p.drawLine(QPointF(30, 25), QPointF(35, 27));
        p.drawLine(QPointF(39, 32), QPointF(44, 38));
        p.setPen(QPen(QColor(200, 40, 40), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(34, 31), QPointF(40, 28));
    }
}

// Lumetra's program icon: a glossy tile with a reflected ray.
void drawAppIcon(QPainter& p, int s) {
    // 32-unit grid; topLogo draws it at 32, and themeIcons at sizes up to 256.
    double k = s / 32.0;
    p.scale(k, k);
    QLinearGradient g(0, 0, 32, 32);
    g.setColorAt(0, QColor(60, 140, 220));
    g.setColorAt(1, QColor(20, 60, 130));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setBrush(QColor(255, 255, 255, 70));
    // A translucent white band is the glossy surface; the two yellow lines meet on it at (16, 22)
    // as an incoming and a reflected ray.
    p.drawRect(QRectF(4, 22, 24, 4));
    p.setPen(QPen(QColor(255, 230, 120), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(6, 6), QPointF(16, 22));
    p.drawLine(QPointF(16, 22), QPointF(26, 6));
}

QImage topLogo(const QString& subtitle) {
    const int w = 180, h = 36;
    QImage img = canvas(w, h, QColor(240, 240, 240));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.save();
    // The 2-pixel offset centres the 32-pixel icon in the 36-pixel height.
    p.translate(2, 2);
    drawAppIcon(p, 32);
    p.restore();
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(17);
    title.setBold(true);
    p.setFont(title);
    p.setPen(kBlue);
    // The title takes the upper 20 pixels right of the icon and the subtitle the 14 below it, both
    // starting at x 40.
    p.drawText(QRect(40, 1, w - 42, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kavelo"));
    QFont sub(QStringLiteral("Noto Sans CJK SC"));
    sub.setPixelSize(11);
    p.setFont(sub);
    p.setPen(QColor(90, 90, 90));
    p.drawText(QRect(40, 20, w - 42, 14), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    return img;
}

// Tool bar strip: eight 22 x 22 images on magenta, which the tool bar takes as
// transparent: new, open, save, print, calibrate, download standards, download
// standards and records, new standard.
QImage toolbarStrip() {
    const int n = 8, s = 22;
    // One row of eight 22-pixel cells: cell i starts at x = 22 × i, e.g. 110 for cell 5, so every
    // piece below adds i * s.
    QImage img = canvas(n * s, s, QColor(255, 0, 255));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);  // crisp edges keep the magenta key clean
    // Dog-eared sheet: the polygon cuts off the top-right corner, and the two lines draw the fold.
    auto page = [&](int x) {
        p.setPen(QPen(kDark, 1));
        p.setBrush(Qt::white);
        QPolygon doc{QPoint(x + 4, 2), QPoint(x + 13, 2), QPoint(x + 18, 7), QPoint(x + 18, 20),
                     QPoint(x + 4, 20)};
        p.drawPolygon(doc);
        p.drawLine(x + 13, 2, x + 13, 7);
        p.drawLine(x + 13, 7, x + 18, 7);
    };
    auto chip = [&](int x, QColor c) {  // the instrument as a small box
        p.setPen(QPen(kDark, 1));
        p.setBrush(c);
        p.drawRect(x + 12, 10, 8, 10);
        p.setBrush(Qt::white);
        p.drawRect(x + 14, 12, 4, 3);
    };
    auto arrow = [&](int x) {  // arrow into the instrument
        p.setPen(QPen(QColor(20, 140, 40), 2));
        p.drawLine(x + 2, 15, x + 9, 15);
        p.setBrush(QColor(20, 140, 40));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon{QPoint(x + 8, 11), QPoint(x + 12, 15), QPoint(x + 8, 19)});
    };
    // 0 new
    page(0);
    // A small orange cross at the sheet's top-left marks it as new.
    p.setPen(QPen(QColor(230, 170, 0), 2));
    p.drawLine(2, 4, 8, 4);
    p.drawLine(5, 1, 5, 7);
    // 1 open: a folder
    {
        int x = s;
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(250, 210, 90));
        p.drawRect(x + 2, 6, 17, 13);
        p.drawRect(x + 2, 4, 7, 2);
        p.setBrush(QColor(255, 230, 140));
        p.drawPolygon(QPolygon{QPoint(x + 5, 10), QPoint(x + 21, 10), QPoint(x + 18, 19), QPoint(x + 2, 19)});
    }
    // 2 save: a diskette
    {
        int x = 2 * s;
        p.setPen(QPen(kDark, 1));
        p.setBrush(kBlue);
        p.drawRect(x + 3, 3, 16, 16);
        p.setBrush(Qt::white);
        p.drawRect(x + 6, 3, 10, 6);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(x + 6, 12, 10, 7);
    }
    // 3 print
    {
        int x = 3 * s;
        p.setPen(QPen(kDark, 1));
        p.setBrush(Qt::white);
        p.drawRect(x + 6, 2, 10, 7);
        p.setBrush(QColor(170, 175, 185));
        p.drawRect(x + 2, 8, 18, 8);
        p.setBrush(Qt::white);
        p.drawRect(x + 6, 13, 10, 7);
        p.setPen(QColor(20, 170, 40));
        p.drawPoint(x + 17, 10);
    }
    // 4 calibrate: gear
    {
        p.save();
        p.translate(4 * s + 2, 2);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The gear is drawn antialiased on its own 18-pixel transparent canvas, then copied into
        // the strip.
        QImage g = canvas(18, 18);
        QPainter gp(&g);
        gp.setRenderHint(QPainter::Antialiasing);
        drawGear(gp, 18);
        gp.end();
        // hard alpha so the magenta key stays exact
        for (int yy = 0; yy < 18; ++yy)
            for (int xx = 0; xx < 18; ++xx) {
                QRgb c = g.pixel(xx, yy);
                // Pixels more than about 43% covered (alpha above 110 of 255) become fully opaque
                // and the rest stay magenta, so no blended colour spoils the key.
                if (qAlpha(c) > 110)
                    p.fillRect(xx, yy, 1, 1, QColor(qRed(c), qGreen(c), qBlue(c)));
            }
        p.restore();
    }
    // 5 download standards: arrow into instrument
    arrow(5 * s);
    // The chip is drawn after the arrow so its outline covers the arrowhead's tip.
    chip(5 * s, QColor(110, 160, 220));
    // 6 download standards and records: arrow, instrument, lines of records
    arrow(6 * s);
    chip(6 * s, QColor(110, 160, 220));
    p.setPen(QPen(kDark, 1));
    // Two short lines above the instrument stand for the records; otherwise this cell matches the
    // previous one.
    p.drawLine(6 * s + 2, 4, 6 * s + 12, 4);
    p.drawLine(6 * s + 2, 7, 6 * s + 10, 7);
    // 7 new standard: flag with a plus
    {
        int x = 7 * s;
        p.setPen(QPen(kDark, 1));
        p.drawLine(x + 5, 3, x + 5, 20);
        p.setBrush(QColor(215, 40, 40));
        p.setPen(QPen(QColor(150, 20, 20), 1));
        // The flag cloth, then a green plus at the lower right.
        p.drawRect(x + 6, 3, 9, 6);
        p.setPen(QPen(QColor(20, 140, 40), 2));
        p.drawLine(x + 12, 15, x + 20, 15);
        p.drawLine(x + 16, 11, x + 16, 19);
    }
    return img;
}

// Legend of the test page's trend graph: the three angle colours.
QImage legend() {
    QImage img = canvas(150, 20, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor colours[3] = {QColor(187, 81, 83), QColor(153, 204, 0), QColor(85, 134, 190)};
    const char* names[3] = {"20°", "60°", "85°"};
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(11);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        // Entries are 50 pixels apart; each is a 16 × 3 line with a 5 × 7 block near its middle,
        // and its label sits 19 pixels to the right.
        int x = 4 + i * 50;
        p.fillRect(x, 9, 16, 3, colours[i]);
        p.fillRect(x + 6, 7, 5, 7, colours[i]);
        p.setPen(Qt::black);
        p.drawText(QRect(x + 19, 0, 30, 20), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(names[i]));
    }
    return img;
}

QImage separator() {
    QImage img = canvas(4, 200, QColor(240, 240, 240));
    QPainter p(&img);
    p.setPen(QColor(160, 160, 160));
    // A grey line with a white one just right of it gives an etched divider.
    p.drawLine(1, 0, 1, 199);
    p.setPen(Qt::white);
    p.drawLine(2, 0, 2, 199);
    return img;
}

// Picture beside the export wizard's pages.
QImage exportWizard() {
    const int w = 150, h = 322;
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(40, 100, 180));
    g.setColorAt(1, QColor(10, 40, 90));
    // The gradient covers every pixel, so the transparent canvas is fully opaque before bmp()
    // drops the alpha.
    p.fillRect(img.rect(), g);
    // a sheet with a grid, the instrument's data becoming a workbook
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawRect(QRectF(30, 150, 90, 110));
    p.setPen(QColor(120, 150, 190));
    // Eight rows 13 pixels apart from y 163 to 254, and three verticals at 22.5-pixel steps that
    // split the 90-pixel width into four columns.
    for (int r = 0; r < 8; ++r) p.drawLine(QPointF(30, 163 + r * 13), QPointF(120, 163 + r * 13));
    for (int c = 1; c < 4; ++c) p.drawLine(QPointF(30 + c * 22.5, 150), QPointF(30 + c * 22.5, 260));
    p.setPen(QPen(QColor(255, 230, 120), 3, Qt::SolidLine, Qt::RoundCap));
    // A yellow arrow runs from below the meter towards the sheet, whose top is at y 150; the
    // arrowhead ends at y 140.
    p.drawLine(QPointF(75, 60), QPointF(75, 130));
    p.setBrush(QColor(255, 230, 120));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF{QPointF(64, 124), QPointF(86, 124), QPointF(75, 140)});
    p.save();
    // x 51 centres the 48-pixel meter: (150 − 48) / 2 = 51.
    p.translate(51, 10);
    drawMeter(p, 48, true);
    p.restore();
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 280, w, 24), Qt::AlignCenter, QStringLiteral("Kavelo"));
    return img;
}

// The program icon at the sizes desktops look for, as
// <theme folder>/<n>x<n>/apps/lumetra.png.
void themeIcons(const QString& themeDir) {
    // Each size draws the icon afresh from its vector design rather than scaling one bitmap.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
        QDir().mkpath(dir);
        QImage img = canvas(size, size);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        drawAppIcon(p, size);
        p.end();
        QImageWriter writer(dir + QStringLiteral("/lumetra.png"), "png");
        if (!writer.write(img)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(writer.fileName()), qPrintable(writer.errorString()));
            g_ok = false;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is built, so the run needs no display; the application object
    // itself is needed for fonts and text drawing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumetra_art <output folder>\n");
        // Exit code 2 for usage, 1 when any write failed, 0 otherwise.
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    // Sizes: 16 for the small icons, 48 for the two link states, 32 for the program icon.
    icon(QStringLiteral("usb.ico"), {16}, drawUsb);
    icon(QStringLiteral("bluetooth.ico"), {16}, drawBluetooth);
    icon(QStringLiteral("gear.ico"), {16}, drawGear);
    icon(QStringLiteral("flag.ico"), {16}, drawFlag);
    icon(QStringLiteral("UnLink.ico"), {48}, [](QPainter& p, int s) { drawMeter(p, s, false); });
    icon(QStringLiteral("Linked.ico"), {48}, [](QPainter& p, int s) { drawMeter(p, s, true); });
    icon(QStringLiteral("lumetra.ico"), {32}, drawAppIcon);
    bmp(QStringLiteral("TopLogo.bmp"), topLogo(QStringLiteral("光泽度仪数据管理")));
    bmp(QStringLiteral("TopLogo_en.bmp"), topLogo(QStringLiteral("Gloss meter data")));
    bmp(QStringLiteral("TopLogo_TW.bmp"), topLogo(QStringLiteral("光澤度儀資料管理")));
    bmp(QStringLiteral("toolbar.bmp"), toolbarStrip());
    bmp(QStringLiteral("pagegloss_exp.bmp"), legend());
    bmp(QStringLiteral("pagegloss_vcenter_line.bmp"), separator());
    bmp(QStringLiteral("ExportWizard.BMP"), exportWizard());
    if (argc > 2)
        themeIcons(QString::fromLocal8Bit(argv[2]));
    return g_ok ? 0 : 1;
}
