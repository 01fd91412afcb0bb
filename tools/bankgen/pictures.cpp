/*
 * Draws the diagrams that questions show and builds the HTML tags that point to them. One table
 * pairs each file name with a pixel size and a drawing function; the name list, the tags and the
 * written files all come from it, so a new picture is added there. The drawing functions share
 * small helpers for text, arrows and boxes and use fixed pixel coordinates, so a picture's size
 * and its drawing have to change together. Writing paints each picture once at full size and
 * scales that image down for the small copy. A QGuiApplication must exist before anything is
 * drawn.
 */
#include "pictures.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace bankgen {
namespace {

const QColor kInk(0x33, 0x33, 0x33);
const QColor kBlue(0x2f, 0x6f, 0xd6);
const QColor kRed(0xd6, 0x45, 0x3d);
const QColor kGreen(0x2e, 0x9d, 0x5b);

// Sizes are in pixels, not points, so text keeps its proportion to the fixed coordinates whatever
// resolution the paint device reports. Where the family is not installed, Qt substitutes another
// font and text widths change.
QFont font(int px, bool bold = false)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Centres text on a point through a box 400 px wide and twice the font size high: for (280, 345)
// at 13 px it spans x 80 to 480 and y 332 to 358. The painter's state is restored, so callers can
// go on with their own pen between labels, as the grid loop of drawGantt does.
void text(QPainter &p, const QPointF &centre, const QString &s, int px = 14, const QColor &c = kInk, bool bold = false)
{
    p.save();
    p.setFont(font(px, bold));
    p.setPen(c);
    const QRectF box(centre.x() - 200, centre.y() - px, 400, 2 * px);
    p.drawText(box, Qt::AlignCenter, s);
    p.restore();
}

// The point of the head lies exactly on "to". The two points have to differ, or the arrow has no
// direction. The pen style affects the shaft only.
void arrow(QPainter &p, const QPointF &from, const QPointF &to, const QColor &c = kInk, qreal width = 1.6,
           Qt::PenStyle style = Qt::SolidLine)
{
    p.save();
    p.setPen(QPen(c, width, style));
    const QLineF line(from, to);
    const qreal head = 9;
    const QPointF tip = to;
    const qreal a = qDegreesToRadians(line.angle());
    // QLineF angles run counter-clockwise with y pointing up.
    const QPointF back(std::cos(a) * head, -std::sin(a) * head);
    // Despite its name, back points forward along the line, so it is subtracted from the tip; side
    // is back turned a quarter and shortened. For a line going right, back is (9, 0) and side is
    // (0, 4.05), which gives a head 9 px long and 8.1 px wide.
    const QPointF side(-back.y() * 0.45, back.x() * 0.45);
    // The shaft stops 5.4 px short of the tip, inside the head, so a thick line does not stick out
    // past the point.
    p.drawLine(from, tip - back * 0.6);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF{tip, tip - back + side, tip - back - side});
    p.restore();
}

void box(QPainter &p, const QRectF &r, const QString &label, const QColor &fill = QColor(0xee, 0xf4, 0xff), int px = 14)
{
    p.save();
    p.setPen(QPen(kBlue, 1.4));
    p.setBrush(fill);
    p.drawRoundedRect(r, 6, 6);
    p.setFont(font(px));
    p.setPen(kInk);
    p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, label);
    p.restore();
}

// Activity arrows of a double-code network: name, duration, from node, to node.
struct Activity { const char *name; int days; int from; int to; };

