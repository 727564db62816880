/*
 * Renders the rings off the main thread and keeps the latest accepted image. request() records the
 * wanted key and posts the work; the worker's result returns through the executor, where it is
 * stored only if that key is still the wanted one. m_requested thus serves both to skip duplicates
 * and to reject outdated results.
 */
#include "diskmap/views/SunburstSectorsLayer.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "design/views/DesignContext.h"
#include "diskmap/views/SunburstSectorShape.h"

namespace dravik {

SunburstSectorsLayer::SunburstSectorsLayer(WorkerPool& pool, std::shared_ptr<MainExecutor> executor,
                                           std::function<void()> landed)
    : m_pool(pool),
      m_executor(std::move(executor)),
      m_landed(std::move(landed)),
      m_guard(std::make_shared<Guard>(Guard{this})) {}

SunburstSectorsLayer::~SunburstSectorsLayer() = default;

SunburstRedrawKey SunburstSectorsLayer::key(const Request& r) {
    // Rounds up so that a fractional size is fully covered: a side of 300.2 at ratio 1.5 is 450.3
    // and gives 451 pixels. A negative side counts as zero.
    const int pixels = static_cast<int>(std::ceil(std::max(r.side, 0.0) * r.devicePixelRatio));
    return {r.layout.signature(), r.selectedCandidateID, r.fractions.inner, r.fractions.outer, r.darkAppearance,
            pixels, pixels, r.devicePixelRatio};
}

void SunburstSectorsLayer::request(Request r) {
    const SunburstRedrawKey k = key(r);
    if (m_requested && *m_requested == k) return;
    // Only the latest key is remembered, so requesting A, B and A again starts three renders, and
    // either result for A may land.
    m_requested = k;
    ++m_renderCount;
    std::weak_ptr<Guard> guard = m_guard;
    m_pool.post([r = std::move(r), k, guard, executor = m_executor]() mutable {
        QImage image = render(r);
        executor->post([guard, k, image = std::move(image)]() mutable {
            // The lock is taken on the main thread, where the layer also lives, so the layer
            // cannot vanish between this check and its use below.
            const auto g = guard.lock();
            if (!g) return;
            SunburstSectorsLayer& layer = *g->layer;
            if (!layer.m_requested || *layer.m_requested != k) return;
            layer.m_image = std::move(image);
            layer.m_imageKey = k;
            if (layer.m_landed) layer.m_landed();
        });
    });
}

QImage SunburstSectorsLayer::render(const Request& r) {
    const SunburstRedrawKey k = key(r);
    // A size of zero gives a null image, which still lands and replaces the previous rings.
    if (k.pixelWidth <= 0 || !(r.devicePixelRatio > 0)) return {};
    QImage image(k.pixelWidth, k.pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(r.devicePixelRatio);
    // A new QImage holds undefined pixels, and the sectors leave parts of the square uncovered.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, SunburstSectorsPlan::plan(r.layout, r.selectedCandidateID, r.fractions, r.darkAppearance),
          k.pixelWidth / r.devicePixelRatio);
    return image;
}

void SunburstSectorsLayer::paint(QPainter& painter, const std::vector<SunburstPlannedSector>& sectors, double side) {
    if (sectors.empty() || !(side > 0)) return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    for (const SunburstPlannedSector& s : sectors) {
        const QPainterPath path = SunburstSectorShape{s.innerRadius, s.outerRadius, s.startRadians, s.endRadians}.path(square);
        // The gradient runs along the whole canvas's diagonal, not the sector's.
        QLinearGradient fill(square.topLeft(), square.bottomRight());
        fill.setColorAt(0, DesignContext::toQColor(s.gradientStart));
        fill.setColorAt(1, DesignContext::toQColor(s.gradientEnd));
        painter.fillPath(path, fill);
        QPen pen(DesignContext::toQColor(s.stroke), s.strokeWidth);
        // The stroke is centred on the outline, so half its width falls outside the sector and may
        // cover neighbours painted earlier.
        painter.strokePath(path, pen);
    }
}

}  // namespace dravik
