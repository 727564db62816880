#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <optional>

#include "diskmap/SunburstLayoutSnapshot.h"
#include "diskmap/SunburstSectorsPlan.h"
#include "platform/MainExecutor.h"
#include "platform/WorkerPool.h"

class QPainter;

namespace dravik {

// The rings of the chart as one image. A request whose redraw key equals the
// last one does nothing; otherwise the rings are planned and painted into a
// QImage at the requested device-pixel ratio on a worker, from a copy of the
// layout (copies share the immutable tree), and handed back through the
// main executor. A result for a key no longer wanted, or arriving after the
// layer is gone, is dropped; the last image stays up until the next lands.
//
// Threads: request(), image() and the landed callback on the main thread;
// the worker touches only its own copies. The pool and the executor outlive
// every render they were given (the executor drops posts after shutdown).
class SunburstSectorsLayer {
public:
    struct Request {
        SunburstLayoutSnapshot layout = SunburstLayoutSnapshot::empty();
        std::optional<Uuid> selectedCandidateID;
        SunburstFractions fractions;
        bool darkAppearance = false;
        double side = 0;  // the square's side in points
        double devicePixelRatio = 1;
    };

    SunburstSectorsLayer(WorkerPool& pool, std::shared_ptr<MainExecutor> executor, std::function<void()> landed);
    ~SunburstSectorsLayer();
    SunburstSectorsLayer(const SunburstSectorsLayer&) = delete;
    SunburstSectorsLayer& operator=(const SunburstSectorsLayer&) = delete;

    static SunburstRedrawKey key(const Request& request);

    // Starts a render unless the key equals the last requested one.
    void request(Request request);
    // The last rings that landed (null before the first), and their key.
    const QImage& image() const { return m_image; }
    const std::optional<SunburstRedrawKey>& imageKey() const { return m_imageKey; }
    bool isCurrent() const { return m_imageKey && m_requested && *m_imageKey == *m_requested; }
    // Renders started so far.
    int renderCount() const { return m_renderCount; }

    // Plans and paints the rings into a new image: what the worker runs.
    static QImage render(const Request& request);
    // Paints planned sectors into a square of `side` points at the origin.
    static void paint(QPainter& painter, const std::vector<SunburstPlannedSector>& sectors, double side);

private:
    struct Guard {
        SunburstSectorsLayer* layer;
    };

    WorkerPool& m_pool;
    std::shared_ptr<MainExecutor> m_executor;
    std::function<void()> m_landed;
    std::shared_ptr<Guard> m_guard;
    std::optional<SunburstRedrawKey> m_requested;
    std::optional<SunburstRedrawKey> m_imageKey;
    QImage m_image;
    int m_renderCount = 0;
};

}  // namespace dravik