// Nodes are numbered by their index, and entry 0 is a placeholder that is not drawn. The from and
// to of an activity are used as indexes unchecked, and the two nodes must lie apart, since the
// direction is divided by their distance. The letters in critical name the activities drawn in
// red.
void drawNetworkOf(QPainter &p, const std::vector<QPointF> &nodes, const std::vector<Activity> &acts,
                   const QByteArray &critical, const QString &caption)
{
    for (const Activity &a : acts) {
        const QPointF s = nodes[a.from], e = nodes[a.to];
        const QLineF l(s, e);
        const QPointF u = (e - s) / l.length();
        // This is a substring search: "BEG" matches B, E and G. It relies on one-letter names; a
        // longer name would match only if it stood in the string in one piece.
        const bool onPath = critical.contains(a.name);
        // Both ends stop 20 px from the node centres, which leaves a gap of 2 px around circles of
        // radius 18.
        arrow(p, s + u * 20, e - u * 20, onPath ? kRed : kInk, onPath ? 2.4 : 1.6);
        // Labels sit a little before the middle, so crossing arrows keep theirs apart.
        const QPointF mid = s + (e - s) * 0.4;
        // This is the direction turned a quarter. For an arrow going right it points down the
        // image, so the name lands above the arrow and the duration below it.
        const QPointF normal(-u.y(), u.x());
        text(p, mid - normal * 14, QString::fromLatin1(a.name), 15, onPath ? kRed : kInk, true);
        text(p, mid + normal * 14, QString::number(a.days), 14);
    }
    for (size_t i = 1; i < nodes.size(); ++i) {
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(Qt::white);
        p.drawEllipse(nodes[i], 18, 18);
        text(p, nodes[i], QString::number(i), 15, kInk, true);
    }
    text(p, QPointF(280, 345), caption, 13);
}

// The network of the made questions: critical path 1-3-5-6 (B, E, G), 13 days.
void drawNetwork(QPainter &p)
{
    drawNetworkOf(p, {{}, {50, 150}, {190, 60}, {190, 240}, {350, 150}, {350, 300}, {500, 220}},
                  {{"A", 3, 1, 2}, {"B", 4, 1, 3}, {"C", 5, 2, 4}, {"D", 2, 3, 4}, {"E", 6, 3, 5}, {"F", 4, 4, 6}, {"G", 3, 5, 6}},
                  "BEG", QStringLiteral("双代号网络计划（时间单位：天；红线为关键线路）"));
}

// The network of the written question "network-critical": critical path 1-3-4-6, 14 days.
const std::vector<QPointF> kNetwork01Nodes{{}, {50, 170}, {200, 70}, {200, 270}, {360, 120}, {360, 290}, {510, 190}};
// The paths add up to 2+4+6=12 (A, C, G), 2+5+4=11 (A, E, H), 3+5+6=14 (B, D, G) and 3+4+4=11 (B,
// F, H). drawNetwork01Key states the longest as fixed text, so a changed duration has to be
// carried over to its caption and its red letters.
const std::vector<Activity> kNetwork01{{"A", 2, 1, 2}, {"B", 3, 1, 3}, {"C", 4, 2, 4}, {"D", 5, 3, 4},
                                       {"E", 5, 2, 5}, {"F", 4, 3, 5}, {"G", 6, 4, 6}, {"H", 4, 5, 6}};

// With no critical letters given, the picture shows the question without its answer.
void drawNetwork01(QPainter &p)
{
    drawNetworkOf(p, kNetwork01Nodes, kNetwork01, "", QStringLiteral("某工程双代号网络计划（时间单位：天）"));
}

void drawNetwork01Key(QPainter &p)
{
    drawNetworkOf(p, kNetwork01Nodes, kNetwork01, "BDG", QStringLiteral("关键线路①→③→④→⑥，计算工期3+5+6=14天"));
}

