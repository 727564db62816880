/*
 * Measures, draws and shortens one line of text, giving digits equal cells where the font spec
 * asks for them. measure and draw split the text with forEachRun and advance by the same amounts,
 * so both agree on where a text ends. width keeps measured results, and the two shortening
 * functions use it to return a text that fits unchanged. The kept results are shared without a
 * lock, which is why calls must stay on the main thread.
 */
#include "design/views/DesignText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "design/views/DesignFonts.h"

namespace dravik::DesignText {
namespace {

// The widest digit sets the cell, so the others fit into it with room to spare or none.
double digitCell(const QFontMetricsF& metrics) {
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, metrics.horizontalAdvance(QChar(c)));
    return cell;
}

// Calls `run(text, isDigit)` for each maximal run of digits or non-digits.
template <class F>
void forEachRun(const QString& text, F&& run) {
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = text[start].isDigit();
        qsizetype end = start;
        while (end < text.size() && text[end].isDigit() == digits) ++end;
        // "Page 12" gives "Page " and then "12".
        run(text.mid(start, end - start), digits);
        start = end;
    }
}

}  // namespace

double measure(const QString& text, const FontSpec& spec, double scale);

double width(const QString& text, const FontSpec& spec, double scale) {
    // Measuring shapes the whole text; layouts and paints ask for the same
    // few texts again and again, so answers are kept (main thread only).
    struct Key {
        QString text;
        FontSpec spec;
        double scale;
        bool operator==(const Key&) const = default;
    };
    // Equal keys hash alike; different ones that collide are told apart by the comparison.
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return qHash(k.text) ^ std::hash<double>()(k.spec.size * 31 + static_cast<int>(k.spec.weight) + k.scale * 7 +
                                                       k.spec.tracking * 3 + (k.spec.monospacedDigits ? 0.5 : 0));
        }
    };
    static std::unordered_map<Key, double, KeyHash> measured;
    const Key key{text, spec, scale};
    if (const auto it = measured.find(key); it != measured.end()) return it->second;
    if (measured.size() > 4096) measured.clear();
    const double result = measure(text, spec, scale);
    measured.emplace(key, result);
    return result;
}

double measure(const QString& text, const FontSpec& spec, double scale) {
    const QFontMetricsF metrics(DesignFonts::font(spec, scale));
    if (!spec.monospacedDigits) return metrics.horizontalAdvance(text);
    const double cell = digitCell(metrics);
    double total = 0;
    forEachRun(text, [&](const QString& run, bool digits) {
        // With a cell of 8, "12 of 30" takes 32 for its digits plus the advance of " of ".
        total += digits ? cell * static_cast<double>(run.size()) : metrics.horizontalAdvance(run);
    });
    return total;
}

void draw(QPainter& painter, QPointF origin, const QString& text, const FontSpec& spec, double scale) {
    const QFont font = DesignFonts::font(spec, scale);
    painter.setFont(font);
    if (!spec.monospacedDigits) {
        painter.drawText(origin, text);
        return;
    }
    const QFontMetricsF metrics(font);
    const double cell = digitCell(metrics);
    double x = origin.x();
    forEachRun(text, [&](const QString& run, bool digits) {
        if (!digits) {
            painter.drawText(QPointF(x, origin.y()), run);
            x += metrics.horizontalAdvance(run);
            return;
        }
        for (QChar digit : run) {
            // A digit 5 wide in a cell of 8 starts 1.5 to the right, while the next cell begins a
            // full 8 on.
            painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(digit)) / 2, origin.y()), QString(digit));
            x += cell;
        }
    });
}

QString elidedMiddle(const QString& text, const FontSpec& spec, double maximumWidth, double scale) {
    if (width(text, spec, scale) <= maximumWidth) return text;
    return QFontMetricsF(DesignFonts::font(spec, scale)).elidedText(text, Qt::ElideMiddle, maximumWidth);
}

QString elided(const QString& text, const FontSpec& spec, double maximumWidth, double scale) {
    if (width(text, spec, scale) <= maximumWidth) return text;
    if (!spec.monospacedDigits) {
        return QFontMetricsF(DesignFonts::font(spec, scale)).elidedText(text, Qt::ElideRight, maximumWidth);
    }
    // Font metrics know nothing of digit cells, so the longest beginning that fits with the
    // ellipsis is searched by halving, measured through width.
    const QString ellipsis = QStringLiteral("…");
    qsizetype lo = 0;
    qsizetype hi = text.size();
    while (lo < hi) {
        // Rounded up so that lo = mid makes progress: with lo 3 and hi 4, rounding down could test
        // 3 again and again.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (width(text.left(mid) + ellipsis, spec, scale) <= maximumWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // A cut between the two halves of a surrogate pair moves back before it.
    if (lo > 0 && text[lo - 1].isHighSurrogate()) --lo;
    // When not even one character fits, the result is empty, not a lone ellipsis; spaces before
    // the cut go too.
    return lo > 0 ? text.left(lo).trimmed() + ellipsis : QString();
}

}  // namespace dravik::DesignText
