#include "design/views/FileIconCache.h"

#include <QCache>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStandardPaths>
#include <QStringList>

#include <mutex>

namespace dravik::FileIconCache {
namespace {

struct Cache {
    std::mutex mutex;
    QCache<QString, QIcon> icons{kCountLimit};
};

Cache& cache() {
    static Cache* shared = new Cache;  // lives to the end of the process, used from any thread
    return *shared;
}

QIcon themed(const QString& name, const QString& fallback) {
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull()) icon = QIcon::fromTheme(fallback);
    return icon;
}

// The desktop's own theme comes first; Adwaita (installed with the
// application) answers for every type the desktop's theme lacks.
void useAdwaitaAsFallback() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a desktop's platform theme (offscreen, a bare X server)
        // Qt searches only its resources; the themes live in the data folders.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            if (!paths.contains(folder + QStringLiteral("/icons"))) paths.append(folder + QStringLiteral("/icons"));
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QStringLiteral("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
    });
}

QIcon lookUp(const QString& path) {
    useAdwaitaAsFallback();
    const QFileInfo info(path);
    // A link is shown as what it points to, as a file manager does; a link
    // that points nowhere gets the icon its name suggests.
    if (info.isDir()) return themed(QStringLiteral("folder"), QStringLiteral("inode-directory"));
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) icon = themed(QStringLiteral("text-x-generic"), QStringLiteral("unknown"));
    return icon;
}

}  // namespace

QIcon icon(const std::string& path) {
    const QString key = QString::fromStdString(path);
    Cache& c = cache();
    {
        std::lock_guard lock(c.mutex);
        if (const QIcon* found = c.icons.object(key)) return *found;
    }
    QIcon made = lookUp(key);
    std::lock_guard lock(c.mutex);
    if (const QIcon* found = c.icons.object(key)) return *found;  // another thread was first
    c.icons.insert(key, new QIcon(made));
    return made;
}

}  // namespace dravik::FileIconCache