void drawGantt(QPainter &p)
{
    const QStringList works{QStringLiteral("支设模板"), QStringLiteral("绑扎钢筋"), QStringLiteral("浇筑混凝土")};
    const qreal left = 110, top = 50, day = 34, row = 62;
    p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 1));
    for (int d = 0; d <= 12; ++d) {
        p.drawLine(QPointF(left + d * day, top - 10), QPointF(left + d * day, top + row * 3));
        if (d > 0 && d % 2 == 0)
            text(p, QPointF(left + d * day, top - 22), QString::number(d), 12);
    }
    p.setPen(QPen(kInk, 1.2));
    p.drawRect(QRectF(10, top - 10, left - 10 + 12 * day, row * 3 + 10));
    text(p, QPointF(60, top - 22), QStringLiteral("施工过程"), 12);
    const QColor colours[] = {kBlue, kGreen, kRed};
    for (int w = 0; w < 3; ++w) {
        text(p, QPointF(60, top + row * w + row / 2), works[w], 13);
        for (int seg = 0; seg < 4; ++seg) {
            // Each process starts one 2-day beat after the one before, and its four segments
            // follow without a pause. For w = 2 and seg = 3 the bar starts at day 10, x = 110 +
            // 340 = 450, and ends at day 12, the last grid line.
            const qreal x = left + (w + seg) * 2 * day;
            // Taking 2 px off each end leaves a gap of 4 px between neighbouring segments.
            const QRectF bar(x + 2, top + row * w + row / 2 - 9, 2 * day - 4, 18);
            p.setPen(Qt::NoPen);
            p.setBrush(colours[w]);
            p.drawRect(bar);
            // 0x2460 is the circled digit one, so the segments are labelled ① to ④.
            text(p, bar.center() - QPointF(0, 20), QString(QChar(0x2460 + seg)), 13, colours[w]);
        }
    }
    text(p, QPointF(280, top + row * 3 + 26), QStringLiteral("等节奏流水施工横道图（流水节拍2天，单位：天）"), 13);
}

// The lines rise at 45 degrees, each moving right by the height of the rectangle. Starting one
// height to the left fills the upper left corner too, and the clip cuts off what falls outside
// until restore() lifts it.
void hatch(QPainter &p, const QRectF &r, const QColor &c)
{
    p.save();
    p.setClipRect(r);
    p.setPen(QPen(c, 1));
    for (qreal x = r.left() - r.height(); x < r.right(); x += 10)
        p.drawLine(QPointF(x, r.bottom()), QPointF(x + r.height(), r.top()));
    p.restore();
}

// The order of painting matters: the white pit has to cover the hatched soil, and the walls and
// anchors go on top of both.
void drawExcavation(QPainter &p)
{
    const QColor soil(0xc9, 0xa8, 0x7c);
    p.fillRect(QRectF(20, 80, 520, 260), soil.lighter(130));
    hatch(p, QRectF(20, 80, 520, 260), soil);
    p.fillRect(QRectF(200, 80, 200, 170), Qt::white); // the pit
    p.setPen(QPen(kInk, 2));
    p.drawLine(QPointF(20, 80), QPointF(540, 80));
    // The walls fill x 188 to 200 and 400 to 412, right beside the pit, and reach 60 px below its
    // floor at y 250. The anchors and the water level start at the outer faces, 188 and 412, so
    // those numbers move with the walls.
    for (qreal x : {188.0, 400.0}) {
        p.fillRect(QRectF(x, 70, 12, 240), QColor(0x88, 0x88, 0x88));
        p.fillRect(QRectF(x - 6, 62, 24, 18), QColor(0x55, 0x55, 0x55));
    }
    p.setPen(QPen(kBlue, 2.2));
    p.drawLine(QPointF(188, 130), QPointF(90, 175));
    p.drawLine(QPointF(412, 130), QPointF(510, 175));
    p.drawLine(QPointF(188, 190), QPointF(100, 232));
    p.drawLine(QPointF(412, 190), QPointF(500, 232));
    p.setPen(QPen(kBlue, 1.2, Qt::DashLine));
    p.drawLine(QPointF(20, 215), QPointF(188, 215));
    p.drawLine(QPointF(412, 215), QPointF(540, 215));
    text(p, QPointF(80, 203), QStringLiteral("▽ 地下水位"), 12, kBlue);
    text(p, QPointF(300, 262), QStringLiteral("坑底 -8.500"), 13);
    arrow(p, QPointF(300, 90), QPointF(300, 245), kInk, 1);
    text(p, QPointF(330, 165), QStringLiteral("8.5m"), 12);
    text(p, QPointF(194, 45), QStringLiteral("冠梁"), 13, kInk, true);
    text(p, QPointF(120, 140), QStringLiteral("预应力锚杆"), 12, kBlue);
    text(p, QPointF(470, 300), QStringLiteral("钻孔灌注排桩"), 12);
    text(p, QPointF(280, 360), QStringLiteral("排桩 + 锚杆支护剖面示意"), 13);
}

// The dimensions and bar sizes in the labels are fixed text, not derived from the shapes, so a
// change to one has to be carried to the other by hand.
void drawBeam(QPainter &p)
{
    const QRectF beam(200, 40, 150, 280);
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(0xe6, 0xe6, 0xe6));
    p.drawRect(beam);
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(beam.adjusted(14, 14, -14, -14), 8, 8);
    p.setBrush(kInk);
    p.setPen(Qt::NoPen);
    // Both rows keep 28 px from either side of the beam: the lower bars run from 228 to 228 + 3 *
    // 31.3 = 321.9 and the upper ones from 228 to 322, with the right side at 350. Another number
    // of bars needs another step.
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(QPointF(beam.left() + 28 + i * 31.3, beam.bottom() - 28), 9, 9);
    for (int i = 0; i < 2; ++i)
        p.drawEllipse(QPointF(beam.left() + 28 + i * 94, beam.top() + 28), 6, 6);
    text(p, QPointF(440, 70), QStringLiteral("2Φ14（架立筋）"), 13);
    text(p, QPointF(440, 292), QStringLiteral("4Φ22（受力筋）"), 13);
    text(p, QPointF(440, 180), QStringLiteral("Φ8@200（箍筋）"), 13, kBlue);
    arrow(p, QPointF(372, 70), QPointF(325, 68), kInk, 1);
    arrow(p, QPointF(372, 292), QPointF(330, 292), kInk, 1);
    arrow(p, QPointF(372, 180), QPointF(338, 180), kBlue, 1);
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(200, 335), QPointF(350, 335));
    text(p, QPointF(275, 350), QStringLiteral("b = 250"), 12);
    p.drawLine(QPointF(185, 40), QPointF(185, 320));
    text(p, QPointF(150, 180), QStringLiteral("h = 500"), 12);
    text(p, QPointF(95, 30), QStringLiteral("KL1 截面（mm）"), 13, kInk, true);
}

void drawCashFlow(QPainter &p)
{
    const qreal y = 190, left = 50, step = 90;
    arrow(p, QPointF(left - 10, y), QPointF(left + step * 5 + 40, y), kInk, 1.6);
    for (int t = 0; t <= 5; ++t) {
        const qreal x = left + t * step;
        text(p, QPointF(x, y + 16), QString::number(t), 13);
        // The outlay at year 0 points down and the yearly income points up. The lengths are not to
        // scale: 130 px stand for 1000 and 110 px for 300.
        if (t == 0) {
            arrow(p, QPointF(x, y), QPointF(x, y + 130), kRed, 2.2);
            text(p, QPointF(x + 30, y + 115), QStringLiteral("1000"), 13, kRed);
        } else {
            arrow(p, QPointF(x, y), QPointF(x, y - 110), kGreen, 2.2);
            text(p, QPointF(x + 22, y - 100), QStringLiteral("300"), 13, kGreen);
        }
    }
    text(p, QPointF(left + step * 5 + 40, y + 18), QStringLiteral("年"), 13);
    text(p, QPointF(330, 40), QStringLiteral("现金流量图（单位：万元，i = 8%）"), 13, kInk, true);
}

void drawEarnedValue(QPainter &p)
{
    const QRectF area(60, 30, 440, 260);
    arrow(p, area.bottomLeft(), QPointF(area.right() + 20, area.bottom()));
    arrow(p, area.bottomLeft(), QPointF(area.left(), area.top() - 10));
    text(p, QPointF(area.right() + 10, area.bottom() + 18), QStringLiteral("时间"), 12);
    text(p, QPointF(area.left() - 22, area.top() - 2), QStringLiteral("费用"), 12);
    // Plots a logistic S-curve in 60 straight pieces, with t and v as shares of the area's width
    // and height. t runs from 0 to end, and v reaches half of scale at t = 0.5 + shift.
    const auto curve = [&](qreal scale, qreal shift, const QColor &c, qreal end) {
        QPainterPath path;
        for (int i = 0; i <= 60; ++i) {
            const qreal t = i / 60.0 * end;
            const qreal v = scale / (1 + std::exp(-10 * (t - 0.5 - shift)));
            const QPointF pt(area.left() + t * area.width(), area.bottom() - v * area.height());
            i == 0 ? path.moveTo(pt) : path.lineTo(pt);
        }
        p.setPen(QPen(c, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    curve(1.0, 0.0, kBlue, 1.0);    // planned value of scheduled work
    // Both curves of performed work end at 0.62, where the dashed check-date line stands, so these
    // values change together. At that point the heights are about 0.77 planned, 0.58 performed and
    // 0.77 actual cost: the work is behind plan and costs more than budgeted.
    curve(0.9, 0.06, kGreen, 0.62); // planned value of performed work
    curve(1.05, 0.02, kRed, 0.62);  // actual cost of performed work
    p.setPen(QPen(kInk, 1, Qt::DashLine));
    p.drawLine(QPointF(area.left() + 0.62 * area.width(), area.top()), QPointF(area.left() + 0.62 * area.width(), area.bottom()));
    text(p, QPointF(area.left() + 0.62 * area.width(), area.bottom() + 18), QStringLiteral("检查日期"), 12);
    text(p, QPointF(420, 60), QStringLiteral("BCWS 计划工作预算费用"), 12, kBlue);
    text(p, QPointF(180, 95), QStringLiteral("ACWP 已完工作实际费用"), 12, kRed);
    text(p, QPointF(420, 220), QStringLiteral("BCWP 已完工作预算费用"), 12, kGreen);
}

void drawPavement(QPainter &p)
{
    // The height is in pixels and set for each layer, not scaled from its thickness: the 4 cm
    // layer gets 26 and the 36 cm layer 60.
    struct Layer { const char *name; const char *detail; int h; QColor c; };
    const Layer layers[] = {
        {"上面层", "4cm SMA-13 沥青玛蹄脂碎石", 26, QColor(0x3a, 0x3a, 0x3a)},
        {"中面层", "6cm AC-20C 中粒式沥青混凝土", 34, QColor(0x55, 0x55, 0x55)},
        {"下面层", "8cm AC-25C 粗粒式沥青混凝土", 40, QColor(0x6e, 0x6e, 0x6e)},
        {"基层", "36cm 水泥稳定碎石", 60, QColor(0xb8, 0xb0, 0xa0)},
        {"底基层", "20cm 石灰粉煤灰稳定土", 44, QColor(0xd8, 0xcc, 0xa8)},
        {"路基", "压实度≥95%（重型击实）", 60, QColor(0xc9, 0xa8, 0x7c)},
    };
    qreal y = 30;
    for (const Layer &l : layers) {
        const QRectF r(40, y, 250, l.h);
        p.fillRect(r, l.c);
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        // The asphalt layers are dark enough for white text: the palest has lightness 110, under
        // the limit of 128. The base course, at 172, gets dark text.
        text(p, r.center(), QString::fromUtf8(l.name), 13, l.c.lightness() < 128 ? Qt::white : kInk, true);
        text(p, QPointF(440, r.center().y()), QString::fromUtf8(l.detail), 13);
        y += l.h;
    }
    text(p, QPointF(290, y + 20), QStringLiteral("城镇主干路沥青路面结构示意"), 13);
}

// The water is painted first, so the abutments and the pier cover it.
void drawBridge(QPainter &p)
{
    p.fillRect(QRectF(20, 250, 540, 60), QColor(0xd6, 0xe8, 0xf7));
    p.setPen(QPen(kBlue, 1, Qt::DashLine));
    p.drawLine(QPointF(20, 250), QPointF(560, 250));
    text(p, QPointF(520, 240), QStringLiteral("▽ 设计水位"), 12, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x99, 0x99, 0x99));
    p.drawRect(QRectF(40, 120, 500, 22)); // deck
    p.setBrush(QColor(0x77, 0x77, 0x77));
    p.drawPolygon(QPolygonF{QPointF(40, 142), QPointF(90, 142), QPointF(90, 300), QPointF(30, 300)});   // abutment
    p.drawPolygon(QPolygonF{QPointF(490, 142), QPointF(540, 142), QPointF(550, 300), QPointF(490, 300)}); // abutment
    p.drawRect(QRectF(278, 142, 24, 158)); // pier
    p.setBrush(QColor(0x55, 0x55, 0x55));
    for (qreal x : {60.0, 290.0, 520.0})
        p.drawRect(QRectF(x - 40, 300, 80, 20));
    text(p, QPointF(290, 105), QStringLiteral("上部结构（桥跨结构）"), 13, kInk, true);
    text(p, QPointF(60, 340), QStringLiteral("桥台"), 13);
    text(p, QPointF(290, 340), QStringLiteral("桥墩及基础"), 13);
    text(p, QPointF(520, 340), QStringLiteral("桥台"), 13);
    // Each span is marked by two arrows leaving a shared point near its middle, which reads as one
    // line with two heads. The clear span lies between the faces at x 90 and 278; the calculated
    // span runs from the centre of the abutment's top, 65, to the centre of the pier, 290.
    arrow(p, QPointF(185, 200), QPointF(92, 200), kInk, 1);
    arrow(p, QPointF(185, 200), QPointF(276, 200), kInk, 1);
    text(p, QPointF(185, 185), QStringLiteral("净跨径 l0"), 12);
    arrow(p, QPointF(185, 60), QPointF(65, 60), kInk, 1);
    arrow(p, QPointF(185, 60), QPointF(290, 60), kInk, 1);
    text(p, QPointF(185, 45), QStringLiteral("计算跨径 l"), 12);
}

void drawLawLevels(QPainter &p)
{
    const QStringList levels{QStringLiteral("宪法"), QStringLiteral("法律"), QStringLiteral("行政法规"),
                             QStringLiteral("地方性法规、自治条例和单行条例"), QStringLiteral("部门规章、地方政府规章")};
    const qreal top = 30, h = 56, apexX = 290;
    for (int i = 0; i < levels.size(); ++i) {
        const qreal y0 = top + i * h, y1 = y0 + h;
        // The lower width of a band is the upper width of the next, so the sides form straight
        // lines: the first band widens from 40 to 140 and the last from 440 to 540.
        const qreal w0 = 40 + i * 100, w1 = 40 + (i + 1) * 100;
        const QPolygonF band{QPointF(apexX - w0 / 2, y0), QPointF(apexX + w0 / 2, y0), QPointF(apexX + w1 / 2, y1),
                             QPointF(apexX - w1 / 2, y1)};
        p.setPen(QPen(Qt::white, 2));
        // Saturation grows by 30 a level and ends at 180 here. An eighth level would ask for 270,
        // over Qt's limit of 255.
        p.setBrush(QColor::fromHsv(215, 60 + i * 30, 240 - i * 18));
        p.drawPolygon(band);
        text(p, QPointF(apexX, (y0 + y1) / 2), levels[i], i == 0 ? 13 : 14, i >= 3 ? Qt::white : kInk, true);
    }
    arrow(p, QPointF(560, top + 5 * h), QPointF(560, top), kRed, 2);
    text(p, QPointF(560, top + 5 * h + 18), QStringLiteral("效力由低到高"), 12, kRed);
}

void drawOrgChart(QPainter &p)
{
    const QRectF head(215, 25, 130, 40);
    box(p, head, QStringLiteral("项目经理"), QColor(0xdc, 0xe9, 0xff));
    box(p, QRectF(215, 95, 130, 36), QStringLiteral("项目总工程师"), QColor(0xf4, 0xf7, 0xfb), 13);
    p.setPen(QPen(kInk, 1.4));
    p.drawLine(QPointF(280, 65), QPointF(280, 95));
    p.drawLine(QPointF(280, 131), QPointF(280, 165));
    const QStringList depts{QStringLiteral("工程管理部"), QStringLiteral("技术质量部"), QStringLiteral("安全环保部"),
                            QStringLiteral("物资设备部"), QStringLiteral("合约商务部")};
    // Centres the row on x = 280: five boxes of 96 and four gaps of 12 make 528, so left is 280 -
    // 264 = 16. The joining line below then runs from the middle of the first box, 64, to that of
    // the last, 496.
    const qreal w = 96, gap = 12, left = 280 - (depts.size() * w + (depts.size() - 1) * gap) / 2;
    p.drawLine(QPointF(left + w / 2, 165), QPointF(left + (depts.size() - 1) * (w + gap) + w / 2, 165));
    for (int i = 0; i < depts.size(); ++i) {
        const qreal x = left + i * (w + gap);
        // The inner loop leaves a thin grey pen behind, so the dark one is set again for each
        // department.
        p.setPen(QPen(kInk, 1.4));
        p.drawLine(QPointF(x + w / 2, 165), QPointF(x + w / 2, 190));
        box(p, QRectF(x, 190, w, 40), depts[i], QColor(0xee, 0xf4, 0xff), 13);
        for (int t = 0; t < 2; ++t) {
            p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
            p.drawLine(QPointF(x + w / 2, 230), QPointF(x + w / 2, 250 + t * 30));
            box(p, QRectF(x + 14, 250 + t * 30, w - 28, 22), t ? QStringLiteral("作业队") : QStringLiteral("班组"),
                Qt::white, 11);
        }
    }
    text(p, QPointF(280, 330), QStringLiteral("施工项目经理部组织结构（直线职能式）"), 13);
}

void drawBoredPile(QPainter &p)
{
    const QStringList steps{QStringLiteral("测量放样"), QStringLiteral("埋设护筒"), QStringLiteral("钻机就位"),
                            QStringLiteral("泥浆护壁钻孔"), QStringLiteral("第一次清孔"), QStringLiteral("吊放钢筋笼"),
                            QStringLiteral("安装导管"), QStringLiteral("第二次清孔"), QStringLiteral("灌注水下混凝土")};
    const qreal w = 132, h = 40, gx = 40, gy = 48;
    for (int i = 0; i < steps.size(); ++i) {
        // Odd rows run from right to left, so the flow winds down the page: step 3 sits in row 1,
        // column 2, step 5 in column 0, and step 6 below it in row 2, column 0.
        const int row = i / 3, col = row % 2 ? 2 - i % 3 : i % 3;
        const QRectF r(30 + col * (w + gx), 30 + row * (h + gy), w, h);
        box(p, r, steps[i], i == steps.size() - 1 ? QColor(0xff, 0xe8, 0xe0) : QColor(0xee, 0xf4, 0xff), 13);
        if (i + 1 < steps.size()) {
            const int nrow = (i + 1) / 3, ncol = nrow % 2 ? 2 - (i + 1) % 3 : (i + 1) % 3;
            const QRectF n(30 + ncol * (w + gx), 30 + nrow * (h + gy), w, h);
            // The last step of a row and the first of the next share a column, as steps 2 and 3 do
            // in column 2, so the arrow goes straight down.
            if (nrow != row)
                arrow(p, QPointF(r.center().x(), r.bottom()), QPointF(n.center().x(), n.top()), kBlue);
            else if (ncol > col)
                arrow(p, QPointF(r.right(), r.center().y()), QPointF(n.left(), n.center().y()), kBlue);
            else
                arrow(p, QPointF(r.left(), r.center().y()), QPointF(n.right(), n.center().y()), kBlue);
        }
    }
    text(p, QPointF(280, 300), QStringLiteral("正循环回转钻孔灌注桩施工工艺流程"), 13);
}

// The width and height are the full size in pixels, and draw paints in those same coordinates. The
// extension in the name decides the format the file is saved in.
struct Picture { const char *name; int w; int h; std::function<void(QPainter &)> draw; };

// Every picture also comes as a small copy, for options.
const int kSmallWidth = 240;
// Turns "beam_section.png" into "beam_section_s.png". The name has to contain a dot, as those in
// the table do.
QString smallName(const QString &name)
{
    const int dot = name.lastIndexOf(u'.');
    return name.left(dot) + QStringLiteral("_s") + name.mid(dot);
}

// The table is built on the first call and then shared, so the references handed out stay valid
// until the program ends. Names have to be unique, since files are written under them and
// pictureTag looks them up.
const std::vector<Picture> &pictures()
{
    static const std::vector<Picture> all = {
        {"network_plan.png", 560, 360, drawNetwork},
        {"network_plan_01.png", 560, 360, drawNetwork01},
        {"network_plan_01_key.png", 560, 360, drawNetwork01Key},
        {"flow_gantt.png", 560, 290, drawGantt},
        {"excavation_support.png", 560, 375, drawExcavation},
        {"beam_section.png", 560, 365, drawBeam},
        {"cash_flow.png", 560, 340, drawCashFlow},
        {"earned_value.png", 560, 320, drawEarnedValue},
        {"pavement_layers.jpg", 600, 310, drawPavement},
        {"bridge_elevation.png", 580, 360, drawBridge},
        {"law_levels.png", 620, 340, drawLawLevels},
        {"site_organization.png", 560, 345, drawOrgChart},
        {"bored_pile_flow.png", 560, 315, drawBoredPile},
    };
    return all;
}

} // namespace

// Gives the full-size names in table order; the small copies are not listed.
QStringList pictureNames()
{
    QStringList names;
    for (const Picture &p : pictures())
        names << QString::fromLatin1(p.name);
    return names;
}

// A width of 0 or less, or one at least as large as the picture, selects the full size. Any other
// width gives the 240 px copy, not the width asked for: 300 for "beam_section.png" yields
// "beam_section_s.png" at 240 by 156. A name outside the table keeps the given width and gets
// height 0, so pass names from pictureNames().
QString pictureTag(const QString &name, int width)
{
    // Both sizes given, so the text is laid out right before the picture has loaded; a small
    // one names the small copy, which shows at that size even where a viewer ignores the sizes.
    int w = width, h = 0;
    QString file = name;
    for (const Picture &p : pictures())
        if (name == QLatin1String(p.name)) {
            if (w <= 0 || w >= p.w)
                w = p.w;
            else
                file = smallName(name), w = kSmallWidth;
            // Multiplying before dividing keeps the integer result useful: 360 * 240 / 560 is 154,
            // while 240 / 560 alone would be 0.
            h = p.h * w / p.w;
        }
    return QStringLiteral("<img src=\"/files/pictures/%1\" width=\"%2\" height=\"%3\" alt=\"示意图\">").arg(file).arg(w).arg(h);
}

// Existing files are overwritten. A folder that cannot be made shows up as a failed save, which
// throws and leaves the pictures written so far in place.
void writePictures(const QString &dir)
{
    QDir().mkpath(dir);
    for (const Picture &pic : pictures()) {
        QImage image(pic.w, pic.h, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the background has to be filled before drawing.
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the image is scaled and saved. Each picture
            // gets a new painter, so no pen or brush carries over from the one before.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            pic.draw(p);
        }
        const QString path = QDir(dir).filePath(QString::fromLatin1(pic.name));
        const bool jpeg = path.endsWith(QLatin1String(".jpg"));
        const QImage small = image.scaledToWidth(kSmallWidth, Qt::SmoothTransformation);
        const QString smallPath = QDir(dir).filePath(smallName(QString::fromLatin1(pic.name)));
        // 88 is the JPEG quality, and -1 leaves PNG at Qt's default. The small copy is tried only
        // once the full one is saved, and a failure of either reports the full picture's path.
        if (!image.save(path, jpeg ? "JPEG" : "PNG", jpeg ? 88 : -1) || !small.save(smallPath, jpeg ? "JPEG" : "PNG", jpeg ? 88 : -1))
            throw std::runtime_error("cannot write " + path.toStdString());
    }
}

} // namespace bankgen
